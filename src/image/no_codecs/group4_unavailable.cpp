// SPDX-License-Identifier: Apache-2.0
// Builds without libtiff (Windows) have no Group 4 encoder: bilevel pages
// are written as one-bit Flate instead.
#include "image/bilevel_encoder.h"

namespace pellucid {

bool HaveGroup4Encoder() { return false; }

std::unique_ptr<BilevelRowEncoder> MakeGroup4Encoder(ByteSink&, uint32_t, uint32_t) { return nullptr; }

}  // namespace pellucid
