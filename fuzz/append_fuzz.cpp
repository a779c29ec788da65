// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as an existing PDF: the append open (and, when it opens,
// one appended page and the close at a position taken from the input) and
// the page order query, through the C interface and a temporary file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pellucid.h"

namespace {

std::string TempPath(const char* what) {
    return "/tmp/pellucid-fuzz-" + std::to_string(::getpid()) + "-" + what;
}

bool WriteAll(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// A minimal JPEG-looking page of 16 x 16 pixels: SOI, a frame header, a scan
// header with a few bytes of coded data, EOI (the library writes no page of
// a JPEG without scan data).
const std::string& PageImage() {
    static const std::string path = [] {
        const std::string p = TempPath("page.jpg");
        const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01,
                                0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xDA, 0x00, 0x0C, 0x03,
                                0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0x12, 0x34, 0x56, 0x78,
                                0xFF, 0xD9};
        WriteAll(p, jpeg, sizeof jpeg);
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string pdf = TempPath("input.pdf");
    if (!WriteAll(pdf, data, size)) return 0;
    const uint8_t selector = size > 0 ? data[size - 1] : 0;

    std::u16string wide;
    for (char c : pdf) wide += static_cast<char16_t>(c);
    // The query writes count entries on success: the output is sized from
    // the count it is handed, never a fixed array.
    std::vector<int32_t> out(selector % 16 + 1);
    PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(wide.c_str()), selector % 16, out.data());

    int32_t count = 0;
    const int32_t route = PellucidAppendWriteOpen(pdf.c_str(), &count);
    if (route == PELLUCID_APPEND_FAST || route == PELLUCID_APPEND_FIRMWARE) {
        const bool fast = route == PELLUCID_APPEND_FAST;
        const ImageInfo info{PELLUCID_IMAGE_JPEG, 16, 16, 72, 72};
        if (selector & 0x10)
            fast ? PellucidFileAppendWrite(PageImage().c_str(), &info)
                 : PellucidFileAppendWriteForKestrelFirmRoute(PageImage().c_str(), &info);
        const int32_t position = static_cast<int32_t>(selector % 5) - 1;
        fast ? PellucidAppendClose(position) : PellucidAppendCloseForKestrelFirmRoute(position);
        // The updated file must read again.
        out.assign(static_cast<size_t>(count) + 1, 0);
        PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(wide.c_str()), count + 1, out.data());
    }
    ::unlink(pdf.c_str());
    return 0;
}
