// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a TIFF file: directories, strips, every compression
// and colour model libtiff decodes, through the TIFF page reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/tiff_image.h"
#include "image_memory_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes bytes(data, size);
    pellucid::SizedSource source = bytes.Sized();
    for (uint32_t page = 0; page < 2; ++page) {
        pellucid::ImagePage ready;
        std::string refusal;
        if (!pellucid::ReadTiffPage(source, page, &ready, &refusal) && refusal.empty()) std::abort();
        for (const pellucid::StreamPiece& p : ready.image.pieces)
            if (p.from_file && !source.Holds(p.offset, p.length)) std::abort();
        MakeStreams(ready);
    }
    return 0;
}
