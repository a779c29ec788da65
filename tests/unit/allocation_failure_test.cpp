// SPDX-License-Identifier: Apache-2.0
// Running out of memory at every allocation of every call: each call either
// does what it says or reports failure, and afterwards the document is in
// the state the interface promises. A failed set-up or close has closed and
// released the document, a failed page leaves the others intact, a failed
// append leaves the file byte for byte as it was, and no image or output
// file stays held.
//
// The injector replaces the global operator new and (through the linker's
// --wrap) malloc, calloc and realloc of the library code linked into this
// program. Allocations are counted only inside the library's calls; the
// N-th fails (or, in the persistent variant, every one from the N-th on),
// for N = 1, 2, ... until a run meets no allocation to fail. The engine
// modes count the allocations our conversion engine makes through the
// allocator the library lends it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "pellucid.h"
#include "platform/owned_file.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

// ---- the injector -----------------------------------------------------------

namespace {

// Atomic: the engine's workers allocate on threads of their own, inside
// the library's call.
struct Injector {
    std::atomic<bool> armed{false};  // counting only inside a library call
    bool persistent = false;         // fail every allocation from fail_at on
    long fail_at = 0;                // 0: never
    std::atomic<long> seen{0};
    std::atomic<long> failed{0};

    void Reset(bool every_from_there_on, long n) {
        armed = false;
        persistent = every_from_there_on;
        fail_at = n;
        seen = 0;
        failed = 0;
    }
};
Injector g_injector;

bool FailThisAllocation() {
    Injector& g = g_injector;
    if (!g.armed) return false;
    const long n = ++g.seen;
    const bool fail = g.fail_at != 0 && (g.persistent ? n >= g.fail_at : n == g.fail_at);
    if (fail) ++g.failed;
    return fail;
}

}  // namespace

// Seen from every object of the program (the build hides symbols by
// default), shared libraries linked into it included.
#define PELLUCID_TEST_VISIBLE __attribute__((visibility("default")))
extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
PELLUCID_TEST_VISIBLE void* __wrap_malloc(size_t size) { return FailThisAllocation() ? nullptr : __real_malloc(size); }
PELLUCID_TEST_VISIBLE void* __wrap_calloc(size_t count, size_t size) {
    return FailThisAllocation() ? nullptr : __real_calloc(count, size);
}
PELLUCID_TEST_VISIBLE void* __wrap_realloc(void* block, size_t size) {
    return FailThisAllocation() ? nullptr : __real_realloc(block, size);
}
}

