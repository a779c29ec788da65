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

}  // namespace vornex
