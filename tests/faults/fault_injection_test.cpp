// SPDX-License-Identifier: Apache-2.0
// Every read, write, seek, size query, close, rename and allocation of each
// path below made to fail in turn (the Nth, for every N until a run no
// longer reaches an Nth), through the C interface: a native create in modes
// 0 and 1, an append on both routes, the page order query and the engine
// modes 2 to 4. For each injected fault:
//   - the calls report failure, or all succeed with the output the fault-free
//     run gives (byte for byte where the output is reproducible, else the
//     same length and a document qpdf accepts);
//   - the file is as the interface documents it (a failed append leaves it
//     byte-identical, the page order query never changes it);
//   - every descriptor is released (none left open, the output not locked)
//     and the library takes a new document afterwards;
//   - the process neither crashes nor (under LeakSanitizer) leaks: each case
//     runs in a child process of its own, whose exit status says so.
// In the compact mode a page whose transcoding fails (the JPEG optimiser or
// the Group 4 recoder out of memory) is kept as it came, lossless either
// way: a success that differs from the fault-free output only by such pages
// is sound, and checked to be exactly that. Allocations libtiff makes itself
// are never made to fail (it crashes or leaks when they do), nor those of a
// thread's set-up; the shim counts them as spared. Every finding fails the
// suite.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "faults/fault_shim.h"
#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

namespace {

using pellucid_faults::Op;
using pellucid_faults::Watched;
using namespace pellucid_test;

constexpr Op kOps[] = {Op::kRead, Op::kWrite, Op::kSeek, Op::kSize, Op::kClose, Op::kRename, Op::kAlloc};
constexpr DocumentDate kDate{2024, 5, 17, 10, 30, 0, 7200};
const char kPassword[] = "fault";
const char kRgbProfile[] = "/usr/share/color/icc/ghostscript/srgb.icc";

// What a child reports about one case: nothing (sound), or findings.
struct Findings {
    std::vector<std::string> real;
    bool kept_as_it_came = false;  // succeeded with the compact mode's fallback for a page
};

struct Scenario;
bool IsEngine(const Scenario& s);

// The files of one run.
struct Files {
    std::string dir, jpeg, fax, output, probe, original;  // original: the file before an append
};

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n;
}

// Whether anyone still holds the lock the library takes on its files.
bool Locked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

std::string ReadBytes(const std::string& path) { return Exists(path) ? ReadFile(path) : std::string(); }