namespace {
void* Allocate(size_t size) { return FailThisAllocation() ? nullptr : __real_malloc(size == 0 ? 1 : size); }
void* AllocateOrThrow(size_t size) {
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// One library call with the injector armed.
template <typename F>
int32_t Call(F&& call) {
    g_injector.armed = true;
    const int32_t result = call();
    g_injector.armed = false;
    return result;
}

// ---- what the runs check ----------------------------------------------------

const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};

// Whether the library holds the file: every open takes it without sharing,
// so an opener of our own is refused while a handle is left behind.
bool Held(const std::string& path) {
    const pellucid::platform::OwnedFile probe(pellucid::platform::OpenForReadWrite(path.c_str()));
    return !probe.IsOpen();
}

// Whether no document is open: a new one opens (and is closed again).
bool Idle() {
    const std::string probe = ScratchPath("idle-probe.pdf");
    if (PellucidOpenOverWrite(probe.c_str(), 1) != 1) {
        PellucidClose();
        return false;
    }
    PellucidClose();
    return true;
}

int PagesOf(const std::string& pdf) {
    const auto info = PdfInfo(pdf);
    const auto it = info.find("Pages");
    return it == info.end() ? -1 : std::stoi(it->second);
}

struct Images {
    std::string jpeg, fax;
    std::string fax_bytes;  // the fax file's bytes, handed over as a page of its own
    ImageInfo jpeg_info{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};
    ImageInfo fax_info{PELLUCID_IMAGE_FAX, 300, 212, 204, 196};  // fax-g3.tif is 300 x 212
};

Images MakeImages() {
    Images images;
    images.jpeg = FixtureCopy("rgb.jpg");
    images.fax = FixtureCopy("fax-g3.tif");
    images.fax_bytes = ReadFile(images.fax);
    return images;
}

// How a run went, for the failure messages.
std::string Describe(long n, bool persistent) {
    return std::string(persistent ? "every allocation from #" : "allocation #") + std::to_string(n) + " failing";
}

// Runs scenario with allocation n failing, for n = 1, 2, ... until a run
// fails none. Answers how many runs injected a failure.
long ForEveryAllocation(bool persistent, const std::function<void(const std::string&)>& scenario) {
    long runs = 0;
    for (long n = 1;; ++n) {
        g_injector.Reset(persistent, n);
        scenario(Describe(n, persistent));
        g_injector.armed = false;
        if (g_injector.failed == 0) break;
        ++runs;
        if (testing::Test::HasFailure()) break;  // the first broken run is enough
    }
    g_injector.Reset(false, 0);
    testing::Test::RecordProperty("allocation_failures_injected", static_cast<int>(runs));
    std::printf("%ld runs, each with an allocation failing\n", runs);
    return runs;
}

// A native document: open, set-up in mode (with password in mode 1), a JPEG
// and a fax page, the fax again from its bytes, close.
void NativeScenario(const Images& images, int32_t mode, const std::string& pdf, const std::string& run) {
    const int32_t opened = Call([&] { return PellucidOpenOverWrite(pdf.c_str(), 1); });
    if (opened != 1) {
        // A failed open leaves at most a document to be closed.
        PellucidClose();
        EXPECT_TRUE(Idle()) << run;
        return;
    }
    const int32_t setup = Call([&] {
        return mode == PELLUCID_MODE_ENCRYPTED ? PellucidSetupId(mode, "secret", nullptr, 1)
                                               : PellucidSetupId(mode, nullptr, &kDate, 1);
    });
    // A set-up that fails in modes 0 and 1 ends the document: the file is
    // let go at once, not at a later close.
    if (setup != 1) {
        EXPECT_FALSE(Held(pdf)) << run << ": a failed set-up closes the document";
    }
    int succeeded = 0;
    std::vector<int32_t> pages;
    pages.push_back(Call([&] { return PellucidFileWrite(images.jpeg.c_str(), &images.jpeg_info); }));
    pages.push_back(Call([&] { return PellucidFileWrite(images.fax.c_str(), &images.fax_info); }));
    pages.push_back(Call([&] {
        return PellucidMemoryWrite(images.fax_bytes.data(), static_cast<uint32_t>(images.fax_bytes.size()),
                                   &images.fax_info);
    }));
    for (int32_t p : pages) succeeded += p == 1;
    EXPECT_FALSE(Held(images.jpeg)) << run;
    EXPECT_FALSE(Held(images.fax)) << run;
    if (setup != 1) {
        EXPECT_EQ(succeeded, 0) << run << ": pages after a failed set-up";
    }
    const int32_t closed = Call([] { return PellucidClose(); });
    EXPECT_FALSE(Held(pdf)) << run << ": the close let go of the file";
    const std::string after_close = ReadFile(pdf);
    // A second close finds nothing open and writes nothing.
    EXPECT_EQ(PellucidClose(), 0) << run;
    EXPECT_TRUE(ReadFile(pdf) == after_close) << run << ": the second close wrote";
    EXPECT_TRUE(Idle()) << run;
    if (closed == 1) {
        EXPECT_EQ(setup, 1) << run;
        std::string report;
        if (mode == PELLUCID_MODE_ENCRYPTED) {
            EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, "secret", &report)) << run << "\n" << report;
        } else {
            EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << run << "\n" << report;
            EXPECT_EQ(PagesOf(pdf), succeeded) << run;
        }
    }
}

