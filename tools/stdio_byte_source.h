// SPDX-License-Identifier: Apache-2.0
// A ByteSource over a stdio file, for the header scanners.
#pragma once

#include <cstdio>

#include "image/byte_source.h"

namespace pellucid_tool {

class StdioByteSource final : public pellucid::ByteSource {
public:
    explicit StdioByteSource(std::FILE* file) : file_(file) {}
    bool ReadAt(uint32_t offset, void* data, uint32_t length) override {
        return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0 &&
               std::fread(data, 1, length, file_) == length;
    }

private:
    std::FILE* file_;
};

}  // namespace pellucid_tool
