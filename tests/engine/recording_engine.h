// SPDX-License-Identifier: Apache-2.0
// Control of the recording engine: a stand-in libvornex.so for the bridge's
// tests. It logs every call with its arguments, one line each, and answers
// a chosen result at the n-th call of a chosen operation. Tests reach these
// functions with dlsym, as they do not link against the engine themselves.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vornex.h"

extern "C" {
// Forgets the log, the bytes and the planned failure.
typedef void (*RecordingResetFunction)(void);
// The call number `nth` (from 1, counted since the reset) of `operation`
// answers `result` instead of 0.
typedef void (*RecordingFailOnFunction)(const char* operation, int32_t nth, int32_t result);
// The log since the reset: one line per call, "\n" after each.
typedef const char* (*RecordingLogFunction)(void);
// Every byte given to ImageScanImageSet since the reset.
typedef const unsigned char* (*RecordingBytesFunction)(size_t* length);
// The last stream writer, profile reader and allocator table the engine saw.
typedef StreamWriter* (*RecordingWriterFunction)(void);
typedef ProfileReader* (*RecordingProfileReaderFunction)(void);
typedef AllocatorTable* (*RecordingAllocatorFunction)(void);
}
