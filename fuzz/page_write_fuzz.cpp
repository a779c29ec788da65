// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a page, written twice through the C interface: from a
// file of those bytes (PellucidFileWrite) and from the bytes themselves
// (PellucidMemoryWrite), in the plain mode and in the compact engine mode,
// each with a fixed date. Both must answer alike and, when the document is
// complete, give the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/fax_strip.h"
#include "image/jpeg_header.h"
#include "pellucid.h"
#include "support/memory_source.h"
#include "three_sources.h"

namespace {

const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};

struct Outcome {
    int32_t page = 0, close = 0;
    std::string bytes;
};

// One document of the page in mode; from the file at image, or from data.
Outcome Write(int32_t mode, const std::string& pdf, const std::string& image, const uint8_t* data, size_t size,
              const ImageInfo& info) {
    Outcome o;
    ::unlink(pdf.c_str());
    if (PellucidOpenOverWrite(pdf.c_str(), 1) != 1 || PellucidSetupId(mode, nullptr, &kDate, 1) != 1) {
        PellucidClose();
        std::abort();  // nothing about the page can make these fail
    }
    o.page = image.empty() ? PellucidMemoryWrite(data, static_cast<uint32_t>(size), &info)
                           : PellucidFileWrite(image.c_str(), &info);
    o.close = PellucidClose();
    if (o.close == 1) {
        std::FILE* f = std::fopen(pdf.c_str(), "rb");
        if (f == nullptr) std::abort();
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) o.bytes.append(buffer, n);
        std::fclose(f);
    }
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("VORNEX_THREADS", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // The page the bytes state (the caller's ImageInfo must match it).
    pellucid_test::MemorySource source(std::string(reinterpret_cast<const char*>(data), size));
    ImageInfo info{};
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        pellucid::JpegHeader jpeg;
        if (!pellucid::ReadJpegHeader(source, &jpeg)) return 0;
        info = ImageInfo{PELLUCID_IMAGE_JPEG, static_cast<int32_t>(jpeg.width), static_cast<int32_t>(jpeg.height),
                         100, 100};
    } else {
        pellucid::FaxStripInfo strip;
        pellucid::FaxImageFacts facts;
        if (!pellucid::LocateFaxStrip(source, &strip, nullptr, &facts)) return 0;
        info = ImageInfo{PELLUCID_IMAGE_FAX, static_cast<int32_t>(facts.width), static_cast<int32_t>(facts.length),
                         200, 200};
    }
    if (info.width < 1 || info.height < 1 || info.width > 20000 || info.height > 20000) return 0;
    const std::string image = pellucid_fuzz::TempPath("page.bin");
    const std::string pdf = pellucid_fuzz::TempPath("page.pdf");
    if (!pellucid_fuzz::WriteAll(image, data, size)) return 0;
    for (int32_t mode : {PELLUCID_MODE_PLAIN, PELLUCID_MODE_HIGH_COMPRESSION}) {
        const Outcome from_file = Write(mode, pdf, image, data, size, info);
        const Outcome from_bytes = Write(mode, pdf, "", data, size, info);
        if (from_file.page != from_bytes.page || from_file.close != from_bytes.close ||
            from_file.bytes != from_bytes.bytes)
            pellucid_fuzz::Disagree(mode == PELLUCID_MODE_PLAIN ? "a page from its file and from its bytes, plain"
                                                                : "a page from its file and from its bytes, compact");
    }
    ::unlink(image.c_str());
    ::unlink(pdf.c_str());
    return 0;
}
