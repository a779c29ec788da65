// SPDX-License-Identifier: Apache-2.0
// A file image in memory for the header scanners; reads past its end fail
// as they do on a file.
#pragma once

#include <cstring>
#include <string>

#include "image/byte_source.h"

namespace pellucid_test {

class MemorySource final : public pellucid::ByteSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    bool ReadAt(uint32_t offset, void* data, uint32_t length) override {
        if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
        std::memcpy(data, bytes_.data() + offset, length);
        return true;
    }

private:
    std::string bytes_;
};

}  // namespace pellucid_test
