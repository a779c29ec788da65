// SPDX-License-Identifier: Apache-2.0
// The probe's file on Windows: stdio, with 64-bit seeks. The probe reads
// a file's head in one read, so a seek per read costs little here.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input_file.h"
#include "output_file.h"

namespace pellucid_tool {

InputFile::~InputFile() {
    if (file_ != nullptr) std::fclose(static_cast<std::FILE*>(file_));
}

bool InputFile::Check(const std::string& path, std::string* problem) {
    path_ = path;
    if (!CheckInputFile(path, problem)) return false;
    size_ = FileSizeOf(path);
    return true;
}

bool InputFile::Open(std::string* problem) {
    file_ = std::fopen(path_.c_str(), "rb");
    if (file_ != nullptr) return true;
    *problem = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
}

bool InputFile::ReadAt(uint64_t offset, void* data, uint32_t length, uint32_t* got) {
    auto* f = static_cast<std::FILE*>(file_);
    *got = 0;
    if (offset >= size_) return true;
    if (_fseeki64(f, static_cast<long long>(offset), SEEK_SET) != 0) return false;
    const uint64_t left = size_ - offset;
    const size_t want = left < length ? static_cast<size_t>(left) : length;
    const size_t n = std::fread(data, 1, want, f);
    *got = static_cast<uint32_t>(n);
    if (n == want) return true;
    const bool failed = std::ferror(f) != 0;
    std::clearerr(f);
    return !failed;
}

}  // namespace pellucid_tool