std::string Canonical(const std::string& path) {
    char resolved[4096];
    return ::realpath(path.c_str(), resolved) ? resolved : path;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// One path through the interface. run performs its calls (each watched) and
// answers whether every one succeeded; check judges the outcome against the
// fault-free run's output.
struct Scenario {
    const char* name;
    bool writes;  // the path writes the file (the page order query never does)
    void (*prepare)(Files&);
    bool (*run)(const Files&);
    void (*check)(const Files&, bool all_succeeded, const std::string& baseline, Findings*);
};

void PreparePages(Files& f) {
    f.jpeg = f.dir + "/page.jpg";
    f.fax = f.dir + "/page.tif";
    WriteFile(f.jpeg, ReadFile(std::string(PELLUCID_FIXTURES) + "/gray.jpg"));
    WriteFile(f.fax, ReadFile(std::string(PELLUCID_FIXTURES) + "/fax-g3.tif"));
    f.output = f.dir + "/out.pdf";
    ::unlink(f.output.c_str());
    ::unlink((f.output + ".closed").c_str());
    ::unlink((f.output + ".route").c_str());
}

// The append open answered something other than the route the file takes:
// a failure, or (wrongly) the other route, which is then closed and noted.
bool OtherRoute(const Files& f, int32_t route) {
    if (route == PELLUCID_APPEND_FAST || route == PELLUCID_APPEND_FIRMWARE) {
        WriteFile(f.output + ".route", std::to_string(route));
        route == PELLUCID_APPEND_FAST ? PellucidAppendClose(-1) : PellucidAppendCloseForKestrelFirmRoute(-1);
    }
    return false;
}

void CheckRoute(const Files& f, Findings* out) {
    if (Exists(f.output + ".route"))
        out->real.push_back("the fault made the file open by the other route (" + ReadBytes(f.output + ".route") + ")");
}

const ImageInfo kJpegInfo{PELLUCID_IMAGE_JPEG, 240, 320, 72, 72};
const ImageInfo kFaxInfo{PELLUCID_IMAGE_FAX, 300, 212, 200, 200};

// Opens, sets up, writes a JPEG and a fax page and closes, stopping at the
// first refusal and then closing, as a careful caller does.
bool RunNative(const Files& f, int32_t mode) {
    bool ok = Watched([&] { return PellucidOpen(f.output.c_str()); }) == 1;
    const char* data = (mode == PELLUCID_MODE_ENCRYPTED || mode == PELLUCID_MODE_SECURE) ? kPassword : nullptr;
    ok = ok && Watched([&] { return PellucidSetupId(mode, data, &kDate, PELLUCID_CREATOR_DEFAULT); }) == 1;
    std::string profile;
    ColorProfileInfo info{};
    if (ok && mode == PELLUCID_MODE_PDFA) {
        profile = ReadFile(kRgbProfile);
        info = ColorProfileInfo{2, static_cast<uint32_t>(profile.size()), profile.data()};
        ok = Watched([&] { return PellucidSetColorProfile(&info); }) == 1;
    }
    ok = ok && Watched([&] { return PellucidFileWrite(f.jpeg.c_str(), &kJpegInfo); }) == 1;
    ok = ok && Watched([&] { return PellucidFileWrite(f.fax.c_str(), &kFaxInfo); }) == 1;
    const bool closed = Watched([] { return PellucidClose(); }) == 1;
    if (!ok && closed) WriteFile(f.output + ".closed", "1");
    return ok && closed;
}

void CheckDocument(const Files& f, bool all_succeeded, const std::string& baseline, bool reproducible,
                   const char* password, Findings* out) {
    const std::string now = ReadBytes(f.output);
    if (all_succeeded) {
        if (reproducible ? now != baseline : now.size() != baseline.size())
            out->real.push_back("every call succeeded but the document differs from the fault-free one");
        else if (!reproducible && !(password ? QpdfCheckPassesWithPassword(f.output, password) : QpdfCheckPasses(f.output)))
            out->real.push_back("every call succeeded but qpdf --check refuses the document");
    }
}

// One page of a document as qpdf reads it: the page dictionary, its image
// (dictionary without /Length, and the stream's bytes as stored) and its
// content stream decoded.
struct StoredPage {
    std::string dictionary, image_dictionary, image_bytes, content;
};

// The output of one qpdf call written to a file of its own (warnings on
// standard error stay out of it).
bool QpdfOutput(const std::string& pdf, const std::string& args, const std::string& into, std::string* text) {
    const int status = Run("qpdf " + args + " " + Quote(pdf) + " > " + Quote(into));
    if (status != 0 && status != 3) return false;
    *text = ReadBytes(into);
    return true;
}

std::string WithoutLength(std::string dictionary) {
    const size_t at = dictionary.find(" /Length ");
    if (at == std::string::npos) return dictionary;
    const size_t end = dictionary.find_first_not_of("0123456789", at + 9);
    return dictionary.erase(at, (end == std::string::npos ? dictionary.size() : end) - at);
}

// Every page with its one image and one content stream, in page order;
// false when qpdf cannot tell.
bool StoredPages(const std::string& pdf, std::vector<StoredPage>* pages) {
    const std::string scratch = pdf + ".qpdf";
    std::string listing;
    if (!QpdfOutput(pdf, "--show-pages --with-images", scratch, &listing)) return false;
    struct Numbers {
        unsigned page = 0, image = 0, content = 0;
    };
    std::vector<Numbers> numbers;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned index = 0, number = 0;
        if (std::sscanf(line.c_str(), "page %u: %u 0 R", &index, &number) == 2) numbers.push_back({number, 0, 0});
        else if (numbers.empty()) return false;
        else if (std::sscanf(line.c_str(), "    /Im0: %u 0 R,", &number) == 1) numbers.back().image = number;
        else if (line.rfind("    /", 0) != 0 && std::sscanf(line.c_str(), "    %u 0 R", &number) == 1)
            numbers.back().content = number;
    }
    pages->clear();
    for (const Numbers& n : numbers) {
        StoredPage page;
        const std::string image = std::to_string(n.image), content = std::to_string(n.content);
        if (n.image == 0 || n.content == 0 ||
            !QpdfOutput(pdf, "--show-object=" + std::to_string(n.page), scratch, &page.dictionary) ||
            !QpdfOutput(pdf, "--show-object=" + image, scratch, &page.image_dictionary) ||
            !QpdfOutput(pdf, "--show-object=" + image + " --raw-stream-data", scratch, &page.image_bytes) ||
            !QpdfOutput(pdf, "--show-object=" + content + " --filtered-stream-data", scratch, &page.content))
            return false;
        page.image_dictionary = WithoutLength(page.image_dictionary);
        pages->push_back(page);
    }
    ::unlink(scratch.c_str());
    return !pages->empty();
}

