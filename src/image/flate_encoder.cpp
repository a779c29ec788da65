// SPDX-License-Identifier: Apache-2.0
#include "image/flate_encoder.h"

#include <zlib.h>

#include <cstring>

namespace pellucid {

bool FlateEncode(const unsigned char* rows, size_t row_bytes, uint32_t row_count, bool predictor,
                 std::vector<unsigned char>* out) {
    out->clear();
    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK) return false;
    std::vector<unsigned char> line(row_bytes + 1);
    unsigned char chunk[64 * 1024];
    bool ok = true;
    for (uint32_t r = 0; ok && r <= row_count; ++r) {
        const bool last = r == row_count;
        if (!last) {
            const unsigned char* row = rows + static_cast<size_t>(r) * row_bytes;
            if (predictor) {
                line[0] = 2;
                const unsigned char* above = r > 0 ? row - row_bytes : nullptr;
                for (size_t i = 0; i < row_bytes; ++i)
                    line[i + 1] = static_cast<unsigned char>(row[i] - (above ? above[i] : 0));
                z.next_in = line.data();
                z.avail_in = static_cast<uInt>(row_bytes + 1);
            } else {
                z.next_in = const_cast<unsigned char*>(row);
                z.avail_in = static_cast<uInt>(row_bytes);
            }
        } else {
            z.next_in = nullptr;
            z.avail_in = 0;
        }
        int status;
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            out->insert(out->end(), chunk, chunk + (sizeof chunk - z.avail_out));
        } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    deflateEnd(&z);
    return ok;
}

bool FlateSoftMask(const unsigned char* alpha, uint32_t width, uint32_t height, int bits, bool matte_black,
                   ImagePage* out) {
    out->has_soft_mask = true;
    ImageStream& mask = out->soft_mask;
    mask.width = width;
    mask.height = height;
    mask.bits = bits;
    mask.color = ColorModel::kGray;
    mask.filter = StreamFilter::kFlate;
    mask.png_predictor = true;
    mask.predictor_colors = 1;
    mask.matte_black = matte_black;
    mask.pieces.assign(1, StreamPiece{});
    return FlateEncode(alpha, static_cast<size_t>(width) * static_cast<size_t>(bits / 8), height, true,
                       &mask.pieces[0].bytes);
}

}  // namespace pellucid
