// SPDX-License-Identifier: Apache-2.0
// The JPEG optimiser of a build without libjpeg (the Windows build: Debian
// packages no Windows libjpeg-turbo): every JPEG keeps its own bytes.
#include "jpeg_optimizer.h"

namespace vornex {

Bytes OptimiseJpeg(const Bytes& original) { return original; }

}  // namespace vornex