// The coded bytes of a one-strip Group 3 TIFF's page, as the file holds
// them, and whether its lines begin on byte boundaries (fill bits, bit 2
// of its Group 3 options).
std::string FaxStrip(const std::string& tiff, bool* byte_aligned) {
    std::string info;
    if (Run("tiffinfo -s " + Quote(tiff), &info) != 0 || info.find(" 1 Strips:") == std::string::npos) return {};
    const size_t strip = info.find(" 0: ["), options = info.find("Group 3 Options:");
    if (strip == std::string::npos || options == std::string::npos) return {};
    const size_t hex = info.find("= 0x", options);
    size_t at = 0, length = 0;
    if (hex == std::string::npos || std::sscanf(info.c_str() + strip, " 0: [ %zu, %zu]", &at, &length) != 2) return {};
    *byte_aligned = (std::strtoul(info.c_str() + hex + 4, nullptr, 16) & 4) != 0;
    const std::string bytes = ReadBytes(tiff);
    return at + length <= bytes.size() ? bytes.substr(at, length) : std::string();
}

// A recoded fax image's dictionary as it reads with the Group 3 strip kept
// instead; empty when it is not a recoded one.
std::string AsGroup3(const std::string& dictionary, bool byte_aligned) {
    const std::string lead = "/DecodeParms << /Columns ";
    const size_t at = dictionary.find(lead);
    unsigned columns = 0, rows = 0;
    int used = 0;
    if (at == std::string::npos ||
        std::sscanf(dictionary.c_str() + at + lead.size(), "%u /K -1 /Rows %u >>%n", &columns, &rows, &used) != 2 ||
        used == 0)
        return {};
    const std::string group3 = lead + std::to_string(columns) + (byte_aligned ? " /EncodedByteAlign true" : "") + " /K 0 >>";
    return dictionary.substr(0, at) + group3 + dictionary.substr(at + lead.size() + static_cast<size_t>(used));
}

// The compact mode keeps a page whose transcoding fails (the JPEG
// optimiser or the Group 4 recoder running out of memory) as it came: the
// JPEG file's own bytes, or the fax strip as Group 3 (/K 0) with the same
// pixels. A document that differs from the fault-free one is sound only when
// that is the whole difference: qpdf accepts it, it has the same pages,
// page dictionaries and drawing, and every image that differs is exactly
// its page's original. Answers why not, or empty.
std::string NotTheUntranscodedFallback(const Files& f, const std::string& baseline) {
    if (!QpdfCheckPasses(f.output)) return "qpdf --check refuses it";
    const std::string before = f.output + ".fault-free.pdf";
    WriteFile(before, baseline);
    std::vector<StoredPage> now, then;
    if (!StoredPages(f.output, &now) || !StoredPages(before, &then)) return "its pages cannot be read";
    if (now.size() != then.size()) return "it has another number of pages";
    bool byte_aligned = false;
    const std::string jpeg = ReadBytes(f.jpeg), strip = FaxStrip(f.fax, &byte_aligned);
    for (size_t i = 0; i < now.size(); ++i) {
        const StoredPage &a = now[i], &b = then[i];
        const std::string page = "page " + std::to_string(i + 1) + " ";
        if (a.dictionary != b.dictionary || a.content != b.content) return page + "is laid out otherwise";
        if (a.image_bytes == b.image_bytes && a.image_dictionary == b.image_dictionary) continue;
        if (b.image_dictionary.find("/DCTDecode") != std::string::npos) {
            if (a.image_dictionary != b.image_dictionary || a.image_bytes != jpeg)
                return page + "holds a JPEG image that is neither the transcoded one nor the original";
            continue;
        }
        // The fax page: its strip as it came, described as Group 3 the way
        // the TIFF describes it.
        const std::string group3 = AsGroup3(b.image_dictionary, byte_aligned);
        if (strip.empty() || group3.empty()) return page + "cannot be compared with the fax original";
        if (a.image_dictionary != group3 || a.image_bytes != strip)
            return page + "holds a fax image that is neither the recoded one nor the original";
        const Raster drawn = RenderPageAtDpi(Renderer::kPoppler, f.output, static_cast<int>(i + 1), 72),
                     expected = RenderPageAtDpi(Renderer::kPoppler, before, static_cast<int>(i + 1), 72);
        if (drawn.empty() || drawn.width != expected.width || drawn.height != expected.height || drawn.rgb != expected.rgb)
            return page + "does not draw the pixels of the fault-free document";
    }
    ::unlink(before.c_str());
    return {};
}

