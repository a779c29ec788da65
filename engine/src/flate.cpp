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

}  // namespace vornex
