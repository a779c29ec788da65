// SPDX-License-Identifier: Apache-2.0
// A ByteSource over an open platform file. Reads are served from one small
// window, so walking a JPEG's markers costs a read or two, not one read per
// marker; each read names its offset (no seek). A read past the end of the
// file and a failed read both answer false; Failed() tells the second
// apart, so that a scan which takes "not there" for an answer does not take
// an I/O error for one.
// Given the file's size, a window ends at the end of the file, so that
// filling it takes one read and not a second to find the end.
#pragma once

#include <cstring>
#include <vector>

#include "image/byte_source.h"
#include "platform/file_window.h"
#include "platform/platform.h"

namespace pellucid {

// Bytes of a file already read, with the offset of the first: what a copy
// of the file's bytes takes from memory instead of reading again.
struct HeldBytes {
    const unsigned char* data = nullptr;
    uint32_t offset = 0;
    uint32_t length = 0;
    // [at, at + n) when held, else null.
    const unsigned char* At(uint32_t at, uint32_t n) const {
        if (data == nullptr || at < offset || at - offset > length || length - (at - offset) < n) return nullptr;
        return data + (at - offset);
    }
};

class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(platform::FileHandle file) : file_(file) {}
    FileByteSource(platform::FileHandle file, uint32_t size) : file_(file), size_(size), knows_size_(true) {}

    // A sized source whose file is at most kWholeFileBytes reads it whole
    // at the first request and serves every read from memory (libtiff's
    // many small reads of a fax's directories and strips cost one read).
    static constexpr uint32_t kWholeFileBytes = 256 * 1024;
    void ReadWholeWhenSmall() { whole_when_small_ = knows_size_ && size_ <= kWholeFileBytes; }

    bool ReadAt(uint32_t offset, void* data, uint32_t length) override {
        if (whole_when_small_) return ReadFromWhole(offset, data, length);
        if (!Covers(offset, length)) {
            uint32_t got = 0;
            if (length > sizeof window_) {
                if (!platform::ReadAt(file_, offset, data, length, &got)) {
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
            if (!platform::ReadAt(file_, offset, window_, want, &got)) {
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

    // The bytes the window holds (a small image's data is read with its
    // header), so that copying them needs no second read.
    HeldBytes Window() const {
        if (whole_loaded_) return HeldBytes{whole_.data(), 0, static_cast<uint32_t>(whole_.size())};
        return HeldBytes{window_, window_start_, window_length_};
    }

private:
    bool ReadFromWhole(uint32_t offset, void* data, uint32_t length) {
        if (!whole_loaded_) {
            whole_.resize(size_);
            uint32_t got = 0;
            if (!platform::ReadAt(file_, 0, whole_.data(), size_, &got)) {
                whole_.clear();
                failed_ = true;
                return false;
            }
            whole_.resize(got);  // shorter now than its size said: reads past got end there
            whole_loaded_ = true;
        }
        const unsigned char* at = Window().At(offset, length);
        if (at == nullptr) return false;  // past the end of the file
        if (length > 0) std::memcpy(data, at, length);
        return true;
    }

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
    bool whole_when_small_ = false;
    bool whole_loaded_ = false;
    std::vector<unsigned char> whole_;
};

}  // namespace pellucid
