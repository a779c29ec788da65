// SPDX-License-Identifier: Apache-2.0
// Where an image goes on its page: natural size from the resolution, the
// five fit modes into a chosen page, the border, turns and mirroring.
#include <gtest/gtest.h>

#include "writer/page_layout.h"

using namespace pellucid;

namespace {

struct LayoutCase {
    const char* name;
    PageRequest request;
    PageLayout expected;
};

// 2480 x 3508 pixels at 300 per inch is 595.2 x 841.92 points.
PageRequest Scan() {
    PageRequest r;
    r.width_px = 2480;
    r.height_px = 3508;
    r.x_dpi = r.y_dpi = 300;
    return r;
}
PageRequest With(PageRequest r, double w, double h, FitMode fit, double border = 0, int rotate = 0,
                 bool mirror = false) {
    r.page_width = w;
    r.page_height = h;
    r.fit = fit;
    r.border = border;
    r.rotate = rotate;
    r.mirror = mirror;
    return r;
}

}  // namespace

TEST(PageLayout, FitModesBorderTurnsAndMirror) {
    const LayoutCase cases[] = {
        {"natural size", Scan(), {59520, 84192, 59520, 84192, 0, 0, 0}},
        {"natural size with border", With(Scan(), 0, 0, FitMode::kInto, 10), {61520, 86192, 59520, 84192, 1000, 1000, 0}},
        // Letter is wider and shorter than the scan: height decides.
        {"into letter", With(Scan(), 612, 792, FitMode::kInto), {61200, 79200, 55991, 79200, 2605, 0, 0}},
        {"fill letter", With(Scan(), 612, 792, FitMode::kFill), {61200, 79200, 61200, 86568, 0, -3684, 0}},
        {"exact letter", With(Scan(), 612, 792, FitMode::kExact), {61200, 79200, 61200, 79200, 0, 0, 0}},
        {"shrink into letter", With(Scan(), 612, 792, FitMode::kShrink), {61200, 79200, 55991, 79200, 2605, 0, 0}},
        // A page larger than the image: shrink keeps its size, enlarge grows it.
        {"shrink into A3", With(Scan(), 841.89, 1190.55, FitMode::kShrink), {84189, 119055, 59520, 84192, 12335, 17432, 0}},
        {"enlarge into A3", With(Scan(), 841.89, 1190.55, FitMode::kEnlarge), {84189, 119055, 84167, 119055, 11, 0, 0}},
        {"enlarge into letter", With(Scan(), 612, 792, FitMode::kEnlarge), {61200, 79200, 59520, 84192, 840, -2496, 0}},
        // Turned: the MediaBox stays the page as stored and /Rotate shows it
        // turned; into a portrait A4 the turned (landscape) scan is fitted
        // by its width, which is the stored page's height.
        {"turned natural", With(Scan(), 0, 0, FitMode::kInto, 0, 90), {59520, 84192, 59520, 84192, 0, 0, 90}},
        {"turned into A4", With(Scan(), 595.28, 841.89, FitMode::kInto, 0, 270), {84189, 59528, 42084, 59528, 21053, 0, 270}},
        {"mirrored", With(Scan(), 0, 0, FitMode::kInto, 0, 0, true), {59520, 84192, -59520, 84192, 59520, 0, 0}},
        {"turn past a full circle", With(Scan(), 0, 0, FitMode::kInto, 0, 450), {59520, 84192, 59520, 84192, 0, 0, 90}},
    };
    for (const LayoutCase& c : cases) {
        PageLayout got;
        ASSERT_TRUE(ComputePageLayout(c.request, &got)) << c.name;
        EXPECT_EQ(got.media_width, c.expected.media_width) << c.name;
        EXPECT_EQ(got.media_height, c.expected.media_height) << c.name;
        EXPECT_EQ(got.a, c.expected.a) << c.name;
        EXPECT_EQ(got.d, c.expected.d) << c.name;
        EXPECT_EQ(got.e, c.expected.e) << c.name;
        EXPECT_EQ(got.f, c.expected.f) << c.name;
        EXPECT_EQ(got.rotate, c.expected.rotate) << c.name;
    }
}

TEST(PageLayout, RequestsWithoutADrawablePageAreRefused) {
    PageLayout got;
    PageRequest zero = Scan();
    zero.x_dpi = 0;
    EXPECT_FALSE(ComputePageLayout(zero, &got));
    EXPECT_FALSE(ComputePageLayout(With(Scan(), 100, 100, FitMode::kInto, 50), &got));  // border eats the page
    EXPECT_FALSE(ComputePageLayout(With(Scan(), 0, 0, FitMode::kInto, 0, 45), &got));
    PageRequest huge = Scan();
    huge.x_dpi = huge.y_dpi = 1;  // 2480 inches
    EXPECT_FALSE(ComputePageLayout(huge, &got));
    PageRequest empty = Scan();
    empty.width_px = 0;
    EXPECT_FALSE(ComputePageLayout(empty, &got));
}
