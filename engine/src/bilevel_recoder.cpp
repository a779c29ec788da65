// SPDX-License-Identifier: Apache-2.0
#include "bilevel_recoder.h"

#include <cstdlib>

#include "fax_recoder.h"
#include "flate.h"

namespace vornex {
namespace {

int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Rows of row bytes each behind their PNG filter byte, undone in place
// into out; for one bit per pixel the filters work on whole bytes.
bool Unpredict(const Bytes& in, size_t row, uint32_t rows, Bytes* out) {
    if (in.size() < (row + 1) * rows) return false;
    out->assign(row * rows, 0);
    for (uint32_t y = 0; y < rows; ++y) {
        const unsigned char* src = in.data() + y * (row + 1);
        unsigned char* line = out->data() + y * row;
        const unsigned char* up = y > 0 ? line - row : nullptr;
        const int type = src[0];
        for (size_t x = 0; x < row; ++x) {
            const int a = x > 0 ? line[x - 1] : 0, b = up != nullptr ? up[x] : 0;
            const int c = x > 0 && up != nullptr ? up[x - 1] : 0;
            int v = src[x + 1];
            switch (type) {
                case 0: break;
                case 1: v += a; break;
                case 2: v += b; break;
                case 3: v += (a + b) / 2; break;
                case 4: v += Paeth(a, b, c); break;
                default: return false;
            }
            line[x] = static_cast<unsigned char>(v);
        }
    }
    return true;
}

}  // namespace

bool IsRecodableBilevel(const VornexImageStream& s) {
    if (s.bits != 1 || s.color != VORNEX_COLOR_GRAY) return false;
    switch (s.filter) {
        case VORNEX_FILTER_CCITT: return s.ccitt_k >= 0;
        case VORNEX_FILTER_FLATE: return s.predictor == 0 || (s.predictor == 15 && s.predictor_colors == 1);
        case VORNEX_FILTER_NONE: return true;
        default: return false;
    }
}

bool RecodeBilevelAsGroup4(const Bytes& data, const VornexImageStream& s, Bytes* group4) {
    if (!IsRecodableBilevel(s)) return false;
    const FaxPage page{s.width, s.height, s.ccitt_byte_align == 1};
    const size_t row = (static_cast<size_t>(s.width) + 7) / 8;
    const size_t size = row * s.height;
    Bytes bitmap;
    if (s.filter == VORNEX_FILTER_CCITT) {
        // Group 3 gives black runs as black, whatever the /Decode that
        // draws them; the new stream is drawn with the same /Decode.
        if (!DecodeGroup3Bitmap(data, page, s.ccitt_k, &bitmap) || bitmap.size() != size) return false;
    } else {
        Bytes samples;
        if (s.filter == VORNEX_FILTER_FLATE) {
            const size_t stored = s.predictor == 15 ? size + s.height : size;
            Bytes inflated;
            if (!Inflate(data.data(), data.size(), stored, &inflated) || inflated.size() != stored) return false;
            if (s.predictor == 15) {
                if (!Unpredict(inflated, row, s.height, &samples)) return false;
            } else {
                samples.swap(inflated);
            }
        } else {
            if (data.size() < size) return false;
            samples.assign(data.begin(), data.begin() + static_cast<long>(size));
        }
        // Sample 0 is black unless the image's /Decode turns it round; the
        // bitmap sets its black bits.
        bitmap.swap(samples);
        if (s.decode_inverted == 0)
            for (unsigned char& b : bitmap) b = static_cast<unsigned char>(~b);
    }
    return EncodeBitmapAsGroup4(bitmap, page, group4);
}

}  // namespace vornex
