// SPDX-License-Identifier: Apache-2.0
// The password of an encrypted document: asked for at the terminal without
// echo, or read from a file or from standard input. It never comes from the
// command line itself, is never printed, and is never written anywhere; the
// buffer that holds it is wiped when it goes.
#pragma once

#include <cstddef>
#include <string>

#include "commands.h"

namespace pellucid_tool {

enum class PasswordSource { kPrompt, kFile, kStdin };

// --encrypt gives AES-256 (the secure mode); RC4 40-bit only when asked for
// by name, for old readers.
enum class Encryption { kNone, kAes256, kRc4_40 };

// What the command line asked for: --encrypt, and where the password is.
struct PasswordRequest {
    Encryption encryption = Encryption::kNone;
    PasswordSource source = PasswordSource::kPrompt;
    bool source_given = false;
    std::string file;  // --password-file
};

// --password-file FILE (from_file) or --password-stdin, the password of an
// existing encrypted file (append, order): only one of them may be given;
// false after a complaint.
bool TakeExistingFilePassword(bool from_file, const std::string& file, bool* given, PasswordRequest* request);

// The value of --encrypt=KIND ("aes-256" or "rc4-40"); false otherwise.
bool ParseEncryptionKind(const std::string& text, Encryption* kind);

// Complains and answers false when the options do not fit together. A
// password source needs --encrypt, or a mode that encrypts (secure).
bool CheckEncryptionOptions(const PasswordRequest& request, bool encrypting_mode);

// A password in a fixed buffer that is never reallocated, so no copy is
// left behind, and that is wiped on Clear and on destruction.
class Password {
public:
    static constexpr size_t kCapacity = 1024;  // up to 1023 bytes

    Password() = default;
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;
    ~Password() { Clear(); }

    const char* c_str() const { return text_; }
    size_t size() const { return size_; }
    bool Append(char c);  // false when full
    void DropLast();
    void Clear();
    bool Equals(const Password& other) const;

private:
    char text_[kCapacity] = {};
    size_t size_ = 0;
};

// Reads the password the request names; for the prompt, asks twice and
// compares. On failure it complains (naming the source, never the
// password) and answers false. document names the output in the prompt.
bool ReadPassword(const PasswordRequest& request, const std::string& document, Password* password);

}  // namespace pellucid_tool
