// SPDX-License-Identifier: Apache-2.0
// The decoding that structure streams (cross-reference and object streams)
// use: Flate (zlib), then the PNG or TIFF predictor of /DecodeParms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pdfread/read_error.h"

namespace pellucid::pdfread {

struct PredictorParams {
    int64_t predictor = 1;  // 1: none; 2: TIFF; 10 to 15: PNG
    int64_t colors = 1;
    int64_t bits_per_component = 8;
    int64_t columns = 1;
};

// Inflates a zlib stream; refuses output beyond max_output bytes.
ReadError Inflate(std::string_view input, size_t max_output, std::string* output);

// Undoes a predictor in place. PNG rows each begin with their filter byte.
ReadError Unpredict(const PredictorParams& params, std::string* data);

}  // namespace pellucid::pdfread
