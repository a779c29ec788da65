// SPDX-License-Identifier: Apache-2.0
// The first line of a native document.
#pragma once

#include "platform/platform.h"

namespace pellucid {

bool WriteFileHeader(platform::FileHandle out);

}  // namespace pellucid
