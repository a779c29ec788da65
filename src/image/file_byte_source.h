// A ByteSource over an open platform file.
#pragma once

#include "image/byte_source.h"
#include "platform/platform.h"

namespace pellucid {

class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(platform::FileHandle file) : file_(file) {}
    bool ReadAt(uint32_t offset, void* data, uint32_t length) override {
        return platform::Seek(file_, offset) && platform::ReadExact(file_, data, length);
    }

private:
    platform::FileHandle file_;
};

}  // namespace pellucid
