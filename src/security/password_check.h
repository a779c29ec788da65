// SPDX-License-Identifier: Apache-2.0
// The password check of the standard security handler, revision 2 (40-bit
// RC4): whether a password opens a file as its user or its owner, and the
// file key it gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellucid {

// The Encrypt dictionary's O, U and P and the first /ID element's bytes.
struct Revision2Values {
    unsigned char owner[32] = {};
    unsigned char user[32] = {};
    int32_t permissions = 0;
    std::string first_id;
};

// kUnconfirmed: the password matched, but the key it gave is not the one
// the dictionary confirms (revision 6's /Perms): a damaged dictionary.
enum class PasswordMatch { kUser, kOwner, kWrong, kFailed, kUnconfirmed };

// Checks password (null counts as empty) as the user password, then as the
// owner password. On kUser or kOwner, key holds the MD5 value whose first 5
// bytes are the file key (as ObjectKey keeps it). kFailed: a crypto call
// failed.
PasswordMatch CheckRevision2Password(const char* password, const Revision2Values& values, unsigned char key[16]);

}  // namespace pellucid