// After a refused page the close may still complete the document; it must
// then hold the pages that succeeded, and readers must open it.
void CheckNativeAfterFailure(const Files& f, bool all_succeeded, const char* password, Findings* out) {
    if (all_succeeded || ReadBytes(f.output + ".closed") != "1") return;
    const bool readable = password ? QpdfCheckPassesWithPassword(f.output, password) : QpdfCheckPasses(f.output);
    if (!readable) out->real.push_back("the close after a failed page calls a broken document complete");
}

// After a refused page the append close may still write the pages that
// succeeded: readers must then open the file. Any other failure must leave
// the file byte for byte as it was before the open, except a failed close
// after the whole update was written (answered PELLUCID_E_WRITE_TRAILER, as
// documented: a closed file cannot be cut back), which leaves the old file
// followed by a complete update that readers open.
void CheckAppendAfterFailure(const Files& f, bool all_succeeded, Findings* out, const char* password = nullptr) {
    if (all_succeeded) return;
    const std::string now = ReadBytes(f.output);
    const auto readable = [&] {
        return password ? QpdfCheckPassesWithPassword(f.output, password) : QpdfCheckPasses(f.output);
    };
    if (ReadBytes(f.output + ".closed") == "1") {
        if (!readable()) out->real.push_back("the append close after a failed page left a broken file");
        return;
    }
    if (now == f.original) return;
    const bool whole_update =
        now.size() > f.original.size() && now.compare(0, f.original.size(), f.original) == 0 && readable();
    if (!whole_update) out->real.push_back("a failed append left the file changed");
}

// Image files whose pages are re-encoded while written (a soft mask in a
// second pass, Group 4 and Flate from strips and tiles), with the /Length
// of each made stream filled in after its bytes: in the output's buffer, or
// in the file for a stream larger than the buffer (noise, which Flate does
// not shrink).
const char* const kStreamedPages[] = {"rgba-deflate.tif", "bilevel-tiled-g4.tif", "noise.pgm"};

void PrepareStreamedPages(Files& f) {
    PreparePages(f);
    for (const char* name : {"rgba-deflate.tif", "bilevel-tiled-g4.tif"})
        WriteFile(f.dir + "/" + name, ReadFile(std::string(PELLUCID_FIXTURES) + "/images/" + name));
    std::string noise = "P5\n400 400\n255\n";
    uint32_t state = 12345;
    for (int i = 0; i < 400 * 400; ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 24);
    }
    WriteFile(f.dir + "/noise.pgm", noise);
}

bool WriteStreamedPages(const Files& f, int32_t (*write)(const char*, int32_t, const PellucidPageOptions*)) {
    bool ok = true;
    for (const char* name : kStreamedPages) {
        const std::string path = f.dir + "/" + name;
        ok = ok && Watched([&] { return write(path.c_str(), 0, nullptr); }) == 1;
    }
    return ok;
}

// A two-page AES-256 document of the secure mode, made once (by the first,
// fault-free run, which the cases' processes inherit it from).
const std::string& SecureOriginal(const Files& f) {
    static std::string bytes;
    if (bytes.empty()) {
        const std::string pdf = f.dir + "/secure-original.pdf";
        bool ok = PellucidOpenOverWrite(pdf.c_str(), 1) == 1 &&
                  PellucidSetupId(PELLUCID_MODE_SECURE, kPassword, &kDate, 1) == 1 &&
                  PellucidFileWrite(f.jpeg.c_str(), &kJpegInfo) == 1 && PellucidFileWrite(f.fax.c_str(), &kFaxInfo) == 1;
        ok = PellucidClose() == 1 && ok;
        if (ok) bytes = ReadFile(pdf);
    }
    return bytes;
}

