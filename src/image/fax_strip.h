// The one TIFF shape the library accepts for a fax page (a single strip of
// CCITT Group 3 one-dimensional data, little-endian, one directory), where
// its strip lies, and the bit-order reversal of strip bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace pellucid {

struct FaxStripInfo {
    uint32_t strip_offset = 0;
    uint32_t strip_length = 0;
    uint32_t natural_bit_order = 1;  // 0: reverse the bits of every byte
    uint32_t byte_align = 0;         // 1: "/EncodedByteAlign true"
};

// Checks the TIFF and fills info with what its tags say. Answers false for
// any other shape or a failed read; info is then not to be used. Moves the
// file position.
bool LocateFaxStrip(platform::FileHandle file, FaxStripInfo* info);

// Reverses the bit order of each byte in place (0x01 -> 0x80).
void ReverseBitOrder(unsigned char* buffer, size_t length);

}  // namespace pellucid
