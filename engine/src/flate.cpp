// SPDX-License-Identifier: Apache-2.0
#include "flate.h"

#include <zlib.h>

namespace vornex {

bool Deflate(const unsigned char* data, size_t length, Bytes* out) {
    uLongf size = compressBound(static_cast<uLong>(length));
    out->resize(size);
    if (compress2(out->data(), &size, data, static_cast<uLong>(length), Z_BEST_COMPRESSION) != Z_OK) return false;
    out->resize(size);
    return true;
}

uint32_t Checksum(const unsigned char* data, size_t length) {
    uLong sum = adler32(0L, Z_NULL, 0);
    while (length > 0) {
        const uInt piece = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
        sum = adler32(sum, data, piece);
        data += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(sum);
}

}  // namespace vornex
