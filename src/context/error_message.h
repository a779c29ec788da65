// SPDX-License-Identifier: Apache-2.0
// The message of the calling thread's last failed call (what
// PellucidLastErrorMessage answers). An exported call begins with
// BeginCall; the code that refuses notes why, with the object number or
// value it knows; the call's end turns a failure into the message: the
// note, or a description of the result code where nothing was noted.
#pragma once

#include <cstdint>

#if defined(__MINGW32__)
#define PELLUCID_MESSAGE_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define PELLUCID_MESSAGE_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace pellucid {

// Forgets the notes of the thread's last call (its message stays).
void BeginCall();
// Notes why the running call fails; the first note of a call is kept.
void NoteFailure(const char* format, ...) PELLUCID_MESSAGE_PRINTF(1, 2);
// Ends an exported call: a result other than 1 and 34 (the success codes
// of every function) sets the message. Answers result.
int32_t EndCall(int32_t result);
// The message; empty before any failure.
const char* LastErrorMessage();
// A short English description of a result code.
const char* ResultText(int32_t code);

}  // namespace pellucid
