// SPDX-License-Identifier: Apache-2.0
// POSIX files with the Windows sharing rules: an open for writing takes an
// exclusive non-blocking flock and an open for reading a shared one (readers
// share a file, a writer has it alone), and a file without any write
// permission bit is refused for writing even when running as root. Only
// regular files are taken: a FIFO, device or socket is refused, and the open
// itself never blocks on one.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pending_file.h"
#include "platform/posix/open_errors.h"
#include "platform/platform.h"
#include "platform/utf16.h"

namespace pellucid::platform {
namespace {

FileHandle Fail(OpenError* error, OpenError why, int fd = -1) {
    if (fd >= 0) ::close(fd);
    if (error) *error = why;
    return kInvalidFile;
}

// Common tail of every open: refuse directories, anything else that is not
// a regular file, and (for writing) files without write permission, then
// take the lock: shared for a reader, exclusive for anyone who writes.
void FactsOf(const struct stat& st, FileFacts* facts) {
    facts->size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    facts->device = static_cast<uint64_t>(st.st_dev);
    facts->number = static_cast<uint64_t>(st.st_ino);
    facts->modified_seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    facts->modified_nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    facts->identified = true;
}

FileHandle Finish(int fd, bool for_writing, bool truncate, bool shared, OpenError* error, FileFacts* facts = nullptr) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return Fail(error, OpenError::kOther, fd);
    if (facts != nullptr) FactsOf(st, facts);
    if (S_ISDIR(st.st_mode)) return Fail(error, OpenError::kIsDirectory, fd);
    if (!S_ISREG(st.st_mode)) return Fail(error, OpenError::kNotRegular, fd);
    // Opened without blocking (a FIFO would wait for its other end); a
    // regular file reads and writes the same either way, so the flag stays
    // (clearing it cost two calls an open, one open a page).
    if (for_writing && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return Fail(error, OpenError::kAccess, fd);
    if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
        return Fail(error, errno == EWOULDBLOCK ? OpenError::kSharing : OpenError::kOther, fd);
    // Only now, holding the lock, may a replaced file lose its old bytes.
    if (truncate && ::ftruncate(fd, 0) != 0) return Fail(error, OpenErrorFromErrno(errno), fd);
    if (error) *error = OpenError::kNone;
    return fd;
}

FileHandle OpenPath(const char* path, int flags, bool for_writing, bool truncate, OpenError* error,
                    bool shared = false, FileFacts* facts = nullptr) {
    if (path == nullptr || *path == '\0') return Fail(error, OpenError::kBadName);
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    // A FIFO without a reader refuses a non-blocking open for writing.
    if (fd < 0) return Fail(error, errno == ENXIO ? OpenError::kNotRegular : OpenErrorFromErrno(errno));
    return Finish(fd, for_writing, truncate, shared, error, facts);
}

}  // namespace

bool IsOpenFile(FileHandle h) { return h >= 0; }

FileHandle CreateForWrite(const char* path, bool replace, OpenError* error) {
    // A file this open creates is ours to write, whatever permission bits
    // the umask leaves it; only an existing file is checked for them.
    const int create = O_WRONLY | O_CREAT | O_EXCL;
    if (!replace) return OpenPath(path, create, false, false, error);
    for (;;) {
        OpenError why = OpenError::kNone;
        FileHandle existing = OpenPath(path, O_WRONLY, true, true, &why);
        if (IsOpenFile(existing) || why != OpenError::kNotFound) {
            if (error) *error = why;
            return existing;
        }
        FileHandle created = OpenPath(path, create, false, false, &why);
        // Someone made the file in between: replace it as an existing one.
        if (IsOpenFile(created) || why != OpenError::kExists) {
            if (error) *error = why;
            return created;
        }
    }
}

FileHandle CreateForWriteWide(const PellucidWChar* path, bool replace, OpenError* error) {
    std::string narrow;
    if (!Utf16ToUtf8(path, &narrow)) return Fail(error, OpenError::kBadName);
    return CreateForWrite(narrow.c_str(), replace, error);
}

FileHandle OpenForRead(const char* path, OpenError* error) {
    return OpenPath(path, O_RDONLY, false, false, error, true);
}

FileHandle OpenForReadSized(const char* path, uint64_t* size, OpenError* error) {
    FileFacts facts;
    const FileHandle h = OpenForReadWithFacts(path, &facts, error);
    *size = facts.size;
    return h;
}

FileHandle OpenForReadWithFacts(const char* path, FileFacts* facts, OpenError* error) {
    // The facts come from the stat that checks the file is a regular one.
    *facts = FileFacts{};
    return OpenPath(path, O_RDONLY, false, false, error, true, facts);
}

bool PathFacts(const char* path, FileFacts* facts) {
    *facts = FileFacts{};
    struct stat st;
    if (path == nullptr || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FactsOf(st, facts);
    return true;
}

FileHandle OpenForReadWrite(const char* path, OpenError* error) {
    return OpenPath(path, O_RDWR, true, false, error);
}

FileHandle OpenForReadWriteWide(const PellucidWChar* path, OpenError* error) {
    std::string narrow;
    if (!Utf16ToUtf8(path, &narrow)) return Fail(error, OpenError::kBadName);
    return OpenForReadWrite(narrow.c_str(), error);
}

bool FileSize(FileHandle h, uint32_t* size) {
    struct stat st;
    if (::fstat(static_cast<int>(h), &st) != 0) return false;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > UINT32_MAX) return false;
    *size = static_cast<uint32_t>(st.st_size);
    return true;
}

bool FileSize64(FileHandle h, uint64_t* size) {
    struct stat st;
    if (::fstat(static_cast<int>(h), &st) != 0 || st.st_size < 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool Seek(FileHandle h, uint32_t offset) {
    return ::lseek(static_cast<int>(h), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool Tell(FileHandle h, uint32_t* position) {
    off_t at = ::lseek(static_cast<int>(h), 0, SEEK_CUR);
    if (at < 0 || static_cast<uint64_t>(at) > UINT32_MAX) return false;
    *position = static_cast<uint32_t>(at);
    return true;
}

bool Read(FileHandle h, void* data, uint32_t length, uint32_t* got) {
    auto* p = static_cast<unsigned char*>(data);
    uint32_t total = 0;
    while (total < length) {
        ssize_t n = ::read(static_cast<int>(h), p + total, length - total);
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

bool ReadExact(FileHandle h, void* data, uint32_t length) {
    uint32_t got = 0;
    return Read(h, data, length, &got) && got == length;
}

bool Write(FileHandle h, const void* data, uint32_t length, uint32_t* written) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint32_t total = 0;
    while (total < length) {
        ssize_t n = ::write(static_cast<int>(h), p + total, length - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            NoteSystemError(errno);
            break;
        }
        if (n == 0) break;
        total += static_cast<uint32_t>(n);
    }
    *written = total;
    return total == length;
}

bool Truncate(FileHandle h, uint32_t length) {
    uint32_t size = 0;
    if (!FileSize(h, &size) || size < length) return false;
    int r;
    do {
        r = ::ftruncate(static_cast<int>(h), static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
    if (r != 0) NoteSystemError(errno);
    return r == 0 && Seek(h, length);
}

bool FlushToDisk(FileHandle h) {
    if (!IsOpenFile(h)) return false;
    int r;
    do {
        r = ::fsync(static_cast<int>(h));
    } while (r != 0 && errno == EINTR);
    if (r != 0) NoteSystemError(errno);
    return r == 0;
}

bool Close(FileHandle h) {
    // Closing drops the flock. Linux releases the descriptor even when
    // close fails (EINTR included), so it is never retried.
    if (!IsOpenFile(h) || ::close(static_cast<int>(h)) == 0) return true;
    NoteSystemError(errno);
    return false;
}

}  // namespace pellucid::platform
