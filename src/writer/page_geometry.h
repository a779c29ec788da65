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
// Only for a record that IsSoundPageSize accepts.
PageGeometry ComputePageGeometry(const ImageInfo& image);

// Whether the record gives a page size that can be written: width, height
// and both resolutions at least 1, and each side's size (width * 100 /
// resolution hundredths of an inch, times 72) computed in 32 bits without
// overflow and not 0.00. Every record it accepts keeps the sizes it always
// had; the others used to be written wrapped, truncated or as 0.00.
bool IsSoundPageSize(const ImageInfo& image);

}  // namespace pellucid
