// SPDX-License-Identifier: Apache-2.0
// What the Win32 pending file takes from the Win32 files beside the common
// interface.
#pragma once

#include "platform/platform.h"

namespace pellucid::platform {

// A new file, refused when the name exists, as CreateForWrite(path, false)
// makes one, but opened for deletion too and shared for deletion only: it
// can be marked to go with its last handle, and moved while a handle of
// this process keeps it, yet no other program reads or writes it.
FileHandle CreateTemporaryForWrite(const char* path, OpenError* error);
FileHandle CreateTemporaryForWriteWide(const PellucidWChar* path, OpenError* error);

// The reason of a failed open for a GetLastError() code (a DWORD).
OpenError ErrorFromLastError(unsigned long code);

}  // namespace pellucid::platform
