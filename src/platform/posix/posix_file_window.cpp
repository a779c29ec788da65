// SPDX-License-Identifier: Apache-2.0
// Positioned reads on POSIX: pread, which never moves the file position.
#include <cerrno>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_window.h"
#include "platform/posix/utf16.h"

namespace pellucid::platform {

// Gives access to parts of an open file without moving its position, either by copying a range out
// or by mapping the whole file. Wide paths are converted to UTF-8 and then opened by OpenForRead,
// so they get the same checks and shared lock. A mapping object holds at most one mapping, which
// lasts until it is released or destroyed.
FileHandle OpenForReadWide(const PellucidWChar* path, OpenError* error) {
    std::string narrow;
    if (!Utf16ToUtf8(path, &narrow)) {
        if (error) *error = OpenError::kBadName;
        return kInvalidFile;
    }
    return OpenForRead(narrow.c_str(), error);
}

bool ReadAt(FileHandle h, uint64_t offset, void* data, uint32_t length, uint32_t* got) {
    // pread takes a signed offset, so larger values are refused before the cast could turn them
    // negative.
    if (!IsOpenFile(h) || offset > static_cast<uint64_t>(INT64_MAX)) return false;
    auto* p = static_cast<unsigned char*>(data);
    uint32_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(static_cast<int>(h), p + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // End of file is a success with a short count: 100 bytes asked at offset 950 of a
        // 1000-byte file give *got = 50. On an error *got is not written.
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    *got = done;
    return true;
}

FileMapping::~FileMapping() { Release(); }

void FileMapping::Release() {
    // munmap needs the length that was mapped, so size_ is cleared only afterwards; the null data_
    // then makes a second Release() harmless.
    if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), static_cast<size_t>(size_));
    data_ = nullptr;
    size_ = 0;
    section_ = 0;  // Win32's mapping object; POSIX has none
}

bool FileMapping::Map(FileHandle h) {
    uint64_t size = 0;
    // A second Map() without Release() is refused, since it would lose the address of the first
    // mapping. mmap itself rejects a length of zero.
    if (data_ != nullptr || !FileSize64(h, &size) || size == 0 || size > SIZE_MAX) return false;
    void* p = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, static_cast<int>(h), 0);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<const unsigned char*>(p);
    size_ = size;
    return true;
}

}  // namespace pellucid::platform
