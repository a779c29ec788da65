// SPDX-License-Identifier: Apache-2.0
// Which page records give a page size that can be written, shared by the
// library and the command-line tool, so that the tool refuses (with its
// reason) exactly the pages the library would.
#pragma once

#include "pellucid.h"

namespace pellucid {

// Whether the record gives a page size that can be written: width, height
// and both resolutions at least 1, and each side's size (width * 100 /
// resolution hundredths of an inch, times 72) computed in 32 bits without
// overflow and not 0.00. Every record it accepts keeps the sizes it always
// had; the others used to be written wrapped, truncated or as 0.00.
bool IsSoundPageSize(const ImageInfo& image);

}  // namespace pellucid
