// SPDX-License-Identifier: Apache-2.0
// The JPEG marker walk over bytes built in the test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/jpeg_header.h"
#include "support/memory_source.h"

using namespace pellucid;
using pellucid_test::MemorySource;

namespace {


// Builds small JPEG files in memory from marker segments, checks what ReadJpegHeader reports for
// each, then checks which headers IsSoundJpegPage accepts for a given page size. Segment puts the
// marker and a big-endian length before a payload; that length counts its own two bytes but not
// the marker. Frame, Jfif and Exif build payloads and pass them through it, and the cases join the
// pieces after kSoi in file order, since what a marker means can depend on what came before it.
std::string Segment(unsigned char marker, const std::string& payload) {
    const size_t length = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           payload;
}

std::string Be16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

// The payload holds the height before the width, the reverse of the parameters. Frame(0xC0, 640,
// 480, 3) makes 1 + 2 + 2 + 1 + 3 * 3 = 15 payload bytes, so its length field reads 17.
std::string Frame(unsigned char marker, unsigned width, unsigned height, int components) {
    std::string p = "\x08" + Be16(height) + Be16(width) + static_cast<char>(components);
    // The braced list keeps the closing zero byte; a string literal appended here would end at it
    // and leave each component a byte short.
    for (int c = 0; c < components; ++c) p += std::string{static_cast<char>(c + 1), '\x11', '\x00'};
    return Segment(marker, p);
}

// The explicit length of 7 keeps the zero after "JFIF" and the two version bytes. The two zeros at
// the end give a thumbnail of 0 x 0, so no thumbnail data follows.
std::string Jfif(int units, unsigned x, unsigned y) {
    return Segment(0xE0, std::string("JFIF\0\x01\x02", 7) + static_cast<char>(units) + Be16(x) + Be16(y) +
                             std::string(2, '\0'));
}

// An EXIF segment whose first IFD holds XResolution, YResolution and
// ResolutionUnit, in either byte order.
std::string Exif(bool little, unsigned x, unsigned y, unsigned unit) {
    // Numbers inside the TIFF block follow its own byte order, while the length that Segment
    // writes around it is big-endian in both cases.
    auto u16 = [&](unsigned v) {
        return little ? std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)} : Be16(v);
    };
    auto u32 = [&](unsigned v) { return little ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF); };
    std::string tiff = (little ? "II" : "MM") + u16(42) + u32(8);
    // Offsets count from the "II" or "MM" mark, not from the start of the segment: 8 bytes of
    // header, 2 of entry count, three 12-byte entries and 4 for the next-IFD link put the first
    // rational at 50 and the second at 58. Adding an entry means changing the 3 here and in the
    // count below.
    const unsigned data = 8 + 2 + 3 * 12 + 4;  // rationals after the IFD
    tiff += u16(3);
    tiff += u16(282) + u16(5) + u32(1) + u32(data);
    tiff += u16(283) + u16(5) + u32(1) + u32(data + 8);
    // A SHORT fits in the entry itself, so it fills the first two bytes of the 4-byte value field
    // and zeros pad the rest, in either byte order.
    tiff += u16(296) + u16(3) + u32(1) + u16(unit) + u16(0);
    tiff += u32(0);
    // The vertical value is stored over a denominator of 2 (100 becomes 200/2), so a reader that
    // ignored the denominator would report 200 and fail.
    tiff += u32(x) + u32(1) + u32(y * 2) + u32(2);
    return Segment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

const std::string kSoi = "\xFF\xD8";
// The two bytes after the scan header are what makes has_scan_data true; the cases that expect no
// scan data build the header without them.
const std::string kScan = Segment(0xDA, std::string(10, '\0')) + "\x12\x34\xFF\xD9";

}  // namespace

