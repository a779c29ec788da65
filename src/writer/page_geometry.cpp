// SPDX-License-Identifier: Apache-2.0
#include "writer/page_geometry.h"

namespace pellucid {

PageGeometry ComputePageGeometry(const ImageInfo& image) {
    const auto w = static_cast<uint32_t>(image.width), h = static_cast<uint32_t>(image.height);
    const auto xres = static_cast<uint32_t>(image.x_resolution), yres = static_cast<uint32_t>(image.y_resolution);
    return {w * 100u / xres * 72u, h * 100u / yres * 72u};
}

namespace {

bool IsSoundSide(int32_t pixels, int32_t resolution) {
    if (pixels < 1 || resolution < 1) return false;
    const uint64_t hundredths = static_cast<uint64_t>(pixels) * 100u;
    if (hundredths > UINT32_MAX) return false;
    const uint64_t inch_hundredths = hundredths / static_cast<uint64_t>(resolution);
    return inch_hundredths >= 1 && inch_hundredths * 72u <= UINT32_MAX;
}

}  // namespace

bool IsSoundPageSize(const ImageInfo& image) {
    return IsSoundSide(image.width, image.x_resolution) && IsSoundSide(image.height, image.y_resolution);
}

}  // namespace pellucid
