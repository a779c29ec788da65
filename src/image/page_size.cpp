// SPDX-License-Identifier: Apache-2.0
#include "image/page_size.h"

#include <cstdint>

namespace pellucid {
namespace {

// Computes each side in 64 bits, so a size too large for 32 is refused, not wrapped. One pixel at
// 100 per inch gives 1 hundredth and passes; at 101 it gives 0 and fails.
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
