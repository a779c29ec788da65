// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "writer/info_object.h"
#include "writer/page_geometry.h"

using namespace pellucid;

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
    const Case cases[] = {
        {0, "Z"}, {540, "+09'00'"}, {330, "+05'30'"}, {-300, "-05'00'"}, {-210, "-03'30'"}, {-1, "-00'01'"},
    };
    for (const Case& c : cases) {
        char out[8];
        ASSERT_TRUE(FormatTimeZoneSuffix(c.minutes, out, sizeof out));
        EXPECT_EQ(out, c.suffix) << c.minutes;
    }
}
