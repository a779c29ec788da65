// SPDX-License-Identifier: Apache-2.0
#include "pdfread/flate_decode.h"

#include <zlib.h>

#include <cstdlib>
#include <vector>

namespace pellucid::pdfread {

// Decodes a stream in two independent stages: Inflate expands zlib data into a string, and
// Unpredict then turns that string from stored differences into plain bytes. Inflate clears its
// output first, appends in chunks of up to 16384 bytes and can leave a partial result when it
// fails. Unpredict checks the parameters and the data length before changing anything, and a
// failure leaves the data as it was. No state is kept between calls.
ReadError Inflate(std::string_view input, size_t max_output, std::string* output) {
    output->clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return ReadError::kNoMemory;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    unsigned char chunk[16384];
    ReadError result = ReadError::kNone;
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t got = sizeof chunk - z.avail_out;
        // Checked before appending, so the output never grows past max_output; a result of exactly
        // that size passes.
        if (output->size() + got > max_output) {
            result = ReadError::kBadStream;
            break;
        }
        output->append(reinterpret_cast<const char*>(chunk), got);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_MEM_ERROR) {
            result = ReadError::kNoMemory;
            break;
        }
        if (rc != Z_OK || (got == 0 && z.avail_in == 0)) {
            // Corrupt data, or the input ended before the zlib stream did.
            result = ReadError::kBadStream;
            break;
        }
    }
    inflateEnd(&z);
    return result;
}

ReadError Unpredict(const PredictorParams& p, std::string* data) {
    if (p.predictor == 1) return ReadError::kNone;
    if (p.colors < 1 || p.colors > 32 || p.columns < 1 || p.columns > (1 << 24) ||
        (p.bits_per_component != 1 && p.bits_per_component != 2 && p.bits_per_component != 4 &&
         p.bits_per_component != 8 && p.bits_per_component != 16))
        return ReadError::kBadStream;
    // Both sizes round up to whole bytes: one 1-bit colour gives a bpp of 1, never 0, and 3
    // colours of 8 bits over 5 columns give a bpp of 3 and a row of 15.
    const size_t bpp = static_cast<size_t>((p.colors * p.bits_per_component + 7) / 8);
    const size_t row = static_cast<size_t>((p.colors * p.bits_per_component * p.columns + 7) / 8);
    auto* d = reinterpret_cast<unsigned char*>(data->data());
    if (p.predictor == 2) {
        // Only whole-byte samples are found in structure streams.
        if (p.bits_per_component != 8) return ReadError::kBadStream;
        if (data->size() % row != 0) return ReadError::kBadStream;
        // Runs left to right because each sum needs the neighbour already decoded: 10, 5, 5 with a
        // bpp of 1 becomes 10, 15, 20.
        for (size_t r = 0; r < data->size(); r += row)
            for (size_t i = bpp; i < row; ++i) d[r + i] = static_cast<unsigned char>(d[r + i] + d[r + i - bpp]);
        return ReadError::kNone;
    }
    if (p.predictor < 10 || p.predictor > 15) return ReadError::kBadStream;
    const size_t stride = row + 1;
    if (data->size() % stride != 0) return ReadError::kBadStream;
    std::string out;
    out.resize(data->size() / stride * row);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // Stands in for the row above the first one, so filters 2 to 4 need no special case there.
    std::vector<unsigned char> zero(row, 0);
    const unsigned char* previous = zero.data();
    for (size_t r = 0; r * stride < data->size(); ++r) {
        const unsigned char filter = d[r * stride];
        const unsigned char* in = d + r * stride + 1;
        unsigned char* cur = o + r * row;
        for (size_t i = 0; i < row; ++i) {
            const int a = i >= bpp ? cur[i - bpp] : 0;
            const int b = previous[i];
            const int c = i >= bpp ? previous[i - bpp] : 0;
            int v = in[i];
            switch (filter) {
                case 0: break;
                case 1: v += a; break;
                case 2: v += b; break;
                case 3: v += (a + b) / 2; break;
                case 4: {
                    // Picks the neighbour closest to a + b - c, ties going to a, then b: a=10,
                    // b=20, c=12 gives distances 8, 2 and 6, so b is added.
                    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                    v += (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: return ReadError::kBadStream;
            }
            cur[i] = static_cast<unsigned char>(v);
        }
        previous = cur;
    }
    *data = std::move(out);
    return ReadError::kNone;
}

}  // namespace pellucid::pdfread
