// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a fax TIFF for the strip locator, over memory, the
// library's windowed file reads and the tool's head-buffered reads: the
// answer, the strip found and the reason for a refusal must agree.
#include <unistd.h>

#include "image/fax_strip.h"
#include "three_sources.h"

namespace {

struct Scan {
    bool ok;
    pellucid::FaxStripInfo info;
    pellucid::FaxRefusal why;
};

bool Same(const Scan& a, const Scan& b) {
    if (a.ok != b.ok || a.why.reason != b.why.reason || a.why.tag != b.why.tag || a.why.type != b.why.type ||
        a.why.count != b.why.count || a.why.value != b.why.value || a.why.missing_tags != b.why.missing_tags)
        return false;
    // What the locator found is only to be used when it accepts the file.
    return !a.ok || (a.info.strip_offset == b.info.strip_offset && a.info.strip_length == b.info.strip_length &&
                     a.info.natural_bit_order == b.info.natural_bit_order && a.info.byte_align == b.info.byte_align);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = pellucid_fuzz::TempPath("strip.tif");
    if (!pellucid_fuzz::WriteAll(path, data, size)) return 0;
    pellucid_fuzz::OverThreeSources(
        path, data, size,
        [](pellucid::ByteSource& source) {
            Scan scan{};
            scan.ok = pellucid::LocateFaxStrip(source, &scan.info, &scan.why);
            return scan;
        },
        [](const Scan& memory, const Scan& file, const Scan& head) {
            if (!Same(memory, file)) pellucid_fuzz::Disagree("fax strip: memory and the library's file");
            if (!Same(memory, head)) pellucid_fuzz::Disagree("fax strip: memory and the tool's head-buffered file");
        });
    ::unlink(path.c_str());
    return 0;
}
