// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a JPEG file for the header reader, over memory, the
// library's windowed file reads and the tool's head-buffered reads: every
// answer and every field found must agree.
#include <unistd.h>

#include "image/jpeg_header.h"
#include "three_sources.h"

namespace {

struct Scan {
    bool ok;
    pellucid::JpegHeader header;
};

bool Same(const Scan& a, const Scan& b) {
    const pellucid::JpegHeader &x = a.header, &y = b.header;
    return a.ok == b.ok && x.has_frame == y.has_frame && x.width == y.width && x.height == y.height &&
           x.components == y.components && x.adobe == y.adobe && x.has_scan_data == y.has_scan_data && x.has_jfif_density == y.has_jfif_density &&
           x.jfif_units == y.jfif_units && x.jfif_x == y.jfif_x && x.jfif_y == y.jfif_y &&
           x.has_exif_resolution == y.has_exif_resolution && x.exif_unit == y.exif_unit && x.exif_x == y.exif_x &&
           x.exif_y == y.exif_y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = pellucid_fuzz::TempPath("header.jpg");
    if (!pellucid_fuzz::WriteAll(path, data, size)) return 0;
    pellucid_fuzz::OverThreeSources(
        path, data, size,
        [](pellucid::ByteSource& source) {
            Scan scan{};
            scan.ok = pellucid::ReadJpegHeader(source, &scan.header);
            return scan;
        },
        [](const Scan& memory, const Scan& file, const Scan& head) {
            if (!Same(memory, file)) pellucid_fuzz::Disagree("JPEG header: memory and the library's file");
            if (!Same(memory, head)) pellucid_fuzz::Disagree("JPEG header: memory and the tool's head-buffered file");
        });
    ::unlink(path.c_str());
    return 0;
}
