// SPDX-License-Identifier: Apache-2.0
// Positioned reads with 64-bit offsets, for readers that look at a file
// through bounded windows instead of loading it whole. A positioned read
// leaves the file position where it was, so a reader and a writer can
// share one open file.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pellucid::platform {

// Opens an existing file for reading only, without sharing, as OpenForRead.
FileHandle OpenForReadWide(const PellucidWChar* path, OpenError* error = nullptr);

// Reads up to length bytes at offset; *got is less than length only at the
// end of the file. The file position is unchanged.
bool ReadAt(FileHandle h, uint64_t offset, void* data, uint32_t length, uint32_t* got);

}  // namespace pellucid::platform
