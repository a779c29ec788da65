// SPDX-License-Identifier: Apache-2.0
// Netpbm pages (what scanimage writes): PBM as Group 4, PGM and PPM as
// Flate. A file of several binary images gives one page each.
#pragma once

#include <cstdint>
#include <string>

#include "image/image_plan.h"
#include "image/sized_source.h"

namespace pellucid {

bool ProbePnm(SizedSource& source, uint32_t page, ImageFacts* facts);
bool ReadPnmPage(SizedSource& source, uint32_t page, ImagePage* out, std::string* refusal);

}  // namespace pellucid