// The scenarios proper.
const Scenario kScenarios[] = {
    {"native create, mode 0", true, PreparePages, [](const Files& f) { return RunNative(f, PELLUCID_MODE_PLAIN); },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         CheckDocument(f, ok, base, true, nullptr, out);
         CheckNativeAfterFailure(f, ok, nullptr, out);
     }},
    {"native create, mode 1", true, PreparePages, [](const Files& f) { return RunNative(f, PELLUCID_MODE_ENCRYPTED); },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         CheckDocument(f, ok, base, false, kPassword, out);
         CheckNativeAfterFailure(f, ok, kPassword, out);
     }},
    {"append, fast route", true,
     [](Files& f) {
         PreparePages(f);
         f.original = ReadFile(std::string(PELLUCID_FIXTURES) + "/append-library.pdf");
         WriteFile(f.output, f.original);
     },
     [](const Files& f) {
         int32_t count = 0;
         const int32_t route = Watched([&] { return PellucidAppendWriteOpen(f.output.c_str(), &count); });
         if (route != PELLUCID_APPEND_FAST) return OtherRoute(f, route);
         bool ok = Watched([&] { return PellucidFileAppendWrite(f.jpeg.c_str(), &kJpegInfo); }) == 1;
         ok = ok && Watched([&] { return PellucidFileAppendWrite(f.fax.c_str(), &kFaxInfo); }) == 1;
         // After a refused page nothing is left to append: the close then
         // only releases the file.
         const int32_t close = Watched([] { return PellucidAppendClose(-1); });
         if (!ok && close == 1) WriteFile(f.output + ".closed", "1");
         return ok && close == 1;
     },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         CheckRoute(f, out);
         CheckAppendAfterFailure(f, ok, out);
         CheckDocument(f, ok, base, false, nullptr, out);
     }},
    {"append, firmware route", true,
     [](Files& f) {
         PreparePages(f);
         f.original = ReadFile(std::string(PELLUCID_FIXTURES) + "/append-qpdf.pdf");
         WriteFile(f.output, f.original);
     },
     [](const Files& f) {
         int32_t count = 0;
         const int32_t route = Watched([&] { return PellucidAppendWriteOpen(f.output.c_str(), &count); });
         if (route != PELLUCID_APPEND_FIRMWARE) return OtherRoute(f, route);
         bool ok = Watched([&] { return PellucidFileAppendWriteForKestrelFirmRoute(f.jpeg.c_str(), &kJpegInfo); }) == 1;
         ok = ok && Watched([&] { return PellucidFileAppendWriteForKestrelFirmRoute(f.fax.c_str(), &kFaxInfo); }) == 1;
         const int32_t close = Watched([] { return PellucidAppendCloseForKestrelFirmRoute(0); });
         if (!ok && close == 1) WriteFile(f.output + ".closed", "1");
         return ok && close == 1;
     },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         CheckRoute(f, out);
         CheckAppendAfterFailure(f, ok, out);
         CheckDocument(f, ok, base, false, nullptr, out);
     }},
    {"append with the password, AES-256", true,
     [](Files& f) {
         PreparePages(f);
         f.original = SecureOriginal(f);
         WriteFile(f.output, f.original);
     },
     [](const Files& f) {
         int32_t count = 0;
         const int32_t route =
             Watched([&] { return PellucidAppendWriteOpenWithPassword(f.output.c_str(), kPassword, &count); });
         if (route != PELLUCID_APPEND_FIRMWARE) return OtherRoute(f, route);
         bool ok = Watched([&] { return PellucidFileAppendWriteForKestrelFirmRoute(f.jpeg.c_str(), &kJpegInfo); }) == 1;
         ok = ok && Watched([&] { return PellucidFileAppendWriteForKestrelFirmRoute(f.fax.c_str(), &kFaxInfo); }) == 1;
         const int32_t close = Watched([] { return PellucidAppendCloseForKestrelFirmRoute(1); });
         if (!ok && close == 1) WriteFile(f.output + ".closed", "1");
         return ok && close == 1;
     },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         CheckRoute(f, out);
         CheckAppendAfterFailure(f, ok, out, kPassword);
         CheckDocument(f, ok, base, false, kPassword, out);
     }},
    {"page order query", false,
     [](Files& f) {
         PreparePages(f);
         f.original = ReadFile(std::string(PELLUCID_FIXTURES) + "/append-gs.pdf");
         WriteFile(f.output, f.original);
     },
     [](const Files& f) {
         const std::u16string path = Wide(f.output);
         int32_t out[2] = {-7, -7};
         const int32_t answer = Watched([&] {
             return PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(path.c_str()), 2, out);
         });
         // The answer goes into the file's neighbour for the check to see.
         char line[64];
         std::snprintf(line, sizeof line, "%d %d %d", answer, out[0], out[1]);
         WriteFile(f.output + ".answer", line);
         return answer == 1 || answer == 34;
     },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         if (ReadBytes(f.output) != f.original) out->real.push_back("the page order query changed the file");
         const std::string answer = ReadBytes(f.output + ".answer");
         if (ok && answer != base) out->real.push_back("the page order query succeeded with another answer: " + answer);
         if (!ok && answer.find(" -7 -7") == std::string::npos)
             out->real.push_back("the page order query failed but wrote its output: " + answer);
     }},
    {"engine mode 2", true, PreparePages, [](const Files& f) { return RunNative(f, PELLUCID_MODE_HIGH_COMPRESSION); },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         Findings strict;
         CheckDocument(f, ok, base, false, nullptr, &strict);
         // A success that differs is sound only as the compact mode's
         // documented fallback for a page it could not transcode.
         if (!strict.real.empty()) {
             const std::string why = NotTheUntranscodedFallback(f, base);
             if (!why.empty()) out->real.push_back(strict.real.front() + ", and not only by a page kept as it came: " + why);
             else out->kept_as_it_came = true;
         }
     }},
    {"engine mode 3", true, PreparePages, [](const Files& f) { return RunNative(f, PELLUCID_MODE_SECURE); },
     [](const Files& f, bool ok, const std::string& base, Findings* out) { CheckDocument(f, ok, base, false, kPassword, out); }},
    {"engine mode 4", true, PreparePages, [](const Files& f) { return RunNative(f, PELLUCID_MODE_PDFA); },
     [](const Files& f, bool ok, const std::string& base, Findings* out) { CheckDocument(f, ok, base, false, nullptr, out); }},
    {"streamed image pages, mode 0", true, PrepareStreamedPages,
     [](const Files& f) {
         bool ok = Watched([&] { return PellucidOpen(f.output.c_str()); }) == 1;
         ok = ok && Watched([&] { return PellucidSetupDocument(PELLUCID_MODE_PLAIN, nullptr, &kDate, nullptr); }) == 1;
         ok = ok && WriteStreamedPages(f, PellucidImageFileWrite);
         const bool closed = Watched([] { return PellucidClose(); }) == 1;
         if (!ok && closed) WriteFile(f.output + ".closed", "1");
         return ok && closed;
     },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         CheckDocument(f, ok, base, true, nullptr, out);
         CheckNativeAfterFailure(f, ok, nullptr, out);
     }},
    {"streamed image pages, append", true,
     [](Files& f) {
         PrepareStreamedPages(f);
         f.original = ReadFile(std::string(PELLUCID_FIXTURES) + "/append-library.pdf");
         WriteFile(f.output, f.original);
     },
     [](const Files& f) {
         int32_t count = 0;
         const int32_t route = Watched([&] { return PellucidAppendWriteOpen(f.output.c_str(), &count); });
         if (route != PELLUCID_APPEND_FAST) return OtherRoute(f, route);
         const bool ok = WriteStreamedPages(f, PellucidImageFileAppendWrite);
         const int32_t close = Watched([] { return PellucidAppendClose(-1); });
         if (!ok && close == 1) WriteFile(f.output + ".closed", "1");
         return ok && close == 1;
     },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         CheckRoute(f, out);
         CheckAppendAfterFailure(f, ok, out);
         CheckDocument(f, ok, base, false, nullptr, out);
     }},
    {"streamed image pages, AES-256 append", true,
     [](Files& f) {
         PrepareStreamedPages(f);
         f.original = SecureOriginal(f);
         WriteFile(f.output, f.original);
     },
     [](const Files& f) {
         int32_t count = 0;
         const int32_t route =
             Watched([&] { return PellucidAppendWriteOpenWithPassword(f.output.c_str(), kPassword, &count); });
         if (route != PELLUCID_APPEND_FIRMWARE) return OtherRoute(f, route);
         const bool ok = WriteStreamedPages(f, PellucidImageFileAppendWrite);
         const int32_t close = Watched([] { return PellucidAppendCloseForKestrelFirmRoute(-1); });
         if (!ok && close == 1) WriteFile(f.output + ".closed", "1");
         return ok && close == 1;
     },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         CheckRoute(f, out);
         CheckAppendAfterFailure(f, ok, out, kPassword);
         CheckDocument(f, ok, base, false, kPassword, out);
     }},
};


