// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as an image file: the probe of its first pages, and the
// page plan of each that the probe takes (every reader: JPEG, TIFF, PNG,
// Netpbm), with the plan's file ranges checked against the input and its
// re-encoded streams made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/image_file.h"
#include "image_memory_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes bytes(data, size);
    pellucid::SizedSource source = bytes.Sized();
    for (uint32_t page = 0; page < 3; ++page) {
        pellucid::ImageFacts facts;
        const bool writable = pellucid::ProbeImageFile(source, page, &facts);
        if (!writable && facts.refusal.empty()) std::abort();  // every refusal says why
        if (!writable) break;
        pellucid::ImagePage ready;
        std::string refusal;
        if (!pellucid::ReadImagePage(source, page, &ready, &refusal)) {
            if (refusal.empty()) std::abort();
            continue;
        }
        for (const pellucid::StreamPiece& p : ready.image.pieces)
            if (p.from_file && !source.Holds(p.offset, p.length)) std::abort();
        MakeStreams(ready);
        if (page + 1 >= facts.pages) break;
    }
    return 0;
}
