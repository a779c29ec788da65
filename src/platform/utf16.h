// SPDX-License-Identifier: Apache-2.0
// UTF-16 to UTF-8: for backends whose system calls take UTF-8 paths, and
// for messages, which name a wide path in UTF-8 on every system.
#pragma once

#include <string>

#include "pellucid.h"

namespace pellucid::platform {

// Converts a NUL-terminated UTF-16 text. A null pointer, an unpaired
// surrogate or an empty text fails.
bool Utf16ToUtf8(const PellucidWChar* text, std::string* out);

}  // namespace pellucid::platform
