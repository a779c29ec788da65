// SPDX-License-Identifier: Apache-2.0
// A ByteSource over an open platform file. Reads are served from one small
// window, so walking a JPEG's markers costs a read or two, not one seek and
// read per marker. A read past the end of the file and a failed seek or read
// both answer false; Failed() tells the second apart, so that a scan which
// takes "not there" for an answer does not take an I/O error for one.
// Given the file's size, a window ends at the end of the file, so that
// filling it takes one read and not a second to find the end.
#pragma once

#include <cstring>

#include "image/byte_source.h"
#include "platform/platform.h"

namespace pellucid {

class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(platform::FileHandle file) : file_(file) {}
    FileByteSource(platform::FileHandle file, uint32_t size) : file_(file), size_(size), knows_size_(true) {}

    bool ReadAt(uint32_t offset, void* data, uint32_t length) override {
        if (!Covers(offset, length)) {
            uint32_t got = 0;
            if (length > sizeof window_) {
                if (!platform::Seek(file_, offset) || !platform::Read(file_, data, length, &got)) {
                    failed_ = true;
                    return false;
                }
                return got == length;
            }
            uint32_t want = sizeof window_;
            if (knows_size_) {
                if (offset > size_ || size_ - offset < length) return false;  // past the end of the file
                if (size_ - offset < want) want = size_ - offset;
            }
            if (!platform::Seek(file_, offset) || !platform::Read(file_, window_, want, &got)) {
                window_length_ = 0;
                failed_ = true;
                return false;
            }
            window_start_ = offset;
            window_length_ = got;
            if (!Covers(offset, length)) return false;  // past the end of the file
        }
        std::memcpy(data, window_ + (offset - window_start_), length);
        return true;
    }

    // Whether a seek or read of the file has failed (not merely ended).
    bool Failed() const { return failed_; }

private:
    bool Covers(uint32_t offset, uint32_t length) const {
        return offset >= window_start_ && offset - window_start_ <= window_length_ &&
               window_length_ - (offset - window_start_) >= length;
    }

    platform::FileHandle file_;
    unsigned char window_[4096];
    uint32_t window_start_ = 0;
    uint32_t window_length_ = 0;
    uint32_t size_ = 0;
    bool knows_size_ = false;
    bool failed_ = false;
};

}  // namespace pellucid
