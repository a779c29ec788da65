// SPDX-License-Identifier: Apache-2.0
// A new document written under a temporary name in its target's folder and
// moved to its name only once it is complete and on disk, so that nothing
// half-written ever stands at the name.
#pragma once

#include <string>

#include "platform/platform.h"

namespace pellucid::platform {

// The temporary names, in the form the backend opens them by.
struct PendingNames {
    std::string target, temporary;                     // narrow (POSIX, and narrow Win32 paths)
    std::basic_string<PellucidWChar> wide_target, wide_temporary;  // wide Win32 paths
    bool wide = false;
    bool replace = false;
};

class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile() { Discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates a fresh temporary file (".pellucid-" and six letters and
    // digits) in the folder of path or wide_path (exactly one is set),
    // opened for writing (shared with nobody but its own second handle and,
    // on Windows, a deleter), after checking the target: an
    // existing file there without replace is kExists, and with replace it
    // must be a regular file this open could replace (kAccess, kSharing,
    // kIsDirectory, kNotRegular otherwise), though it is not touched.
    FileHandle Create(const char* path, const PellucidWChar* wide_path, bool replace, OpenError* error);
    // After the writer has closed the file: puts it on disk, moves it to
    // its name (never over a file that took the name meanwhile, without
    // replace) and flushes the folder. false with *error: kExists (the
    // file is left alone), kOther with *flush true (it could not be put on
    // disk), or another reason from the move; the temporary file stays
    // for Discard.
    bool Publish(OpenError* error, bool* flush);
    // Removes the temporary file, unless it was published.
    void Discard();

    bool Pending() const { return pending_; }
    const PendingNames& names() const { return names_; }

private:
    PendingNames names_;
    FileHandle keeper_ = kInvalidFile;  // a second handle: the flush, and the file kept (and locked) till the move
    bool pending_ = false;
};

// The system's reason for the first write, flush or close of a file that
// failed on this thread since ForgetSystemError ("No space left on
// device"), or empty.
void ForgetSystemError();
std::string NotedSystemError();
// The system's reason for the failure just reported by the last system call.
std::string SystemErrorNow();
// The backends' side: keeps the system's error code of a failure (errno;
// GetLastError() on Windows) unless one is kept already.
void NoteSystemError(int code);

}  // namespace pellucid::platform
