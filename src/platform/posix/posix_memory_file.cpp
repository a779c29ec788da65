// SPDX-License-Identifier: Apache-2.0
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/memory_file.h"
#include "platform/pending_file.h"

namespace pellucid::platform {

// Copies bytes into an anonymous memfd and names it through /proc/self/fd, a name that holds
// within this process until the destructor closes the descriptor.
MemoryFile::~MemoryFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool MemoryFile::Create(const void* data, uint32_t size) {
    const int fd = ::memfd_create("pellucid-page", MFD_CLOEXEC);
    if (fd < 0) {
        NoteSystemError(errno);
        return false;
    }
    // Held before the first write, so that the destructor closes the descriptor even when the copy
    // fails.
    handle_ = fd;
    const auto* p = static_cast<const unsigned char*>(data);
    uint32_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so ENOSPC is noted.
            NoteSystemError(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<uint32_t>(n);
    }
    // Opened by this name, the memory file is opened afresh, as a file is.
    path_ = "/proc/self/fd/" + std::to_string(fd);
    return true;
}

}  // namespace pellucid::platform
