// SPDX-License-Identifier: Apache-2.0
// Copies image bytes into an open stream in bounded chunks (through the
// output's buffer, which they are read into), with optional
// bit reversal and, in an encrypted document, one RC4 key stream per stream
// (or AES-256-CBC under the file key, for appends to AES-256 files).
#pragma once

#include <cstdint>

#include "writer/pdf_output.h"
#include "security/standard_security.h"

namespace pellucid {

// The most read at once: the output's buffer.
inline constexpr uint32_t kStreamCopyChunk = kOutputBuffer;

struct StreamCopy {
    uint32_t start = 0;            // offset in the input file
    uint32_t length = 0;           // bytes to copy
    bool natural_bit_order = true; // false: reverse the bits of every byte
    const ObjectKey* key = nullptr;  // encrypt under this object's key when set
};

// The /Length of a stream of plain bytes as the key stores it: the same
// under RC4 (or no key), the vector and padded blocks under AES-256. False
// when that does not fit in 32 bits.
bool StoredLength(const ObjectKey* key, uint64_t plain, uint32_t* stored);

// True when exactly copy.length bytes were copied (and, under AES-256, the
// vector and padding written with them).
bool CopyStream(PdfOutput& out, platform::FileHandle in, const StreamCopy& copy);

}  // namespace pellucid
