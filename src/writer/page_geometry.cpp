// SPDX-License-Identifier: Apache-2.0
#include "writer/page_geometry.h"

namespace pellucid {

// Computes each page side as a multiple of 72, dividing first: 1000 pixels at 300 per inch give
// 333, then 23976.
PageGeometry ComputePageGeometry(const ImageInfo& image) {
    const auto w = static_cast<uint32_t>(image.width), h = static_cast<uint32_t>(image.height);
    const auto xres = static_cast<uint32_t>(image.x_resolution), yres = static_cast<uint32_t>(image.y_resolution);
    return {w * 100u / xres * 72u, h * 100u / yres * 72u};
}

}  // namespace pellucid
