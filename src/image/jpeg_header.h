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
    uint32_t scan_data = 0;  // the offset of that first byte of coded data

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

// Whether a JPEG file of size bytes ends whole: an end-of-image marker
// (FF D9) lies after the first byte of its coded data (header.scan_data,
// from ReadJpegHeader); it is looked for in the last kJpegTailBytes first. Coded data never
// holds FF D9, so a file cut short in it, or just after an FF, has none
// there, and readers would decode a broken image from it; one earlier, in
// a header segment (an EXIF preview's own), does not count. What may follow
// the marker is what readers pass over: zero padding, a second image (a
// camera's preview), a maker's trailer. Reads the file's end, a window at
// a time back from it; only when the marker is not there (a trailer longer
// than that, or a file cut short) the rest, from the scan data on (a read
// past the end or a failed read answers false; the caller tells the two
// apart).
inline constexpr uint32_t kJpegTailBytes = 64 * 1024;
bool JpegEndsWhole(ByteSource& source, uint32_t size, const JpegHeader& header);

// Whether a JPEG page can be written for a caller who states its pixel
// size: the file starts as a JPEG, has a frame whose size is the one stated
// (a frame height of 0, given later by a DNL marker, is taken as stated),
// and has scan data after it. Anything else would draw nothing, or garbage
// at the stated size. header and is_jpeg are what ReadJpegHeader gave.
bool IsSoundJpegPage(const JpegHeader& header, bool is_jpeg, uint32_t width, uint32_t height);

}  // namespace pellucid
