// SPDX-License-Identifier: Apache-2.0
// Copies image bytes into an open stream in bounded chunks, with optional
// bit reversal and, in the encrypted mode, one RC4 key stream per stream.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "security/standard_security.h"

namespace pellucid {

// Large enough that copying costs little more than the bytes themselves,
// small enough that memory does not follow the size of the images.
inline constexpr uint32_t kStreamCopyChunk = 128 * 1024;

struct StreamCopy {
    uint32_t start = 0;            // offset in the input file
    uint32_t length = 0;           // bytes to copy
    bool natural_bit_order = true; // false: reverse the bits of every byte
    const ObjectKey* key = nullptr;  // encrypt under this object's key when set
};

// True when exactly copy.length bytes were copied.
bool CopyStream(platform::FileHandle out, platform::FileHandle in, const StreamCopy& copy);

}  // namespace pellucid
