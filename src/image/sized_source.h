// SPDX-License-Identifier: Apache-2.0
// A ByteSource with its length, which the image readers need to check that
// every piece a file points to lies inside it.
#pragma once

#include <cstdint>

#include "image/byte_source.h"

namespace pellucid {

struct SizedSource {
    ByteSource& source;
    uint32_t size;
    // Whether [offset, offset + length) lies inside the file.
    bool Holds(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
};

}  // namespace pellucid
