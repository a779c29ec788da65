// SPDX-License-Identifier: Apache-2.0
// Bytes from the system's random source (the kernel's, through getrandom).
#include <cerrno>
#include <sys/random.h>

#include "platform/platform.h"

namespace pellucid::platform {

bool RandomBytes(void* data, size_t length) {
    auto* out = static_cast<unsigned char*>(data);
    size_t filled = 0;
    while (filled < length) {
        const ssize_t n = ::getrandom(out + filled, length - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace pellucid::platform