bool IsEngine(const Scenario& s) { return std::strncmp(s.name, "engine", 6) == 0; }

// What the fault-free run leaves for the checks to compare with.
std::string Baseline(const Scenario& s, const Files& f) {
    if (std::strcmp(s.name, "page order query") == 0) return ReadBytes(f.output + ".answer");
    return ReadBytes(f.output);
}

// After the case: the library must take a new document, and hold no file.
void CheckReleased(const Files& f, int descriptors_before, Findings* out) {
    if (Locked(f.output)) out->real.push_back("the output file is still locked");
    if (Locked(f.jpeg) || Locked(f.fax)) out->real.push_back("an image file is still locked");
    const int32_t open = PellucidOpenOverWrite(f.probe.c_str(), 1);
    if (open != 1) {
        out->real.push_back("a following open is refused: the document was not released");
        // Release whatever is left, so that the message is the only finding.
        PellucidAppendClose(-1);
        PellucidAppendCloseForKestrelFirmRoute(-1);
    }
    PellucidClose();
    if (OpenDescriptors() != descriptors_before) out->real.push_back("a file descriptor was left open");
}

// One case in a child process: the report comes back through a pipe, one
// finding a line, each "F " and its text.
struct CaseResult {
    bool fired = false;
    Findings findings;
};

