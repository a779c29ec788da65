// SPDX-License-Identifier: Apache-2.0
// Where an image goes on its page: the page size from the image's own size
// and resolution or from a chosen paper size, the fit of the image into it,
// a border, and the turn that shows it upright.
#pragma once

#include <cstdint>

namespace pellucid {

enum class FitMode { kInto, kFill, kExact, kShrink, kEnlarge };

struct PageRequest {
    uint32_t width_px = 0, height_px = 0;
    double x_dpi = 0, y_dpi = 0;        // > 0
    // The page as seen (after turning), in points; 0 for the image's size.
    double page_width = 0, page_height = 0;
    FitMode fit = FitMode::kInto;
    double border = 0;                  // points, on every side
    int rotate = 0;                     // clockwise degrees, a multiple of 90
    bool mirror = false;                // left to right, before turning
};

// All lengths in hundredths of a point, in the unturned page's space.
struct PageLayout {
    int64_t media_width = 0, media_height = 0;
    // The image's placement: cm a b c d e f (a or d negative when mirrored).
    int64_t a = 0, d = 0, e = 0, f = 0;
    int rotate = 0;  // 0, 90, 180 or 270
};

// False when the request gives no drawable page (zero or huge sizes, a
// border that leaves nothing).
bool ComputePageLayout(const PageRequest& request, PageLayout* layout);

}  // namespace pellucid
