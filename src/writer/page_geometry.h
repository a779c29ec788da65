// SPDX-License-Identifier: Apache-2.0
// The page size of an image, shared by its content stream and its Page
// object.
#pragma once

#include <cstdint>

#include "pellucid.h"

namespace pellucid {

// Page size in hundredths of a point: the pixel size is first truncated to
// whole hundredths of an inch, then converted.
struct PageGeometry {
    uint32_t width, height;
};
// Resolutions must not be 0.
PageGeometry ComputePageGeometry(const ImageInfo& image);

}  // namespace pellucid