CaseResult RunCase(const Scenario& s, Files f, Op op, uint64_t n, const std::string& baseline) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        s.prepare(f);
        const int before = OpenDescriptors();
        pellucid_faults::Arm(op, n);
        pellucid_faults::Pause();
        const bool ok = s.run(f);
        const bool fired = pellucid_faults::Fired();
        const std::string fired_on = pellucid_faults::FiredOn();
        pellucid_faults::Disarm();
        Findings found;
        s.check(f, ok, baseline, &found);
        // Bytes that may not have reached the disk: the call that closed the
        // output must say so.
        if (s.writes && ok && op == Op::kClose && !fired_on.empty() && fired_on == Canonical(f.output))
            found.real.push_back("a failed close of the output is reported as success");
        CheckReleased(f, before, &found);
        std::string report = fired ? "fired\n" : "idle\n";
        if (found.kept_as_it_came) report += "kept\n";
        for (const auto& r : found.real) report += "F " + r + "\n";
        if (::write(pipe_fds[1], report.data(), report.size()) < 0) {
        }
        ::close(pipe_fds[1]);
        std::exit(0);  // exit, not _exit: LeakSanitizer checks at exit
    }
    ::close(pipe_fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(got));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);

    CaseResult result;
    size_t at = 0;
    while (at < report.size()) {
        const size_t end = report.find('\n', at);
        const std::string line = report.substr(at, end - at);
        at = end == std::string::npos ? report.size() : end + 1;
        if (line == "fired") result.fired = true;
        else if (line == "kept") result.findings.kept_as_it_came = true;
        else if (line.rfind("F ", 0) == 0) result.findings.real.push_back(line.substr(2));
    }
    const bool crashed = WIFSIGNALED(status) || report.empty();
    const bool exit_failed = WIFEXITED(status) && WEXITSTATUS(status) != 0;
    if (crashed || exit_failed) {
        result.fired = true;  // the child died at or after the fault
        const std::string what = crashed ? "the process crashed" : "the process exited with status " +
                                                                      std::to_string(WEXITSTATUS(status)) +
                                                                      " (a sanitizer finding, such as a leak)";
        result.findings.real.push_back(what);
    }
    return result;
}

class FaultInjection : public testing::TestWithParam<int> {};

