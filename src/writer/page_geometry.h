// SPDX-License-Identifier: Apache-2.0
// The page size of an image, shared by its content stream and its Page
// object.
#pragma once

#include <cstdint>

#include "image/page_size.h"
#include "pellucid.h"

namespace pellucid {

// Page size in hundredths of a point: the pixel size is first truncated to
// whole hundredths of an inch, then converted.
struct PageGeometry {
    uint32_t width, height;
};
// Only for a record that IsSoundPageSize (image/page_size.h) accepts.
PageGeometry ComputePageGeometry(const ImageInfo& image);

}  // namespace pellucid
