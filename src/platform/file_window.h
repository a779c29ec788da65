// SPDX-License-Identifier: Apache-2.0
// Positioned reads with 64-bit offsets, for readers that look at a file
// through bounded windows instead of loading it whole. A positioned read
// leaves the file position where it was, so a reader and a writer can
// share one open file.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pellucid::platform {

// Opens an existing file for reading only, without sharing, as OpenForRead.
FileHandle OpenForReadWide(const PellucidWChar* path, OpenError* error = nullptr);

// Reads up to length bytes at offset; *got is less than length only at the
// end of the file. The file position is unchanged.
bool ReadAt(FileHandle h, uint64_t offset, void* data, uint32_t length, uint32_t* got);

// A read-only mapping of a whole open file: its bytes without reading them
// (only the pages looked at are brought in). The file must not grow or
// shrink while it is mapped. Unmapped by the destructor.
class FileMapping {
public:
    FileMapping() = default;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping();
    // False (and nothing mapped) for an empty file, a file too large for
    // the address space, or when the system refuses.
    bool Map(FileHandle h);
    // Unmaps now (before the file is written to).
    void Release();
    const unsigned char* data() const { return data_; }
    uint64_t size() const { return size_; }

private:
    const unsigned char* data_ = nullptr;
    uint64_t size_ = 0;
    intptr_t section_ = 0;  // the Win32 mapping object
};

}  // namespace pellucid::platform
