// SPDX-License-Identifier: Apache-2.0
// Decoded rows compressed for /FlateDecode, optionally with the PNG "Up"
// predictor, which pays on scans and photographs at 8 and 16 bits: row by
// row into a sink, or whole into memory.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/image_plan.h"

namespace pellucid {

// Rows of row_bytes each, compressed as they come. With predictor, every
// row gets a PNG filter byte (2, Up), to be read with /Predictor 15. Memory:
// two rows and zlib's state, whatever the image.
class FlateRowEncoder {
public:
    FlateRowEncoder(ByteSink& sink, size_t row_bytes, bool predictor);
    ~FlateRowEncoder();
    FlateRowEncoder(const FlateRowEncoder&) = delete;
    FlateRowEncoder& operator=(const FlateRowEncoder&) = delete;
    // False once anything failed.
    bool Row(const unsigned char* row);
    // Ends the stream; false when it or anything before failed.
    bool Finish();

private:
    bool Deflate(const unsigned char* data, size_t length, int flush);

    ByteSink& sink_;
    size_t row_bytes_;
    bool predictor_;
    bool ok_ = false;
    bool initialised_ = false;
    z_stream z_{};
    std::vector<unsigned char> line_, previous_;
    std::vector<unsigned char> chunk_;
};

// A sink that keeps the bytes in memory.
class VectorSink : public ByteSink {
public:
    explicit VectorSink(std::vector<unsigned char>* out) : out_(out) {}
    bool Put(const unsigned char* data, size_t length) override {
        out_->insert(out_->end(), data, data + length);
        return true;
    }

private:
    std::vector<unsigned char>* out_;
};

// rows holds row_count rows of row_bytes each, all in memory.
bool FlateEncode(const unsigned char* rows, size_t row_bytes, uint32_t row_count, bool predictor,
                 std::vector<unsigned char>* out);

// The page's /SMask from one alpha sample per pixel (bits 8 or 16): a grey
// Flate image with the predictor; matte_black for premultiplied colour.
bool FlateSoftMask(const unsigned char* alpha, uint32_t width, uint32_t height, int bits, bool matte_black,
                   ImagePage* out);

// The soft mask's stream parameters alone, for a mask whose bytes are made
// while it is written.
void SetSoftMaskFormat(uint32_t width, uint32_t height, int bits, bool matte_black, ImagePage* out);

}  // namespace pellucid
