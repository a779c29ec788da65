// SPDX-License-Identifier: Apache-2.0
// The fuzz input as an image file in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/sized_source.h"

class FuzzBytes final : public pellucid::ByteSource {
public:
    FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size) {}
    bool ReadAt(uint32_t offset, void* out, uint32_t length) override {
        if (offset > size_ || length > size_ - offset) return false;
        if (length > 0) std::memcpy(out, data_ + offset, length);
        return true;
    }
    pellucid::SizedSource Sized() { return pellucid::SizedSource{*this, static_cast<uint32_t>(size_)}; }

private:
    const uint8_t* data_;
    size_t size_;
};
