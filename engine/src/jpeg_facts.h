// SPDX-License-Identifier: Apache-2.0
// What the engine needs to know of a JPEG page: its component count and
// whether it carries an Adobe marker (inverted CMYK).
#pragma once

#include <cstddef>

namespace vornex {

struct JpegFacts {
    int components = 0;
    bool adobe = false;
};

// Walks the markers up to the first frame header; false when there is none.
bool ScanJpeg(const unsigned char* data, size_t length, JpegFacts* facts);

}  // namespace vornex
