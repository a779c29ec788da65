// SPDX-License-Identifier: Apache-2.0
// Bytes from the system's random source (the system-preferred generator of
// CNG, through BCryptGenRandom).
#include <windows.h>

#include <bcrypt.h>

#include "platform/platform.h"

namespace pellucid::platform {

bool RandomBytes(void* data, size_t length) {
    if (length > 0xFFFFFFFFu) return false;
    const NTSTATUS status = ::BCryptGenRandom(nullptr, static_cast<PUCHAR>(data), static_cast<ULONG>(length),
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    return status >= 0;
}

}  // namespace pellucid::platform
