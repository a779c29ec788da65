// SPDX-License-Identifier: Apache-2.0
// The message of the calling thread's last failed call (what
// PellucidLastErrorMessage answers). An exported call begins with
// BeginCall; the code that refuses notes why, with the object number or
// value it knows; the call's end turns a failure into the message: the
// note, or a description of the result code where nothing was noted.
#pragma once

#include <cstdint>
#include <string>

#include "pellucid.h"

#if defined(__MINGW32__)
#define PELLUCID_MESSAGE_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define PELLUCID_MESSAGE_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace pellucid {

// Forgets the notes of the thread's last call (its code and message stay)
// and the system error noted by the platform layer. subject (null for
// none; copied) names the document the call writes: a failure with no note
// but a system error says "subject: the error".
void BeginCall(const char* subject = nullptr);
// The document the running call writes, once an open has learnt its name.
void NameCallSubject(const char* subject);
// The subject of the running call, or "the document" when it has none.
const char* CallSubject();
// Notes why the running call fails; the first note of a call is kept.
void NoteFailure(const char* format, ...) PELLUCID_MESSAGE_PRINTF(1, 2);
// The same with the code of the cause (PELLUCID_E_*), which a function
// that answers only PELLUCID_FAILED leaves for PellucidLastError. The first
// cause of a call is kept, and a note without a code before it keeps its
// text but takes the code.
void NoteCause(int32_t code, const char* format, ...) PELLUCID_MESSAGE_PRINTF(2, 3);
// Puts to in the place of every from in the running call's note (a name
// the caller would not know for the thing it gave).
void RenameInNote(const char* from, const char* to);
// The cause noted so far in the running call, or 0.
int32_t NotedCause();
// A write of the running call failed: notes code with "subject: the
// system's reason (what)", or "subject: what could not be written" where
// the system gave none (an offset beyond 32 bits, say).
void NoteWriteCause(int32_t code, const char* what);

// Names what the notes made while it lives are about ("page 3 (a.png)"):
// each such note begins with it and ": ". Scopes nest; the innermost one
// that is set counts.
class NoteScope {
public:
    explicit NoteScope(const char* format, ...) PELLUCID_MESSAGE_PRINTF(2, 3);
    ~NoteScope();
    NoteScope(const NoteScope&) = delete;
    NoteScope& operator=(const NoteScope&) = delete;

private:
    char saved_[256];
};
// Ends an exported call: a result other than 1 and 34 (the success codes
// of every function) sets the thread's code and message. The code is the
// result, or for PELLUCID_FAILED the cause noted (fallback when none was).
// Answers result.
int32_t EndCall(int32_t result, int32_t fallback = 0);
// The code and the message of the thread's last failed call; 0 and empty
// before any failure.
int32_t LastErrorCode();
const char* LastErrorMessage();
// A UTF-16 path as UTF-8, for messages (an unpaired surrogate is written
// as its three bytes: an ill-formed path fails its open anyway).
std::string WideNameForMessage(const PellucidWChar* path);
// A short English description of a result code ("the call failed" for a
// code pellucid.h does not define).
const char* ResultText(int32_t code);
// The name pellucid.h gives a result code ("PELLUCID_E_NOT_PDF"; 1 is
// "PELLUCID_OK"), or null for a code it does not define.
const char* ResultName(int32_t code);

}  // namespace pellucid
