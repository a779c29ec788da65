// SPDX-License-Identifier: Apache-2.0
// Fax pages re-encoded from CCITT Group 3 one-dimensional to Group 4, which
// codes each line against the one above and is much smaller for text.
#pragma once

#include <cstdint>

#include "engine_crypto.h"

namespace vornex {

struct FaxPage {
    uint32_t width = 0;
    uint32_t height = 0;
    bool byte_aligned = false;  // coding lines start on byte boundaries
};

// Decodes the Group 3 strip (most significant bit first) and encodes the
// same pixels as Group 4; false when the strip does not decode.
bool RecodeFaxAsGroup4(const Bytes& group3, const FaxPage& page, Bytes* group4);

// The pixels of a CCITT Group 3 stream (k 0: one-dimensional, k > 0: with
// two-dimensional lines) as rows of (width + 7) / 8 bytes, a set bit black;
// false when it does not decode.
bool DecodeGroup3Bitmap(const Bytes& group3, const FaxPage& page, int k, Bytes* bitmap);
// Such rows as one Group 4 stream; false when they cannot be encoded.
bool EncodeBitmapAsGroup4(const Bytes& bitmap, const FaxPage& page, Bytes* group4);

}  // namespace vornex
