// SPDX-License-Identifier: Apache-2.0
// The fax TIFF side of the image probe.
#pragma once

#include <string>

#include "image/byte_source.h"
#include "image_probe.h"

namespace pellucid_tool {

bool ProbeTiff(pellucid::ByteSource& source, ProbedImage* image, std::string* problem);

}  // namespace pellucid_tool
