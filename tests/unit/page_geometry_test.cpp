// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "writer/info_object.h"
#include "writer/page_geometry.h"

using namespace pellucid;

// Pins the integer arithmetic that turns pixels and resolution into a page size, the range of
// sizes accepted for it, and the text of a time zone offset. ComputePageGeometry gives hundredths
// of a point, and IsSoundPageSize tells beforehand whether that sum can be done, so the last test
// computes a size only for the records it expects to be accepted.
TEST(PageGeometry, TruncatesToHundredthsOfAnInchBeforeConvertingToPoints) {
    struct Case {
        int32_t width, height, xres, yres;
        uint32_t w, h;
    };
    const Case cases[] = {
        {2480, 3508, 300, 300, 59472, 84168},  // 594.72 x 841.68, not 595.20
        {100, 100, 72, 72, 9936, 9936},        // 99.36, not 100.00
        {1700, 2200, 200, 200, 61200, 79200},  // 612.00 x 792.00
        {1728, 1078, 204, 98, 60984, 79200},   // a fax page: 8.47 x 11.00 inches
    };
    // For 2480 pixels at 300 per inch, 248000 / 300 is cut to 826 hundredths of an inch, and 826 *
    // 72 gives 59472.
    for (const Case& c : cases) {
        const PageGeometry g = ComputePageGeometry(ImageInfo{1, c.width, c.height, c.xres, c.yres});
        EXPECT_EQ(g.width, c.w) << c.width << " at " << c.xres;
        EXPECT_EQ(g.height, c.h) << c.height << " at " << c.yres;
    }
}

TEST(TimeZoneSuffix, MinutesEastOfUtc) {
    struct Case {
        int32_t minutes;
        std::string suffix;
    };
    // The sign belongs to the whole offset, not to the hours: -1 has zero hours and must still
    // print a minus, and -210 splits into 3 hours and 30 minutes, not -4 and +30.
    const Case cases[] = {
        {0, "Z"}, {540, "+09'00'"}, {330, "+05'30'"}, {-300, "-05'00'"}, {-210, "-03'30'"}, {-1, "-00'01'"},
    };
    for (const Case& c : cases) {
        // Seven characters such as +09'00' and the closing zero fill the buffer exactly.
        char out[8];
        ASSERT_TRUE(FormatTimeZoneSuffix(c.minutes, out, sizeof out));
        EXPECT_EQ(out, c.suffix) << c.minutes;
    }
}

// A record is written only when its size computes in 32 bits to something
// above 0.00; every size that does keeps what it always gave.
TEST(PageGeometry, OnlySizesThatComputeSoundlyAreAccepted) {
    struct Case {
        const char* what;
        ImageInfo info;
        bool sound;
    };
    // Both steps must fit in 32 bits. 596523 * 100 * 72 is 4294965600, just under the limit of
    // 4294967295, and one more pixel passes it. At 43000000 pixels the first product, 4300000000,
    // is already too large, although dividing by 600 would bring it back into range.
    const Case cases[] = {
        {"A4 at 300", {1, 2480, 3508, 300, 300}, true},
        {"one pixel at one dpi", {1, 1, 1, 1, 1}, true},
        {"the largest width at 1 dpi (42949656.00 pt)", {1, 596523, 1, 1, 1}, true},
        {"one pixel at 100 dpi (0.72 pt)", {1, 1, 1, 100, 100}, true},
        {"negative x resolution", {1, 100, 100, -1, 72}, false},
        {"negative y resolution", {1, 100, 100, 72, -72}, false},
        {"zero resolution", {1, 100, 100, 0, 72}, false},
        {"zero width", {1, 0, 100, 72, 72}, false},
        {"negative height", {1, 100, -5, 72, 72}, false},
        {"1 px at 65535 dpi (0.00)", {1, 1, 1, 65535, 65535}, false},
        {"1 px at 101 dpi (0.00)", {1, 1, 1, 101, 72}, false},
        {"600000 px at 1 dpi (points overflow)", {1, 600000, 100, 1, 72}, false},
        {"596524 px at 1 dpi (one past the largest)", {1, 596524, 1, 1, 1}, false},
        {"43 million px (hundredths overflow)", {1, 43000000, 100, 600, 72}, false},
        {"INT32_MAX height", {1, 100, INT32_MAX, 72, 72}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSoundPageSize(c.info), c.sound) << c.what;
        // Skipping refused records also keeps the zero resolution out of the division below, which
        // is done in 64 bits so that the expected value cannot wrap.
        if (c.sound) {
            const PageGeometry g = ComputePageGeometry(c.info);
            EXPECT_EQ(g.width, static_cast<uint64_t>(c.info.width) * 100 / c.info.x_resolution * 72) << c.what;
        }
    }
}
