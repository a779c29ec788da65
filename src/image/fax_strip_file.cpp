// SPDX-License-Identifier: Apache-2.0
// The fax TIFF locator over an open platform file. Kept apart from the
// locator itself, which the command-line tool shares without the platform
// layer.
#include "image/fax_strip.h"
#include "image/file_byte_source.h"

namespace pellucid {

bool LocateFaxStrip(platform::FileHandle file, FaxStripInfo* info, FaxImageFacts* facts) {
    // Knowing the size saves a read at the end of the file for every window
    // near it (the directory usually follows the strip). A size that cannot
    // be told (or passes 4 GiB) leaves the windows to find the end.
    uint32_t size = 0;
    const bool sized = platform::FileSize(file, &size);
    FileByteSource source = sized ? FileByteSource(file, size) : FileByteSource(file);
    if (!LocateFaxStrip(source, info, nullptr, facts)) return false;
    if (info->byte_align == 1) {
        switch (ScanFaxEols(source, *info)) {
            case FaxEolAlignment::kOnByteBoundaries: break;
            case FaxEolAlignment::kOffByteBoundaries: info->byte_align = 0; break;
            case FaxEolAlignment::kReadFailed: return false;
        }
    }
    return true;
}

}  // namespace pellucid
