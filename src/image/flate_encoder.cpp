// SPDX-License-Identifier: Apache-2.0
#include "image/flate_encoder.h"

#include <cstring>
#include <new>

namespace pellucid {
namespace {

// Compresses rows into one zlib stream that leaves in chunks through a sink. Row passes its bytes,
// filtered or plain, to Deflate, and Finish must come last because zlib holds back output until
// the stream is ended. Deflate records a failure in ok_, which makes later Row and Finish calls
// answer false. FlateEncode runs that sequence over rows in memory, and FlateSoftMask uses it for
// a page's alpha.
constexpr size_t kChunk = 64 * 1024;

}  // namespace

FlateRowEncoder::FlateRowEncoder(ByteSink& sink, size_t row_bytes, bool predictor)
    : sink_(sink), row_bytes_(row_bytes), predictor_(predictor) {
    try {
        chunk_.resize(kChunk);
        if (predictor_) {
            line_.resize(row_bytes_ + 1);
            previous_.assign(row_bytes_, 0);
        }
    } catch (const std::bad_alloc&) {
        // ok_ is still false here, so running out of memory shows up as a refused first Row, not
        // as an exception.
        return;
    }
    initialised_ = deflateInit(&z_, 6) == Z_OK;
    ok_ = initialised_;
}

FlateRowEncoder::~FlateRowEncoder() {
    if (initialised_) deflateEnd(&z_);
}

bool FlateRowEncoder::Deflate(const unsigned char* data, size_t length, int flush) {
    z_.next_in = const_cast<unsigned char*>(data);
    z_.avail_in = static_cast<uInt>(length);
    int status;
    do {
        z_.next_out = chunk_.data();
        z_.avail_out = static_cast<uInt>(chunk_.size());
        status = deflate(&z_, flush);
        if (status == Z_STREAM_ERROR) return ok_ = false;
        const size_t made = chunk_.size() - z_.avail_out;
        // A full chunk may mean more output is waiting, so the loop goes round again; when nothing
        // was left, zlib answers Z_BUF_ERROR, which is harmless and so is not tested for. Z_FINISH
        // repeats until Z_STREAM_END.
        if (made > 0 && !sink_.Put(chunk_.data(), made)) return ok_ = false;
    } while (z_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    return true;
}

bool FlateRowEncoder::Row(const unsigned char* row) {
    if (!ok_) return false;
    if (!predictor_) return Deflate(row, row_bytes_, Z_NO_FLUSH);
    line_[0] = 2;
    // Differences wrap modulo 256: 3 below 5 is stored as 254, and the reader's 254 + 5 gives 3
    // again. The first row is taken against zeros and so stays as it is.
    for (size_t i = 0; i < row_bytes_; ++i) line_[i + 1] = static_cast<unsigned char>(row[i] - previous_[i]);
    // Up predicts from the unfiltered row above, so the raw row is kept, not line_.
    std::memcpy(previous_.data(), row, row_bytes_);
    return Deflate(line_.data(), row_bytes_ + 1, Z_NO_FLUSH);
}

bool FlateRowEncoder::Finish() {
    if (!ok_) return false;
    return Deflate(nullptr, 0, Z_FINISH);
}

bool FlateEncode(const unsigned char* rows, size_t row_bytes, uint32_t row_count, bool predictor,
                 std::vector<unsigned char>* out) {
    out->clear();
    VectorSink sink(out);
    FlateRowEncoder encoder(sink, row_bytes, predictor);
    for (uint32_t r = 0; r < row_count; ++r)
        if (!encoder.Row(rows + static_cast<size_t>(r) * row_bytes)) return false;
    return encoder.Finish();
}

void SetSoftMaskFormat(uint32_t width, uint32_t height, int bits, bool matte_black, ImagePage* out) {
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
}

bool FlateSoftMask(const unsigned char* alpha, uint32_t width, uint32_t height, int bits, bool matte_black,
                   ImagePage* out) {
    SetSoftMaskFormat(width, height, bits, matte_black, out);
    ImageStream& mask = out->soft_mask;
    mask.pieces.assign(1, StreamPiece{});
    // Rows are counted in bytes: 100 pixels at 16 bits make 200.
    return FlateEncode(alpha, static_cast<size_t>(width) * static_cast<size_t>(bits / 8), height, true,
                       &mask.pieces[0].bytes);
}

}  // namespace pellucid
