// SPDX-License-Identifier: Apache-2.0
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pending_file.h"
#include "platform/posix/open_errors.h"
#include "platform/utf16.h"

namespace pellucid::platform {
namespace {

// Writes a document under a temporary name in its target's folder and gives it the real name only
// after its bytes are synced. Create checks the target, makes the temporary file and returns the
// handle to write through; Publish syncs and moves it; Discard removes what was not moved. keeper_
// is a second descriptor of that file, and pending_ says whether the temporary name still has to
// be moved or removed. The first system error of a thread stays in noted_error until
// ForgetSystemError, so later calls of a failing save do not hide its cause.
thread_local int noted_error = 0;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "out/a.pdf" gives "out", "/a.pdf" gives "/" rather than an empty string, and a bare "a.pdf"
    // gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    ::close(fd);
    return r == 0;
}

// What a replace of an existing target would meet, without touching it.
OpenError CheckTarget(const std::string& target, bool replace) {
    struct stat st;
    // A missing name is free to take, with or without replace. Another failure of stat is reported
    // as it is.
    if (::stat(target.c_str(), &st) != 0) return errno == ENOENT ? OpenError::kNone : OpenErrorFromErrno(errno);
    if (!replace) return OpenError::kExists;
    if (S_ISDIR(st.st_mode)) return OpenError::kIsDirectory;
    if (!S_ISREG(st.st_mode)) return OpenError::kNotRegular;
    // A rename asks for write permission on the folder, not on the file it replaces, so a
    // read-only target has to be refused here. Mode 0444 has none of the three write bits and
    // gives kAccess; 0644 passes.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return OpenError::kAccess;
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenErrorFromErrno(errno);
    // A shared lock is refused only while someone holds an exclusive one, and LOCK_NB makes that
    // an answer instead of a wait. Any other failure of flock counts as not held. Closing the
    // descriptor drops the probe's own lock.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held ? OpenError::kSharing : OpenError::kNone;
}

}  // namespace

// The first code wins: a later one is dropped until ForgetSystemError sets the thread's slot back
// to 0.
void NoteSystemError(int code) {
    if (noted_error == 0) noted_error = code;
}
void ForgetSystemError() { noted_error = 0; }
std::string NotedSystemError() { return noted_error != 0 ? std::strerror(noted_error) : std::string(); }
std::string SystemErrorNow() { return std::strerror(errno); }

FileHandle PendingFile::Create(const char* path, const PellucidWChar* wide_path, bool replace, OpenError* error) {
    // An earlier unpublished file is removed first, while names_ still holds its temporary name.
    Discard();
    names_ = PendingNames{};
    if (path == nullptr) {
        if (wide_path == nullptr || !Utf16ToUtf8(wide_path, &names_.target)) {
            *error = OpenError::kBadName;
            return kInvalidFile;
        }
    } else {
        names_.target = path;
    }
    names_.replace = replace;
    if (names_.target.empty() || names_.target.back() == '/') {
        *error = names_.target.empty() ? OpenError::kBadName : OpenError::kIsDirectory;
        return kInvalidFile;
    }
    *error = CheckTarget(names_.target, replace);
    if (*error != OpenError::kNone) return kInvalidFile;

    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The temporary file lies in the target's own folder, because rename and link do not work
    // across file systems.
    const std::string folder = FolderOf(names_.target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (!RandomBytes(random, sizeof random)) break;
        std::string name = folder + "/.pellucid-";
        // sizeof counts the closing NUL, so the divisor is 36. A byte of 200 gives 200 % 36 = 20,
        // the letter 'u'.
        for (unsigned char r : random) name.push_back(kLetters[r % (sizeof kLetters - 1)]);
        const FileHandle h = CreateForWrite(name.c_str(), false, error);
        // The name is taken, so another is drawn. After 100 such tries, or when no random bytes
        // come, the loop ends in kOther.
        if (*error == OpenError::kExists) continue;
        if (!IsOpenFile(h)) return h;
        names_.temporary = name;
        // Its lock of another kind than the writer's flock, held from now
        // until the move: a run that clears what killed runs left behind
        // takes neither a file being written nor one between its close and
        // its move for such a one.
        keeper_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (keeper_ >= 0) {
            // The braces zero l_start, l_len and l_pid: a length of 0 covers the file to its end
            // however far it grows, and F_OFD_SETLK demands a zero l_pid. The lock belongs to this
            // open descriptor, so closing another descriptor of the file does not drop it.
            struct flock in_use {};
            in_use.l_type = F_RDLCK;
            in_use.l_whence = SEEK_SET;
            ::fcntl(static_cast<int>(keeper_), F_OFD_SETLK, &in_use);
        }
        // From here on Discard unlinks the temporary name.
        pending_ = true;
        return h;
    }
    *error = OpenError::kOther;
    return kInvalidFile;
}

// Moves the finished file to its target. A failure up to and including the move leaves pending_
// set, so Discard can still remove the temporary file. flush tells a failed sync from a failed
// move.
bool PendingFile::Publish(OpenError* error, bool* flush) {
    *flush = false;
    if (!pending_) {
        *error = OpenError::kOther;
        return false;
    }
    // Stays -1 when Create got no keeper: without a descriptor to sync through, nothing is moved
    // and EBADF is noted.
    int r = -1;
    if (keeper_ >= 0) {
        do {
            r = ::fsync(static_cast<int>(keeper_));
        } while (r != 0 && errno == EINTR);
    }
    if (r != 0) {
        NoteSystemError(keeper_ >= 0 ? errno : EBADF);
        *flush = true;
        *error = OpenError::kOther;
        return false;
    }
    const char* from = names_.temporary.c_str();
    const char* to = names_.target.c_str();
    if (names_.replace) {
        // rename swaps the name in one step: whoever opens the target gets the old file or the
        // whole new one.
        if (::rename(from, to) != 0) {
            NoteSystemError(errno);
            *error = OpenErrorFromErrno(errno);
            return false;
        }
    } else if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
        // A file system without renameat2: a hard link also refuses an
        // existing name.
        if (errno == EEXIST || ::link(from, to) != 0) {
            NoteSystemError(errno);
            *error = OpenErrorFromErrno(errno);
            return false;
        }
        ::unlink(from);
    }
    // The temporary name is gone now. Should the folder sync below fail, Publish returns false
    // with the new file already in place, and Discard has nothing to unlink.
    pending_ = false;
    ::close(static_cast<int>(keeper_));
    keeper_ = kInvalidFile;
    // The move reaches the disk with the folder.
    if (!SyncFolder(FolderOf(names_.target))) {
        NoteSystemError(errno);
        *flush = true;
        *error = OpenError::kOther;
        return false;
    }
    *error = OpenError::kNone;
    return true;
}

void PendingFile::Discard() {
    // The name goes before the keeper is closed, so the file keeps its lock for as long as it can
    // be found in the folder.
    if (pending_) ::unlink(names_.temporary.c_str());
    pending_ = false;
    if (keeper_ >= 0) ::close(static_cast<int>(keeper_));
    keeper_ = kInvalidFile;
}

}  // namespace pellucid::platform
