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
    // A start-of-scan segment follows the frame and at least one byte of
    // entropy-coded data follows that segment (anything but EOI).
    bool has_scan_data = false;

    bool has_jfif_density = false;
    int jfif_units = 0;      // 0 aspect ratio only, 1 per inch, 2 per cm
    uint32_t jfif_x = 0, jfif_y = 0;

    bool has_exif_resolution = false;
    int exif_unit = 2;       // 2 inch, 3 centimetre
    double exif_x = 0, exif_y = 0;
};

// False when the source does not start with a JPEG start-of-image marker.
// A damaged marker sequence ends the scan with what was found so far. After
// the frame only the segment lengths are followed, up to the first scan.
bool ReadJpegHeader(ByteSource& source, JpegHeader* header);

// Whether a JPEG page can be written for a caller who states its pixel
// size: the file starts as a JPEG, has a frame whose size is the one stated
// (a frame height of 0, given later by a DNL marker, is taken as stated),
// and has scan data after it. Anything else would draw nothing, or garbage
// at the stated size. header and is_jpeg are what ReadJpegHeader gave.
bool IsSoundJpegPage(const JpegHeader& header, bool is_jpeg, uint32_t width, uint32_t height);

}  // namespace pellucid
