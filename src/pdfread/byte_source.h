// SPDX-License-Identifier: Apache-2.0
// Where the reader's bytes come from: an open file read through bounded
// windows (never loaded whole), or bytes in memory (a decoded stream, a
// test's input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace pellucid::pdfread {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Up to length bytes at offset into out; fewer only at the end. False
    // when the bytes cannot be read.
    virtual bool Read(uint64_t offset, size_t length, std::string* out) = 0;
    // The byte at offset, or -1 past the end or on a read failure (which
    // Failed() then reports, and after which only bytes already in the
    // window are given). A file that shrinks while it is read fails so.
    int At(uint64_t offset) {
        if (offset >= window_start_ && offset - window_start_ < window_size_)
            return static_cast<unsigned char>(window_data_[offset - window_start_]);
        return Refill(offset);
    }
    bool Failed() const { return failed_; }
    uint64_t WindowEnd() const { return window_start_ + window_size_; }
    // The bytes [start, end) where the window holds them all (a token just
    // read, say); false otherwise.
    bool InWindow(uint64_t start, uint64_t end, std::string_view* bytes) const {
        if (start < window_start_ || end < start || end - window_start_ > window_size_) return false;
        *bytes = std::string_view(window_data_ + (start - window_start_), static_cast<size_t>(end - start));
        return true;
    }
    // Puts [offset, offset + length) in the window (length at most a whole
    // window) unless it is there already: a lookup that knows where its
    // object ends reads that much and no more, or, for an object close
    // after the window, reads on to it (kReadThrough). A failed read fails
    // the source, as in At().
    void Expect(uint64_t offset, size_t length);

protected:
    // A window where a scan jumps to; one that goes on past its window's
    // end (or before its start) gets twice the last, up to kLongestWindow,
    // so that a long table or array costs few reads.
    static constexpr size_t kWindow = 16 * 1024;
    static constexpr size_t kLongestWindow = 256 * 1024;
    // An expected object at most this far past the window is read on to.
    static constexpr size_t kReadThrough = 16 * 1024;
    // A read of the source's own (Read) that failed fails the source too.
    void MarkFailed() { failed_ = true; }
    // Bytes that stay valid as long as the source: the window is then all
    // of them, and nothing is copied.
    void SetWholeWindow(const char* data, size_t size) {
        window_data_ = data;
        window_size_ = size;
        window_start_ = 0;
    }

private:
    int Refill(uint64_t offset);
    // Reads length bytes at start into the window; false (and failed) when
    // they cannot be read or the window would not reach offset.
    bool Load(uint64_t start, size_t length, uint64_t offset);
    uint64_t window_start_ = 0;
    size_t run_ = kWindow;  // the size of the last window a scan ran through
    const char* window_data_ = nullptr;
    size_t window_size_ = 0;
    std::string window_;
    bool failed_ = false;
};

// Bytes the caller keeps alive for the source's lifetime.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) { SetWholeWindow(bytes.data(), bytes.size()); }
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, size_t length, std::string* out) override;

private:
    std::string_view bytes_;
};

// An open file, not owned; read by positioned reads that leave its position
// alone. Reads stay within the size taken when it was attached: a file that
// is shorter by the time it is read (another program cut it) fails the
// read, as an I/O error does.
class FileSource final : public ByteSource {
public:
    // False when the file's size cannot be taken.
    bool Attach(platform::FileHandle file);
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, size_t length, std::string* out) override;

private:
    platform::FileHandle file_ = platform::kInvalidFile;
    uint64_t size_ = 0;
};

}  // namespace pellucid::pdfread
