// SPDX-License-Identifier: Apache-2.0
// Overwrites memory that held a secret before it is freed. With GCC and
// Clang a plain memset (as fast as the C library's) followed by an empty
// assembly statement that may read the memory, so the compiler cannot drop
// the stores as dead; elsewhere byte stores through a volatile pointer.
// (The password hash wipes several KiB per round: byte stores cost a fifth
// of its time.)
#pragma once

#include <cstddef>
#include <cstring>

namespace pellucid::shared {

inline void WipeSecret(void* data, size_t length) {
    if (length == 0) return;
#if defined(__GNUC__) || defined(__clang__)
    std::memset(data, 0, length);
    __asm__ __volatile__("" : : "r"(data) : "memory");
#else
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (length-- > 0) *p++ = 0;
#endif
}

}  // namespace pellucid::shared