TEST(JpegHeader, FindsFrameDensityAndAdobeMarker) {
    struct Case {
        std::string name, bytes;
        JpegHeader want;
    };
    // The expected headers are copies of one another with a few fields changed, so an edit to rgb
    // reaches all the later ones except none.
    JpegHeader rgb;
    rgb.has_frame = true;
    rgb.width = 640;
    rgb.height = 480;
    rgb.components = 3;
    rgb.has_scan_data = true;
    JpegHeader no_scan = rgb;
    no_scan.has_scan_data = false;
    JpegHeader jfif_dpi = rgb;
    jfif_dpi.has_jfif_density = true;
    jfif_dpi.jfif_units = 1;
    jfif_dpi.jfif_x = 300;
    jfif_dpi.jfif_y = 150;
    // Densities are expected as stored, with their unit beside them: 118 per centimetre stays 118
    // and is not turned into about 300 per inch.
    JpegHeader jfif_cm = jfif_dpi;
    jfif_cm.jfif_units = 2;
    jfif_cm.jfif_x = jfif_cm.jfif_y = 118;
    JpegHeader exif = rgb;
    exif.has_exif_resolution = true;
    exif.exif_x = 200;
    exif.exif_y = 100;
    JpegHeader cmyk = rgb;
    cmyk.components = 4;
    cmyk.adobe = true;
    JpegHeader progressive_gray = rgb;
    progressive_gray.components = 1;
    // Stands for a walk that found nothing usable. It is also expected when a scan comes with no
    // frame before it, so scan data alone must not set has_scan_data.
    JpegHeader none;

    const Case cases[] = {
        {"baseline", kSoi + Frame(0xC0, 640, 480, 3) + kScan, rgb},
        {"JFIF per inch", kSoi + Jfif(1, 300, 150) + Frame(0xC0, 640, 480, 3) + kScan, jfif_dpi},
        {"JFIF per cm", kSoi + Jfif(2, 118, 118) + Frame(0xC0, 640, 480, 3) + kScan, jfif_cm},
        {"EXIF little-endian", kSoi + Exif(true, 200, 100, 2) + Frame(0xC0, 640, 480, 3) + kScan, exif},
        {"EXIF big-endian", kSoi + Exif(false, 200, 100, 2) + Frame(0xC0, 640, 480, 3) + kScan, exif},
        {"Adobe CMYK", kSoi + Segment(0xEE, std::string("Adobe\0\x64\0\0\0\0\x02", 12)) + Frame(0xC0, 640, 480, 4) + kScan, cmyk},
        {"progressive, fill bytes, table first",
         kSoi + Segment(0xC4, std::string(20, '\0')) + "\xFF\xFF" + Frame(0xC2, 640, 480, 1) + kScan, progressive_gray},
        {"no frame before the scan", kSoi + kScan, none},
        {"tables between frame and scan", kSoi + Frame(0xC0, 640, 480, 3) + Segment(0xDB, std::string(65, '\0')) +
                                              Segment(0xC4, std::string(20, '\0')) + kScan, rgb},
        {"an Adobe marker after the frame is not the frame's",
         kSoi + Frame(0xC0, 640, 480, 3) + Segment(0xEE, std::string("Adobe\0\x64\0\0\0\0\x02", 12)) + kScan, rgb},
        {"frame, then EOI", kSoi + Frame(0xC0, 640, 480, 3) + "\xFF\xD9", no_scan},
        {"frame, then the end of the file", kSoi + Frame(0xC0, 640, 480, 3), no_scan},
        {"scan header, then EOI", kSoi + Frame(0xC0, 640, 480, 3) + Segment(0xDA, std::string(10, '\0')) + "\xFF\xD9",
         no_scan},
        {"scan header, then the end of the file", kSoi + Frame(0xC0, 640, 480, 3) + Segment(0xDA, std::string(10, '\0')),
         no_scan},
        {"scan data starting with a stuffed 0xFF",
         kSoi + Frame(0xC0, 640, 480, 3) + Segment(0xDA, std::string(10, '\0')) + std::string("\xFF\x00\x12\xFF\xD9", 5),
         rgb},
        {"truncated in a segment", kSoi + Jfif(1, 300, 300).substr(0, 9), none},
        {"segment length below 2", kSoi + "\xFF\xE0\x00\x01" + Frame(0xC0, 640, 480, 3), none},
    };
    for (const Case& c : cases) {
        MemorySource source(c.bytes);
        JpegHeader got;
        // Even the cut-off file must return true: once the start marker is there, damage shows
        // only in the fields left unset. Every field is then compared, so one set by mistake fails
        // too.
        ASSERT_TRUE(ReadJpegHeader(source, &got)) << c.name;
        EXPECT_EQ(got.has_frame, c.want.has_frame) << c.name;
        EXPECT_EQ(got.width, c.want.width) << c.name;
        EXPECT_EQ(got.height, c.want.height) << c.name;
        EXPECT_EQ(got.components, c.want.components) << c.name;
        EXPECT_EQ(got.adobe, c.want.adobe) << c.name;
        EXPECT_EQ(got.has_scan_data, c.want.has_scan_data) << c.name;
        EXPECT_EQ(got.has_jfif_density, c.want.has_jfif_density) << c.name;
        EXPECT_EQ(got.jfif_units, c.want.jfif_units) << c.name;
        EXPECT_EQ(got.jfif_x, c.want.jfif_x) << c.name;
        EXPECT_EQ(got.jfif_y, c.want.jfif_y) << c.name;
        EXPECT_EQ(got.has_exif_resolution, c.want.has_exif_resolution) << c.name;
        EXPECT_DOUBLE_EQ(got.exif_x, c.want.exif_x) << c.name;
        EXPECT_DOUBLE_EQ(got.exif_y, c.want.exif_y) << c.name;
    }
}

// A page is written only for a JPEG whose frame states the caller's size
// and that has scan data; a frame height of 0 (given later by a DNL marker)
// is taken as the caller's.
TEST(JpegHeader, ASoundPageHasTheStatedSizeAndScanData) {
    JpegHeader h;
    h.has_frame = true;
    h.width = 640;
    h.height = 480;
    h.components = 3;
    h.has_scan_data = true;
    EXPECT_TRUE(IsSoundJpegPage(h, true, 640, 480));
    EXPECT_FALSE(IsSoundJpegPage(h, false, 640, 480)) << "no JPEG";
    EXPECT_FALSE(IsSoundJpegPage(h, true, 641, 480));
    EXPECT_FALSE(IsSoundJpegPage(h, true, 640, 479));
    // A zero height lifts only the height check; the width must still match, as the 639 case
    // shows.
    JpegHeader dnl = h;
    dnl.height = 0;
    EXPECT_TRUE(IsSoundJpegPage(dnl, true, 640, 480));
    EXPECT_FALSE(IsSoundJpegPage(dnl, true, 639, 480));
    JpegHeader empty = h;
    empty.has_scan_data = false;
    EXPECT_FALSE(IsSoundJpegPage(empty, true, 640, 480));
    // Asking for 0 x 0 makes sure that a header without a frame is not accepted through a match of
    // empty sizes.
    JpegHeader frameless;
    EXPECT_FALSE(IsSoundJpegPage(frameless, true, 0, 0));
}

TEST(JpegHeader, RefusesWhatIsNotAJpeg) {
    // A lone 0xFF is only half of the start marker, so it is refused like an empty file. The
    // length of 4 keeps the zero byte of the TIFF signature in the string.
    for (const std::string& bytes : {std::string(), std::string("\xFF"), std::string("GIF89a"), std::string("II*\0", 4)}) {
        MemorySource source(bytes);
        JpegHeader got;
        EXPECT_FALSE(ReadJpegHeader(source, &got)) << bytes;
    }
}
