// SPDX-License-Identifier: Apache-2.0
// libtiff over our own reads: a TIFF read from a SizedSource, one written
// into memory, quiet handlers, and bounded allocations.
#pragma once

#include <tiffio.h>

#include <vector>

#include "image/sized_source.h"

namespace pellucid {

// Silences libtiff's messages once (they would go to stderr of the host
// program); the first error text of a read is kept for nobody: readers
// describe refusals in their own words.
void QuietTiffMessages();

// A TIFF read through a SizedSource; closed with its owner.
class TiffReader {
public:
    explicit TiffReader(SizedSource* source);
    ~TiffReader();
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;
    TIFF* get() const { return tif_; }

    struct Position {
        SizedSource* source;
        uint64_t offset;
    };

private:
    Position position_;
    TIFF* tif_ = nullptr;
};

struct MemoryTiff {
    std::vector<unsigned char> data;
    uint64_t position = 0;
};
TIFF* OpenTiffInMemory(MemoryTiff* file, const char* mode);

}  // namespace pellucid
