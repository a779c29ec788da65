// SPDX-License-Identifier: Apache-2.0
// Lossless JPEG size reduction: the DCT coefficients are kept as they are
// and written again with optimised Huffman tables (baseline or progressive,
// whichever is smaller) and without metadata.
#pragma once

#include "engine_crypto.h"

namespace vornex {

// The smallest of the two optimised files and the original; the original when
// the file cannot be transcoded.
Bytes OptimiseJpeg(const Bytes& original);

}  // namespace vornex
