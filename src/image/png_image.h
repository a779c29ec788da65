// SPDX-License-Identifier: Apache-2.0
// PNG pages. A non-interlaced PNG without transparency keeps its IDAT data
// as it is: PDF's Flate filter with the PNG predictor reads it. Others are
// decoded (libpng) and written as Flate, alpha as a soft mask. A palette
// becomes /Indexed; an embedded ICC profile is kept.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace pellucid
