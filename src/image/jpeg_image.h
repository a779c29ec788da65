// SPDX-License-Identifier: Apache-2.0
// JPEG pages, copied whole as /DCTDecode in the colour space of their frame,
// with their EXIF orientation.
#pragma once

#include <string>

#include "image/image_plan.h"
#include "image/sized_source.h"

namespace pellucid {

bool ProbeJpeg(SizedSource& source, ImageFacts* facts);
bool ReadJpegPage(SizedSource& source, ImagePage* out, std::string* refusal);

}  // namespace pellucid
