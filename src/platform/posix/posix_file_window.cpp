// SPDX-License-Identifier: Apache-2.0
// Positioned reads on POSIX: pread, which never moves the file position.
#include <cerrno>
#include <string>
#include <unistd.h>

#include "platform/file_window.h"
#include "platform/utf16.h"

namespace pellucid::platform {

// Opens a file for shared reading by its UTF-16 path, converted to UTF-8 first, and fills a buffer
// from a given offset, repeating short reads until it is full or the file ends.
FileHandle OpenForReadWide(const PellucidWChar* path, OpenError* error) {
    std::string narrow;
    if (!Utf16ToUtf8(path, &narrow)) {
        if (error) *error = OpenError::kBadName;
        return kInvalidFile;
    }
    return OpenForRead(narrow.c_str(), error);
}

bool ReadAt(FileHandle h, uint64_t offset, void* data, uint32_t length, uint32_t* got) {
    // An offset above INT64_MAX would not fit the signed off_t.
    if (!IsOpenFile(h) || offset > static_cast<uint64_t>(INT64_MAX)) return false;
    auto* p = static_cast<unsigned char*>(data);
    uint32_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(static_cast<int>(h), p + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // *got stays unwritten here, so a caller reads it only after true.
            return false;
        }
        // End of file is success: 100 bytes asked at offset 950 of 1000 give *got 50.
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    *got = done;
    return true;
}

}  // namespace pellucid::platform
