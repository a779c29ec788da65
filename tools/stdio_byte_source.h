// SPDX-License-Identifier: Apache-2.0
// A ByteSource over a stdio file, for the header scanners. The end of the
// file and a failed read look alike to them; this one tells them apart.
#pragma once

#include <cstdio>

#include "image/byte_source.h"

namespace pellucid_tool {

class StdioByteSource final : public pellucid::ByteSource {
public:
    explicit StdioByteSource(std::FILE* file) : file_(file) {}
    bool ReadAt(uint32_t offset, void* data, uint32_t length) override {
        if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
            failed_ = true;
            return false;
        }
        if (std::fread(data, 1, length, file_) == length) return true;
        if (std::ferror(file_)) failed_ = true;
        std::clearerr(file_);
        return false;
    }

    // A read or seek failed for another reason than the end of the file:
    // what the scanners concluded is not to be trusted.
    bool failed() const { return failed_; }

private:
    std::FILE* file_;
    bool failed_ = false;
};

}  // namespace pellucid_tool
