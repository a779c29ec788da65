// SPDX-License-Identifier: Apache-2.0
// An image file as the probe reads it: checked and opened once, its size
// learnt from that check, its bytes read at an offset (pread on POSIX, so
// no seek goes with a read).
#pragma once

#include <cstdint>
#include <string>

namespace pellucid_tool {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Whether path names a readable regular file (false with the reason,
    // worded as CheckInputFile words it), and its size.
    bool Check(const std::string& path, std::string* problem);
    uint64_t size() const { return size_; }

    // Opens the file Check accepted; false with the reason.
    bool Open(std::string* problem);

    // Up to length bytes at offset into data; *got falls short of length
    // only at the end of the file (the size Check saw). false when a read
    // fails.
    bool ReadAt(uint64_t offset, void* data, uint32_t length, uint32_t* got);

private:
    std::string path_;
    uint64_t size_ = 0;
#ifdef _WIN32
    void* file_ = nullptr;  // a stdio FILE
#else
    int fd_ = -1;
#endif
};

}  // namespace pellucid_tool
