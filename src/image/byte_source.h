// SPDX-License-Identifier: Apache-2.0
// Random-access reads for the header scanners, so that the library (over its
// platform files) and the command-line tool (over its own) share them.
#pragma once

#include <cstdint>

namespace pellucid {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads exactly length bytes at offset, or fails.
    virtual bool ReadAt(uint32_t offset, void* data, uint32_t length) = 0;
};

}  // namespace pellucid
