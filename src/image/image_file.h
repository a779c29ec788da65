// SPDX-License-Identifier: Apache-2.0
// Any page image file: its kind from its first bytes, then the reader of
// that kind.
#pragma once

#include <cstdint>
#include <string>

#include "image/image_plan.h"
#include "image/sized_source.h"

namespace pellucid {

ImageFileKind SniffImageKind(SizedSource& source);

// What page (0-based) of the file is and what writing it does; false when
// it cannot be written (facts->refusal says why in plain words).
bool ProbeImageFile(SizedSource& source, uint32_t page, ImageFacts* facts);

// Makes page ready to write, or refuses it in plain words.
bool ReadImagePage(SizedSource& source, uint32_t page, ImagePage* out, std::string* refusal);

}  // namespace pellucid
