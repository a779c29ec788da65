// SPDX-License-Identifier: Apache-2.0
// PNG pages. A non-interlaced PNG without transparency keeps its IDAT data
// as it is: PDF's Flate filter with the PNG predictor reads it. Others are
// decoded (libpng) and written as Flate, alpha as a soft mask. A palette
// becomes /Indexed; an embedded ICC profile is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image_plan.h"
#include "image/sized_source.h"

namespace pellucid {

bool ProbePng(SizedSource& source, ImageFacts* facts);
bool ReadPngPage(SizedSource& source, ImagePage* out, std::string* refusal);

// The decoder behind the pages that cannot be copied (absent on Windows).
struct DecodedPng {
    uint32_t width = 0, height = 0;
    int bits = 8;
    int colors = 1;          // 1 grey or palette index, 3 RGB
    bool alpha = false;      // one alpha sample follows the colours
    bool indexed = false;
    std::vector<unsigned char> rows;  // height rows of row_bytes, big-endian 16-bit samples
    size_t row_bytes = 0;
};
bool HavePngDecoder();
bool DecodePng(SizedSource& source, DecodedPng* out);

// The decoder a row at a time, for files that are not interlaced (whose
// rows do not come in order); memory follows one row.
class PngRows {
public:
    explicit PngRows(SizedSource& source);
    ~PngRows();
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;
    // Reads the file up to its image data: fills format (all but rows);
    // false for a damaged or interlaced file, or where the build has no
    // decoder.
    bool Start(DecodedPng* format);
    // The next row, format->row_bytes bytes; false when the data is damaged.
    bool Row(unsigned char* row);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pellucid
