// SPDX-License-Identifier: Apache-2.0
// Builds without libtiff (Windows) have no Group 4 encoder: bilevel pages
// are written as one-bit Flate instead.
#include "image/bilevel_encoder.h"

namespace pellucid {

bool HaveGroup4Encoder() { return false; }

bool EncodeGroup4(const unsigned char*, uint32_t, uint32_t, std::vector<unsigned char>* out) {
    out->clear();
    return false;
}

}  // namespace pellucid
