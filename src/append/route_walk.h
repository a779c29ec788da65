// SPDX-License-Identifier: Apache-2.0
// The two walks through an existing file, shared by the append open and the
// page order query. The fast route serves files of this library (Catalog 1,
// Pages 2, Info 3 in the last cross-reference section); the firmware route
// reads the numbers from the trailer and the Catalog, through the /Prev
// chain. The append asks for more than the Kids (the update's facts: /Size,
// Info and its texts, whether the file is encrypted); the page order query
// asks for the Kids alone and is refused for nothing else.
#pragma once

#include <cstdint>
#include <vector>

#include "append/append_plan.h"
#include "append/scan_primitives.h"
#include "platform/platform.h"

namespace pellucid {

enum class WalkFor {
    kAppend,    // everything an update needs
    kPageOrder  // the Kids alone
};

enum class FastWalk { kFound, kNotThisLayout, kEncrypted, kReadFailed };

// Reads the file (image is sized to it already) and walks the fast route,
// filling facts. kEncrypted only for an append, whose pages would corrupt
// an encrypted file. kReadFailed: the file could not be read, which says
// nothing about its layout.
FastWalk WalkFastRoute(platform::FileHandle file, std::vector<unsigned char>& image, WalkFor purpose,
                       AppendPlan* facts);

// Reads the file (image is sized to it already) and walks the firmware
// route, filling facts. Answers PELLUCID_APPEND_FIRMWARE, or the code of
// the step that failed.
int32_t WalkFirmwareRoute(platform::FileHandle file, std::vector<unsigned char>& image, WalkFor purpose,
                          AppendPlan* facts);

// The same walks over a buffer: the file's bytes at hand, or the file read
// through windows (the file position is left alone either way). A walk
// through windows answers as the bytes it could read say; the caller asks
// the source whether a read failed.
FastWalk WalkFastRouteIn(const ScanBuffer& bytes, WalkFor purpose, AppendPlan* facts);
int32_t WalkFirmwareRouteIn(const ScanBuffer& bytes, WalkFor purpose, AppendPlan* facts);
int32_t WalkFirmwareRouteIn(const ScanBuffer& bytes, const FileTail& tail, WalkFor purpose, AppendPlan* facts);

}  // namespace pellucid
