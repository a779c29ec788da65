// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a PNG file: the chunk reader and, for interlaced or
// transparent images, the decode through libpng.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/png_image.h"
#include "image_memory_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes bytes(data, size);
    pellucid::SizedSource source = bytes.Sized();
    pellucid::ImagePage ready;
    std::string refusal;
    if (!pellucid::ReadPngPage(source, &ready, &refusal) && refusal.empty()) std::abort();
    for (const pellucid::StreamPiece& p : ready.image.pieces)
        if (p.from_file && !source.Holds(p.offset, p.length)) std::abort();
    MakeStreams(ready);
    return 0;
}
