// SPDX-License-Identifier: Apache-2.0
#include "image/bilevel_encoder.h"

#include <cstring>
#include <new>

#include "image/flate_encoder.h"

namespace pellucid {
namespace {

// Packs one-bit rows into an image stream, through the Group 4 encoder where there is one and
// through Flate otherwise. The choice rests on HaveGroup4Encoder in both MakeBilevelEncoder and
// SetBilevelFormat, so the encoded bytes and the filter that describes them agree. EncodeBilevel
// sets the format, feeds the rows in order and finishes the stream; EncodeGroup4 borrows it for
// the bytes alone.
class FlateBilevel : public BilevelRowEncoder {
public:
    FlateBilevel(ByteSink& sink, uint32_t width) : encoder_(sink, (static_cast<size_t>(width) + 7) / 8, false) {}
    bool Row(unsigned char* row) override { return encoder_.Row(row); }
    bool Finish() override { return encoder_.Finish(); }

private:
    FlateRowEncoder encoder_;
};

}  // namespace

std::unique_ptr<BilevelRowEncoder> MakeBilevelEncoder(ByteSink& sink, uint32_t width, uint32_t height) {
    if (HaveGroup4Encoder()) return MakeGroup4Encoder(sink, width, height);
    return std::unique_ptr<BilevelRowEncoder>(new (std::nothrow) FlateBilevel(sink, width));
}

void SetBilevelFormat(uint32_t width, uint32_t height, ImageStream* out) {
    out->width = width;
    out->height = height;
    out->bits = 1;
    out->color = ColorModel::kGray;
    out->reverse_bits = false;
    if (HaveGroup4Encoder()) {
        out->filter = StreamFilter::kCcitt;
        // A negative K is how the PDF fax filter marks pure two-dimensional Group 4 data.
        out->ccitt_k = -1;
        out->ccitt_byte_align = false;
        out->invert = false;  // coded black decodes to 0, black in DeviceGray
    } else {
        out->filter = StreamFilter::kFlate;
        out->invert = true;  // 1 is black
    }
}

bool EncodeBilevel(const unsigned char* rows, uint32_t width, uint32_t height, ImageStream* out) {
    SetBilevelFormat(width, height, out);
    out->pieces.assign(1, StreamPiece{});
    VectorSink sink(&out->pieces[0].bytes);
    const std::unique_ptr<BilevelRowEncoder> encoder = MakeBilevelEncoder(sink, width, height);
    if (encoder == nullptr || width == 0 || height == 0) return false;
    const size_t row_bytes = (static_cast<size_t>(width) + 7) / 8;
    std::vector<unsigned char> row(row_bytes);
    for (uint32_t r = 0; r < height; ++r) {
        // The encoder may change the row it is given, so it gets a copy and the caller's const
        // rows stay as they were.
        std::memcpy(row.data(), rows + static_cast<size_t>(r) * row_bytes, row_bytes);
        if (!encoder->Row(row.data())) return false;
    }
    return encoder->Finish();
}

bool EncodeGroup4(const unsigned char* rows, uint32_t width, uint32_t height, std::vector<unsigned char>* out) {
    out->clear();
    // Without the encoder check EncodeBilevel would fall back to Flate, and the caller would take
    // Flate bytes for Group 4.
    if (!HaveGroup4Encoder() || width == 0 || height == 0) return false;
    ImageStream s;
    if (!EncodeBilevel(rows, width, height, &s)) return false;
    *out = std::move(s.pieces[0].bytes);
    return true;
}

}  // namespace pellucid
