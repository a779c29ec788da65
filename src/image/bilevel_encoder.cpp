// SPDX-License-Identifier: Apache-2.0
#include "image/bilevel_encoder.h"

#include "image/flate_encoder.h"

namespace pellucid {

bool EncodeBilevel(const unsigned char* rows, uint32_t width, uint32_t height, ImageStream* out) {
    out->width = width;
    out->height = height;
    out->bits = 1;
    out->color = ColorModel::kGray;
    out->reverse_bits = false;
    out->pieces.assign(1, StreamPiece{});
    std::vector<unsigned char>& data = out->pieces[0].bytes;
    if (HaveGroup4Encoder()) {
        out->filter = StreamFilter::kCcitt;
        out->ccitt_k = -1;
        out->ccitt_byte_align = false;
        out->invert = false;  // coded black decodes to 0, black in DeviceGray
        return EncodeGroup4(rows, width, height, &data);
    }
    out->filter = StreamFilter::kFlate;
    out->invert = true;  // 1 is black
    return FlateEncode(rows, (width + 7) / 8, height, false, &data);
}

}  // namespace pellucid
