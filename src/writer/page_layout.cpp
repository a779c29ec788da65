// SPDX-License-Identifier: Apache-2.0
#include "writer/page_layout.h"

#include <algorithm>
#include <cmath>

namespace pellucid {

namespace {
// Largest page side in points (200 inches, the PDF 1.4 limit is 14400).
constexpr double kMaxSide = 14400;
// Rounded half up, with a margin far above the error of the arithmetic, so
// that x87 (32-bit Windows) and SSE builds print the same digits.
int64_t Hundredths(double points) { return static_cast<int64_t>(std::floor(points * 100 + 0.5 + 1e-6)); }
}  // namespace

bool ComputePageLayout(const PageRequest& r, PageLayout* out) {
    if (r.width_px == 0 || r.height_px == 0 || !(r.x_dpi > 0) || !(r.y_dpi > 0) || r.border < 0 ||
        r.rotate % 90 != 0)
        return false;
    const int rotate = ((r.rotate % 360) + 360) % 360;
    const bool sideways = rotate == 90 || rotate == 270;
    // The image's natural size, unturned, then as seen.
    const double iw = r.width_px * 72.0 / r.x_dpi, ih = r.height_px * 72.0 / r.y_dpi;
    const double dw = sideways ? ih : iw, dh = sideways ? iw : ih;
    double pw, ph, sx = 1, sy = 1;
    if (r.page_width > 0 && r.page_height > 0) {
        pw = r.page_width;
        ph = r.page_height;
        const double bw = pw - 2 * r.border, bh = ph - 2 * r.border;
        if (!(bw > 0) || !(bh > 0)) return false;
        const double into = std::min(bw / dw, bh / dh);
        switch (r.fit) {
            case FitMode::kInto: sx = sy = into; break;
            case FitMode::kFill: sx = sy = std::max(bw / dw, bh / dh); break;
            case FitMode::kExact: sx = bw / dw; sy = bh / dh; break;
            case FitMode::kShrink: sx = sy = std::min(1.0, into); break;
            case FitMode::kEnlarge: sx = sy = into > 1.0 ? into : 1.0; break;
        }
    } else {
        pw = dw + 2 * r.border;
        ph = dh + 2 * r.border;
    }
    if (!(pw <= kMaxSide) || !(ph <= kMaxSide) || !(pw >= 1) || !(ph >= 1)) return false;
    // The placed image as seen, then in the unturned page's space; it is
    // centred, so turning changes only which side is which.
    const double w_seen = dw * sx, h_seen = dh * sy;
    const double mw = sideways ? ph : pw, mh = sideways ? pw : ph;
    const double uw = sideways ? h_seen : w_seen, uh = sideways ? w_seen : h_seen;
    const double x0 = (mw - uw) / 2, y0 = (mh - uh) / 2;
    out->media_width = Hundredths(mw);
    out->media_height = Hundredths(mh);
    out->a = Hundredths(r.mirror ? -uw : uw);
    out->d = Hundredths(uh);
    out->e = Hundredths(r.mirror ? x0 + uw : x0);
    out->f = Hundredths(y0);
    out->rotate = rotate;
    return true;
}

}  // namespace pellucid
