// SPDX-License-Identifier: Apache-2.0
// What the reader knew where it refused a file, beside the ReadError: a
// sentence naming the cause and the object number, offset or values where
// it has them ("cross-reference stream 40: /W [9 9 9] is not supported").
// The refusing code records it for the calling thread; the innermost
// refusal is the one kept, since the callers above it only pass it on.
#pragma once

#include <cinttypes>

#include "pdfread/read_error.h"

// Checked as the C99 printf family that formats them (on mingw-w64 its own).
#if defined(__MINGW32__)
#define PELLUCID_READ_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define PELLUCID_READ_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace pellucid::pdfread {

struct ReadDetail {
    ReadError error = ReadError::kNone;
    char text[256] = {};
};

// Records the detail of e (printf-style) unless one is recorded already,
// and answers e, so that a refusal reads: return Refuse(kBadXref, "...").
ReadError Refuse(ReadError e, const char* format, ...) PELLUCID_READ_PRINTF(2, 3);

// Forgets the detail: called before a file is read.
void ClearReadDetail();

// The detail of the last refusal since ClearReadDetail(), if it was of
// error; else null.
const char* ReadDetailFor(ReadError error);

}  // namespace pellucid::pdfread
