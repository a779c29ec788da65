// SPDX-License-Identifier: Apache-2.0
// Decoded rows compressed for /FlateDecode, optionally with the PNG "Up"
// predictor, which pays on scans and photographs at 8 and 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/image_plan.h"

namespace pellucid {

// rows holds row_count rows of row_bytes each. With predictor, every row
// gets a PNG filter byte (2, Up), to be read with /Predictor 15.
bool FlateEncode(const unsigned char* rows, size_t row_bytes, uint32_t row_count, bool predictor,
                 std::vector<unsigned char>* out);

// The page's /SMask from one alpha sample per pixel (bits 8 or 16): a grey
// Flate image with the predictor; matte_black for premultiplied colour.
bool FlateSoftMask(const unsigned char* alpha, uint32_t width, uint32_t height, int bits, bool matte_black,
                   ImagePage* out);

}  // namespace pellucid
