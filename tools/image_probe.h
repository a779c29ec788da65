// SPDX-License-Identifier: Apache-2.0
// What the tool learns from an image file itself: its kind, pixel size and
// resolution, so that the user need not say them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/byte_source.h"
#include "pellucid.h"

namespace pellucid_tool {

struct ProbedImage {
    ImageInfo info{};
    bool has_resolution = false;  // the file states a resolution
    uint64_t data_bytes = 0;      // what the document takes of it: a JPEG whole, a fax TIFF's strip
    int orientation = 1;          // a JPEG's EXIF orientation (1 to 8; 1 when it states none)
};

// One input as the probe found it, kept so that no input is read twice:
// the route choice probes, and the page checks take its answer.
struct InputProbe {
    bool ok = false;        // the probe took it; image holds its facts
    bool had_file = false;  // a regular file was there (it may still have failed to open or read)
    ProbedImage image;
    std::string problem;    // why not, when !ok
    // The whole file, when it was asked for and the probe's one read held
    // all of it, so that its page is written from memory, not read again.
    std::vector<unsigned char> bytes;
};

// The most bytes of small files the probes of one job keep (ProbeInput's
// keep_bytes): beyond this, pages are read again from their files.
inline constexpr uint64_t kMostKeptProbeBytes = 64ull << 20;

// How pages get their resolution: dpi (--dpi) for every image; otherwise
// what the file states, or default_dpi (--default-dpi) for one that states
// none, or 96 with a note.
struct ResolutionChoice {
    int32_t dpi = 0;          // 0: from the files
    int32_t default_dpi = 0;  // 0: kAssumedDpi, with a note
    bool quiet = false;       // no note
};

inline constexpr int32_t kAssumedDpi = 96;

// The pages of a job, checked.
struct ProbedPages {
    std::vector<ImageInfo> pages;
    uint64_t data_bytes = 0;  // the images' bytes together
};

// Fills *image, or answers false with a plain-words reason in *problem.
bool ProbeImage(const std::string& path, ProbedImage* image, std::string* problem);

// The same, with whether a regular file was there; with keep_bytes, a file
// the probe read whole is kept in probe->bytes.
void ProbeInput(const std::string& path, InputProbe* probe, bool keep_bytes = false);

// The same over the bytes of an image already open (what ProbeImage does
// once it has the file), so that any byte source gives the same answer;
// size is the file's (a JPEG's end is read to see that it is whole).
bool ProbeImageSource(pellucid::ByteSource& source, uint32_t size, ProbedImage* image, std::string* problem);

// Every page image checked before anything is written: kind, pixel size
// and resolution. Complains about the first that cannot serve and answers
// false; warns about pages larger than PDF 1.4 readers accept.
bool ProbePages(const std::vector<std::string>& paths, const ResolutionChoice& choice, ProbedPages* probed);
// The same, taking the answer of known[i] for paths[i] where there is one
// instead of reading the file again.
bool ProbePages(const std::vector<std::string>& paths, const ResolutionChoice& choice, ProbedPages* probed,
                const std::vector<InputProbe>& known);

// The most a document can hold: the library's offsets are 32-bit, and the
// cross-reference table prints them as 10 digits, so every byte of the file
// has to lie below 4 GiB.
inline constexpr uint64_t kMostDocumentBytes = 0xFFFFFFFFull;

// A generous bound on what a document of these pages takes besides the
// image bytes, for the check above before anything is written.
uint64_t EstimatedDocumentBytes(uint64_t existing_bytes, const ProbedPages& pages);

// A page's side in PDF 1.4 is at most 14,400 points (200 inches).
bool PageTooLarge(const ImageInfo& info);

}  // namespace pellucid_tool
