// SPDX-License-Identifier: Apache-2.0
// A decoded bilevel page made into an image stream: Group 4 where the build
// has the fax encoder (libtiff), else one-bit Flate. Both are lossless.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image_plan.h"

namespace pellucid {

// rows: height rows of (width + 7) / 8 bytes, most significant bit first,
// 1 for black. Fills the stream's filter, parameters and data.
bool EncodeBilevel(const unsigned char* rows, uint32_t width, uint32_t height, ImageStream* out);

// Group 4 alone (false where the build has no encoder).
bool EncodeGroup4(const unsigned char* rows, uint32_t width, uint32_t height, std::vector<unsigned char>* out);
bool HaveGroup4Encoder();

}  // namespace pellucid
