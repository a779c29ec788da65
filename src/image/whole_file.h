// SPDX-License-Identifier: Apache-2.0
// An image file held whole in memory: read with one read (a small file), or
// lent by the caller (a page handed over as bytes). Its header scan, its
// strip scan and the copy of its data are all served from memory.
#pragma once

#include <cstring>
#include <vector>

#include "image/byte_source.h"
#include "image/file_byte_source.h"
#include "platform/platform.h"

namespace pellucid {

class WholeFile final : public ByteSource {
public:
    // False when the file could not be read whole (a read failed, or it is
    // shorter now than its size said).
    bool Read(platform::FileHandle image, uint32_t size) {
        owned_.resize(size);
        uint32_t got = 0;
        data_ = owned_.data();
        length_ = size;
        return platform::ReadAt(image, 0, owned_.data(), size, &got) && got == size;
    }
    // The caller's bytes, which must outlive this source.
    void Lend(const unsigned char* data, uint32_t length) {
        data_ = data;
        length_ = length;
    }
    bool ReadAt(uint32_t offset, void* data, uint32_t length) override {
        const unsigned char* at = Held().At(offset, length);
        if (at == nullptr) return false;
        if (length > 0) std::memcpy(data, at, length);
        return true;
    }
    bool Failed() const { return false; }  // Read answered for the reads
    HeldBytes Held() const { return HeldBytes{data_, 0, length_}; }
    uint32_t size() const { return length_; }

private:
    std::vector<unsigned char> owned_;
    const unsigned char* data_ = nullptr;
    uint32_t length_ = 0;
};

}  // namespace pellucid
