// SPDX-License-Identifier: Apache-2.0
// What a JPEG file's markers say about it: the frame (SOF) with its pixel
// size and component count, an Adobe APP14 marker, and the resolution from
// a JFIF APP0 or an EXIF APP1 segment.
#pragma once

#include <cstdint>

#include "image/byte_source.h"

namespace pellucid {

struct JpegHeader {
    bool has_frame = false;  // a SOF marker was found before the scan data
    uint32_t width = 0, height = 0;
    int components = 0;
    bool adobe = false;      // an APP14 "Adobe" segment precedes the frame

    bool has_jfif_density = false;
    int jfif_units = 0;      // 0 aspect ratio only, 1 per inch, 2 per cm
    uint32_t jfif_x = 0, jfif_y = 0;

    bool has_exif_resolution = false;
    int exif_unit = 2;       // 2 inch, 3 centimetre
    double exif_x = 0, exif_y = 0;
};

// False when the source does not start with a JPEG start-of-image marker.
// A damaged marker sequence ends the scan with what was found so far.
bool ReadJpegHeader(ByteSource& source, JpegHeader* header);

}  // namespace pellucid