// A document of a conversion engine mode (2 to 4): open, set-up (and the
// colour profile in mode 4), a JPEG and a fax page, the fax again from its
// bytes, close.
void EngineScenario(const Images& images, int32_t mode, const std::string& profile, const std::string& pdf,
                    const std::string& run) {
    const int32_t opened = Call([&] { return PellucidOpenOverWrite(pdf.c_str(), 1); });
    if (opened != 1) {
        PellucidClose();
        EXPECT_TRUE(Idle()) << run;
        return;
    }
    int32_t setup = Call([&] { return PellucidSetupId(mode, "secret", nullptr, 1); });
    if (setup == 1 && mode == PELLUCID_MODE_PDFA) {
        const ColorProfileInfo info{2, static_cast<uint32_t>(profile.size()), profile.data()};
        setup = Call([&] { return PellucidSetColorProfile(&info); });
    }
    int succeeded = 0;
    succeeded += Call([&] { return PellucidFileWrite(images.jpeg.c_str(), &images.jpeg_info); }) == 1;
    succeeded += Call([&] { return PellucidFileWrite(images.fax.c_str(), &images.fax_info); }) == 1;
    succeeded += Call([&] {
        return PellucidMemoryWrite(images.fax_bytes.data(), static_cast<uint32_t>(images.fax_bytes.size()),
                                   &images.fax_info);
    }) == 1;
    EXPECT_FALSE(Held(images.jpeg)) << run;
    EXPECT_FALSE(Held(images.fax)) << run;
    if (setup != 1) {
        EXPECT_EQ(succeeded, 0) << run << ": pages after a failed set-up";
    }
    const int32_t closed = Call([] { return PellucidClose(); });
    EXPECT_FALSE(Held(pdf)) << run << ": the close let go of the file";
    EXPECT_EQ(PellucidClose(), 0) << run;
    EXPECT_TRUE(Idle()) << run;
    if (closed == 1) {
        EXPECT_EQ(succeeded, 3) << run << ": an engine that lost a page ends its document with failure";
        std::string report;
        if (mode == PELLUCID_MODE_SECURE) {
            EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, "secret", &report)) << run << "\n" << report;
        } else {
            EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << run << "\n" << report;
            EXPECT_EQ(PagesOf(pdf), 3) << run;
        }
    }
}

// An append to a file of this library (or of the general layout) with a
// JPEG and a fax page, and the fax again from its bytes.
void AppendScenario(const Images& images, const std::string& original, const std::string& pdf,
                    const std::string& run) {
    WriteFile(pdf, original);
    int32_t count = 0;
    const int32_t opened = Call([&] { return PellucidAppendWriteOpen(pdf.c_str(), &count); });
    if (opened != PELLUCID_APPEND_FAST && opened != PELLUCID_APPEND_FIRMWARE) {
        EXPECT_FALSE(Held(pdf)) << run;
        EXPECT_TRUE(ReadFile(pdf) == original) << run << ": a failed open changes nothing";
        EXPECT_TRUE(Idle()) << run;
        return;
    }
    const bool firmware = opened == PELLUCID_APPEND_FIRMWARE;
    auto page = [&](const std::string& path, const ImageInfo& info) {
        return Call([&] {
            return firmware ? PellucidFileAppendWriteForKestrelFirmRoute(path.c_str(), &info)
                            : PellucidFileAppendWrite(path.c_str(), &info);
        });
    };
    int succeeded = 0;
    succeeded += page(images.jpeg, images.jpeg_info) == 1;
    succeeded += page(images.fax, images.fax_info) == 1;
    succeeded += Call([&] {
        const auto size = static_cast<uint32_t>(images.fax_bytes.size());
        return firmware ? PellucidMemoryAppendWriteForKestrelFirmRoute(images.fax_bytes.data(), size, &images.fax_info)
                        : PellucidMemoryAppendWrite(images.fax_bytes.data(), size, &images.fax_info);
    }) == 1;
    EXPECT_FALSE(Held(images.jpeg)) << run;
    EXPECT_FALSE(Held(images.fax)) << run;
    const int32_t closed =
        Call([&] { return firmware ? PellucidAppendCloseForKestrelFirmRoute(-1) : PellucidAppendClose(-1); });
    EXPECT_FALSE(Held(pdf)) << run << ": the close let go of the file";
    EXPECT_EQ(PellucidAppendClose(-1), PELLUCID_E_NOT_OPEN) << run;
    EXPECT_TRUE(Idle()) << run;
    if (closed == PELLUCID_APPEND_FAST) {
        std::string report;
        EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << run << "\n" << report;
        EXPECT_EQ(PagesOf(pdf), count + succeeded) << run;
    } else {
        EXPECT_TRUE(ReadFile(pdf) == original) << run << ": a failed append (" << closed << ") leaves the file as it was";
    }
}

