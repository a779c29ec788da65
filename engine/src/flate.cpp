// SPDX-License-Identifier: Apache-2.0
#include "flate.h"

#include <zlib.h>

namespace vornex {

// Compresses and restores whole buffers in zlib format and computes Adler-32 sums; the three
// functions share no state. Deflate sizes out to zlib's worst case, compresses in one call, then
// cuts out to the length zlib reports. Inflate instead grows out block by block, as the restored
// size isn't known beforehand.
bool Deflate(const unsigned char* data, size_t length, Bytes* out) {
    uLongf size = compressBound(static_cast<uLong>(length));
    out->resize(size);
    if (compress2(out->data(), &size, data, static_cast<uLong>(length), Z_BEST_COMPRESSION) != Z_OK) return false;
    out->resize(size);
    return true;
}

bool Inflate(const unsigned char* data, size_t length, size_t limit, Bytes* out) {
    // The stream's state is freed however the work ends (a failed growth
    // of out throws).
    struct Stream {
        z_stream z{};
        bool open = false;
        ~Stream() {
            if (open) inflateEnd(&z);
        }
    } s;
    if (inflateInit(&s.z) != Z_OK) return false;
    s.open = true;
    out->clear();
    unsigned char buffer[16384];
    size_t given = 0;
    for (;;) {
        // New input is given only once zlib has used up the last piece. Pieces stop at 1 GiB
        // because avail_in is a uInt, which can be narrower than size_t: 2.5 GiB go in as three.
        if (s.z.avail_in == 0 && given < length) {
            const size_t n = length - given > 0x40000000u ? 0x40000000u : length - given;
            s.z.next_in = const_cast<unsigned char*>(data + given);
            s.z.avail_in = static_cast<uInt>(n);
            given += n;
        }
        s.z.next_out = buffer;
        s.z.avail_out = sizeof buffer;
        const int r = inflate(&s.z, Z_NO_FLUSH);
        const size_t made = sizeof buffer - s.z.avail_out;
        // Tested before the append, so out never exceeds limit; exactly limit bytes still pass. On
        // failure out keeps what was decoded so far.
        if (out->size() + made > limit) return false;
        out->insert(out->end(), buffer, buffer + made);
        if (r == Z_STREAM_END) return true;
        // Z_BUF_ERROR with nothing left to give: the stream is cut short.
        if (r != Z_OK) return false;
    }
}

uint32_t Checksum(const unsigned char* data, size_t length) {
    // This call yields Adler-32's starting value, 1, which is also the result for empty input.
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
