// SPDX-License-Identifier: Apache-2.0
// The owner of an open file: closes it in its destructor, so that no path
// out of a function can leave a file open or close it twice. Move-only;
// get() lends the handle to the writers and readers, which never close it.
#pragma once

#include "platform/platform.h"

namespace pellucid::platform {

class OwnedFile {
public:
    OwnedFile() = default;
    explicit OwnedFile(FileHandle h) : h_(h) {}
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    OwnedFile(OwnedFile&& other) noexcept : h_(other.Release()) {}
    OwnedFile& operator=(OwnedFile&& other) noexcept {
        if (this != &other) {
            Reset();
            h_ = other.Release();
        }
        return *this;
    }
    ~OwnedFile() { Reset(); }

    FileHandle get() const { return h_; }
    bool IsOpen() const { return IsOpenFile(h_); }
    // Gives the handle up without closing it; the caller owns it then.
    FileHandle Release() {
        const FileHandle h = h_;
        h_ = kInvalidFile;
        return h;
    }
    // Closes the file when one is held.
    void Reset() {
        if (IsOpenFile(h_)) Close(h_);
        h_ = kInvalidFile;
    }
    // The same, answering whether the system closed the file without error
    // (true when none was held): what a writer must check, since bytes it
    // wrote may be lost in a failed close.
    bool CloseChecked() {
        const bool closed = !IsOpenFile(h_) || Close(h_);
        h_ = kInvalidFile;
        return closed;
    }

private:
    FileHandle h_ = kInvalidFile;
};

}  // namespace pellucid::platform
