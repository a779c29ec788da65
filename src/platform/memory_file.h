// SPDX-License-Identifier: Apache-2.0
// An image file's bytes held in memory, given a name the image readers
// open as they open any file: an anonymous memory file on Linux, a
// temporary file (removed again) elsewhere.
#pragma once

#include <cstdint>
#include <string>

namespace pellucid::platform {

class MemoryFile {
public:
    MemoryFile() = default;
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Copies size bytes of data into the file; false when it cannot be
    // made or written (the system's reason is noted: pending_file.h).
    bool Create(const void* data, uint32_t size);
    // The name it opens by, while this lives.
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
    intptr_t handle_ = -1;
    [[maybe_unused]] bool remove_ = false;  // a temporary file (Windows) is ours to remove
};

}  // namespace pellucid::platform
