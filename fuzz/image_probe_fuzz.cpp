// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as an image file for the tool's probe: the tool's own
// entry (a path, its head read in one read), and the same probe over
// memory and over the library's windowed file reads, must give one answer. Whatever
// the probe accepts the library must then write as a page and close with
// success, since the tool hands it exactly what the probe found.
#include <unistd.h>

#include <vector>

#include "image_probe.h"
#include "pellucid.h"
#include "three_sources.h"

namespace {

struct Probe {
    bool ok;
    pellucid_tool::ProbedImage image;
    std::string problem;
};

bool Same(const Probe& a, const Probe& b) {
    const ImageInfo &x = a.image.info, &y = b.image.info;
    return a.ok == b.ok && a.problem == b.problem && a.image.has_resolution == b.image.has_resolution &&
           x.kind == y.kind && x.width == y.width && x.height == y.height && x.x_resolution == y.x_resolution &&
           x.y_resolution == y.y_resolution;
}

// The page as the tool hands it over, after the tool's own checks of the
// pages (ProbePages): a file without a resolution of its own gets the
// tool's assumed one.
void WriteAsTheToolWould(const std::string& image) {
    pellucid_tool::ResolutionChoice choice;
    choice.quiet = true;
    pellucid_tool::ProbedPages pages;
    if (!pellucid_tool::ProbePages({image}, choice, &pages)) return;  // refused, with a reason
    const ImageInfo info = pages.pages.at(0);
    const std::string pdf = pellucid_fuzz::TempPath("probed.pdf");
    const DocumentDate date{2024, 5, 17, 10, 30, 0, 0};
    if (PellucidOpenOverWrite(pdf.c_str(), 1) != PELLUCID_OK) pellucid_fuzz::Disagree("probed: the open failed");
    if (PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &date, PELLUCID_CREATOR_DEFAULT) != PELLUCID_OK)
        pellucid_fuzz::Disagree("probed: the set-up failed");
    const int32_t page = PellucidFileWrite(image.c_str(), &info);
    const int32_t close = PellucidClose();
    ::unlink(pdf.c_str());
    if (page != PELLUCID_OK) pellucid_fuzz::Disagree("the probe accepted an image that the library refuses");
    if (close != PELLUCID_OK) pellucid_fuzz::Disagree("the probe accepted an image whose document does not close");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = pellucid_fuzz::TempPath("probed-image");
    if (!pellucid_fuzz::WriteAll(path, data, size)) return 0;

    Probe by_path{};
    by_path.ok = pellucid_tool::ProbeImage(path, &by_path.image, &by_path.problem);
    pellucid_fuzz::OverThreeSources(
        path, data, size,
        [size](pellucid::ByteSource& source) {
            Probe probe{};
            probe.ok = pellucid_tool::ProbeImageSource(source, static_cast<uint32_t>(size), &probe.image, &probe.problem);
            return probe;
        },
        [&](const Probe& memory, const Probe& file, const Probe& head) {
            if (!Same(memory, file)) pellucid_fuzz::Disagree("image probe: memory and the library's file");
            if (!Same(memory, head)) pellucid_fuzz::Disagree("image probe: memory and the tool's head-buffered file");
            if (!Same(memory, by_path)) pellucid_fuzz::Disagree("image probe: memory and the tool's own probe");
        });
    if (by_path.ok) WriteAsTheToolWould(path);
    ::unlink(path.c_str());
    return 0;
}
