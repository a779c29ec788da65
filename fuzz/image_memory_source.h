// SPDX-License-Identifier: Apache-2.0
// The fuzz input as an image file in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/image_plan.h"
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

// Makes the bytes of a page's re-encoded streams (decoding the file a band
// at a time and encoding it), as writing the page would, into a sink that
// only counts them. Pages of more than 16 MiB decoded are left out, so that
// a small input claiming a huge page does not take the run's time.
class CountingSink final : public pellucid::ByteSink {
public:
    bool Put(const unsigned char*, size_t length) override {
        count += length;
        return true;
    }
    uint64_t count = 0;
};

inline void MakeStreams(pellucid::ImagePage& page) {
    for (pellucid::ImageStream* s : {&page.image, &page.soft_mask}) {
        if (s->maker == nullptr) continue;
        const uint64_t decoded = static_cast<uint64_t>(s->width) * s->height * 4 * (s->bits > 8 ? 2 : 1);
        if (decoded > (16u << 20)) continue;
        CountingSink sink;
        s->maker->Make(sink);
    }
}
