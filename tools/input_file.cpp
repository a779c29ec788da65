// SPDX-License-Identifier: Apache-2.0
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output_file.h"

namespace pellucid_tool {

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool InputFile::Check(const std::string& path, std::string* problem) {
    path_ = path;
    // One stat answers for the usual file; anything else is worded by the
    // tool's common check of an input.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        size_ = static_cast<uint64_t>(st.st_size);
        return true;
    }
    if (!CheckInputFile(path, problem)) return false;
    size_ = FileSizeOf(path);  // it became a regular file in between
    return true;
}

bool InputFile::Open(std::string* problem) {
    // Without blocking and without taking a terminal, should the name have
    // come to mean a FIFO or a device since the check.
    do {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) return true;
    const int error = errno;
    // A file the user may not read says so as the common check says it.
    if (!CheckInputFile(path_, problem)) return false;
    *problem = std::string("cannot be opened: ") + std::strerror(error);
    return false;
}

bool InputFile::ReadAt(uint64_t offset, void* data, uint32_t length, uint32_t* got) {
    auto* p = static_cast<unsigned char*>(data);
    uint32_t total = 0;
    while (total < length && offset + total < size_) {
        const ssize_t n = ::pread(fd_, p + total, length - total, static_cast<off_t>(offset + total));
        if (n < 0) {
            if (errno == EINTR) continue;
            *got = total;
            return false;
        }
        if (n == 0) break;
        total += static_cast<uint32_t>(n);
    }
    *got = total;
    return true;
}

}  // namespace pellucid_tool