class AllocationFailure : public testing::TestWithParam<bool> {};

}  // namespace

TEST_P(AllocationFailure, PlainDocument) {
    const Images images = MakeImages();
    const std::string pdf = ScratchPath("plain.pdf");
    const long runs = ForEveryAllocation(GetParam(), [&](const std::string& run) {
        NativeScenario(images, PELLUCID_MODE_PLAIN, pdf, run);
    });
    EXPECT_GT(runs, 5);
}

TEST_P(AllocationFailure, EncryptedDocument) {
    const Images images = MakeImages();
    const std::string pdf = ScratchPath("encrypted.pdf");
    const long runs = ForEveryAllocation(GetParam(), [&](const std::string& run) {
        NativeScenario(images, PELLUCID_MODE_ENCRYPTED, pdf, run);
    });
    EXPECT_GT(runs, 5);
}

TEST_P(AllocationFailure, EngineModes) {
    const Images images = MakeImages();
    const std::string profile = ReadFile("/usr/share/color/icc/ghostscript/srgb.icc");
    for (int32_t mode : {PELLUCID_MODE_HIGH_COMPRESSION, PELLUCID_MODE_SECURE, PELLUCID_MODE_PDFA}) {
        const std::string pdf = ScratchPath("engine-" + std::to_string(mode) + ".pdf");
        const long runs = ForEveryAllocation(GetParam(), [&](const std::string& run) {
            EngineScenario(images, mode, profile, pdf, "mode " + std::to_string(mode) + ", " + run);
        });
        EXPECT_GT(runs, 5) << "mode " << mode;
    }
}

TEST_P(AllocationFailure, AppendToAFileOfThisLibrary) {
    const Images images = MakeImages();
    const std::string original = ReadFile(
        WritePlainDocument(ScratchPath("library.pdf"), kDate, {PageFile{images.jpeg, images.jpeg_info}}));
    const std::string pdf = ScratchPath("append.pdf");
    const long runs =
        ForEveryAllocation(GetParam(), [&](const std::string& run) { AppendScenario(images, original, pdf, run); });
    EXPECT_GT(runs, 5);
}

TEST_P(AllocationFailure, AppendOnTheFirmwareRoute) {
    const Images images = MakeImages();
    const std::string original = ReadFile(Fixture("append-qpdf.pdf"));
    const std::string pdf = ScratchPath("firmware.pdf");
    const long runs =
        ForEveryAllocation(GetParam(), [&](const std::string& run) { AppendScenario(images, original, pdf, run); });
    EXPECT_GT(runs, 5);
}

TEST_P(AllocationFailure, PageOrderQuery) {
    const Images images = MakeImages();
    const std::string pdf = WritePlainDocument(ScratchPath("order.pdf"), kDate,
                                               {PageFile{images.jpeg, images.jpeg_info},
                                                PageFile{images.fax, images.fax_info}});
    const std::string original = ReadFile(pdf);
    const std::u16string wide(pdf.begin(), pdf.end());  // the scratch path is ASCII
    const long runs = ForEveryAllocation(GetParam(), [&](const std::string& run) {
        int32_t out[2] = {-1, -1};
        const int32_t r = Call([&] { return PellucidGetPageOrderToBinaryOrder(wide.c_str(), 2, out); });
        if (r == PELLUCID_APPEND_FAST) {
            EXPECT_EQ(out[0], 0) << run;
            EXPECT_EQ(out[1], 1) << run;
        } else {
            EXPECT_EQ(r, PELLUCID_E_NO_MEMORY) << run;
            EXPECT_EQ(out[0], -1) << run;
        }

        EXPECT_FALSE(Held(pdf)) << run;
        EXPECT_TRUE(ReadFile(pdf) == original) << run;
    });
    EXPECT_GT(runs, 0);
}

INSTANTIATE_TEST_SUITE_P(OneOrEvery, AllocationFailure, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "FromThereOn" : "One"; });