TEST_P(FaultInjection, EveryFaultIsReportedAndNothingIsLostOrLeftOpen) {
    const Scenario& s = kScenarios[GetParam()];
    Files f;
    f.dir = ScratchDir();
    f.probe = f.dir + "/probe.pdf";

    // The fault-free run: everything succeeds, and is what the faulty runs
    // are held to.
    // A first run does the library's and the C library's one-time set-up
    // (time zone, user database), which the cases, forked later, inherit.
    s.prepare(f);
    ASSERT_TRUE(s.run(f)) << s.name << ": the fault-free run fails";
    PellucidClose();
    s.prepare(f);
    pellucid_faults::Arm(Op::kRead, 0);
    pellucid_faults::Pause();
    ASSERT_TRUE(s.run(f)) << s.name << ": the fault-free run fails";
    uint64_t total[std::size(kOps)];
    for (size_t i = 0; i < std::size(kOps); ++i) total[i] = pellucid_faults::Count(kOps[i]);
    const uint64_t spared_libtiff = pellucid_faults::SparedInLibtiff(),
                   spared_threads = pellucid_faults::SparedInThreadSetUp();
    pellucid_faults::Disarm();
    const std::string baseline = Baseline(s, f);
    PellucidClose();

    uint64_t injected_all = 0, kept = 0;
    std::string counts;
    for (size_t i = 0; i < std::size(kOps); ++i) {
        const Op op = kOps[i];
        uint64_t injected = 0;
        // Every N the fault-free run reached, and on until a run reaches no
        // Nth operation (a failure path may do more than the sound one).
        for (uint64_t n = 1;; ++n) {
            const CaseResult r = RunCase(s, f, op, n, baseline);
            if (!r.fired) {
                // The engine's allocations vary from run to run (random
                // keys and identifiers); every other path repeats itself.
                if (!IsEngine(s)) {
                    EXPECT_GE(n, total[i] + 1) << s.name << ": " << pellucid_faults::OpName(op) << " " << n
                                           << " was not reached although the fault-free run had " << total[i];
                }
                break;
            }
            ++injected;
            if (r.findings.kept_as_it_came) ++kept;
            for (const auto& real : r.findings.real)
                ADD_FAILURE() << s.name << ", " << pellucid_faults::OpName(op) << " #" << n << " failed: " << real;
        }
        injected_all += injected;
        counts += std::string(" ") + pellucid_faults::OpName(op) + " " + std::to_string(injected) + ";";
    }
    std::printf("%s: %llu faults injected:%s never failed, in the fault-free run: %llu allocations of libtiff's own, "
                "%llu of thread set-up\n",
                s.name, static_cast<unsigned long long>(injected_all), counts.c_str(),
                static_cast<unsigned long long>(spared_libtiff), static_cast<unsigned long long>(spared_threads));
    if (kept > 0)
        std::printf("%s: %llu faults ended in success with a page kept as it came (the same pages, each image the "
                    "transcoded one or the original)\n",
                    s.name, static_cast<unsigned long long>(kept));
}

// The rule above refuses a compact document whose image is neither the
// transcoded one nor the page's original, even when it is sound PDF of the
// same length: a byte of either image changed.
TEST(CompactFallbackRule, RefusesAnImageThatIsNeitherTheTranscodedOneNorTheOriginal) {
    Files f;
    f.dir = ScratchDir();
    PreparePages(f);
    pellucid_faults::Arm(Op::kRead, 0);
    ASSERT_TRUE(RunNative(f, PELLUCID_MODE_HIGH_COMPRESSION));
    pellucid_faults::Disarm();
    const std::string baseline = ReadFile(f.output);
    EXPECT_EQ(NotTheUntranscodedFallback(f, baseline), "") << "the fault-free document itself";
    for (const char* filter : {"/DCTDecode", "/CCITTFaxDecode"}) {
        std::string changed = baseline;
        const size_t dictionary = changed.find(filter);
        ASSERT_NE(dictionary, std::string::npos) << filter;
        const size_t data = changed.find("stream\n", dictionary);
        ASSERT_NE(data, std::string::npos) << filter;
        changed[data + 7 + 40] = static_cast<char>(changed[data + 7 + 40] ^ 0x10);
        WriteFile(f.output, changed);
        const std::string why = NotTheUntranscodedFallback(f, baseline);
        EXPECT_NE(why.find("neither the"), std::string::npos) << filter << ": " << why;
    }
}

std::string ScenarioName(const testing::TestParamInfo<int>& info) {
    std::string name = kScenarios[info.param].name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Paths, FaultInjection, testing::Range(0, static_cast<int>(std::size(kScenarios))),
                         ScenarioName);

}  // namespace
