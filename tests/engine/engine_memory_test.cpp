// SPDX-License-Identifier: Apache-2.0
// Our engine under memory pressure and with a secret in its care, watched
// through a malloc of this program's own (it takes the place of the C
// library's for every library in the process):
// - every allocation of a whole document, one after the other, is made to
//   fail: each operation answers 0 or failure, never crashes, and once the
//   engine is destroyed every block it took has been freed;
// - no block freed during the secure set-up, and no byte of the heap or of
//   any thread's stack afterwards, holds the password.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <tiffio.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pellucid.h"
#include "vornex.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<long> g_live{0};             // blocks handed out and not yet freed
std::atomic<long> g_countdown{0};        // > 0: the allocation that makes it 0 fails
std::atomic<long> g_allocations{0};      // counted while g_counting
std::atomic<bool> g_counting{false};
std::atomic<const char*> g_watched{nullptr};  // a secret no freed block may hold
std::atomic<long> g_secret_frees{0};

// libtiff 4.5 is not safe when its own allocations fail (it crashes in
// TIFFReadDirectory and TIFFFlush, and leaks in its codec set-up), so an
// allocation made inside libtiff is let through and the failure moves on
// to the next allocation outside it.
bool InsideLibtiff() {
    void* frames[24];
    const int n = backtrace(frames, 24);
    for (int i = 2; i < n; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr && std::strstr(info.dli_fname, "libtiff") != nullptr)
            return true;
    }
    return false;
}
std::atomic<long> g_spared{0};  // failures moved past libtiff
thread_local bool t_in_check = false;

bool Fails() {
    if (!g_counting.load(std::memory_order_relaxed) || t_in_check) return false;
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    long left = g_countdown.load(std::memory_order_relaxed);
    while (left > 0) {
        if (left == 1) {
            t_in_check = true;
            const bool spare = InsideLibtiff();
            t_in_check = false;
            if (spare) {
                g_spared.fetch_add(1);
                return false;
            }
        }
        if (g_countdown.compare_exchange_weak(left, left - 1)) {
            // As the C library's own: the C library relies on it (an
            // allocation inside pthread_attr_setaffinity_np is checked by
            // errno alone).
            if (left == 1) errno = ENOMEM;
            return left == 1;
        }
    }
    return false;
}

// backtrace() allocates once, when first called: before any counting.
const int g_backtrace_ready = [] {
    void* frames[2];
    return backtrace(frames, 2);
}();
void* Counted(void* p) {
    if (p != nullptr) g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void Released(void* p) {
    if (p == nullptr) return;
    if (const char* secret = g_watched.load(std::memory_order_relaxed); secret != nullptr) {
        const size_t size = malloc_usable_size(p);
        if (memmem(p, size, secret, std::strlen(secret)) != nullptr) g_secret_frees.fetch_add(1);
    }
    g_live.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

extern "C" {
void* malloc(size_t size) { return Fails() ? nullptr : Counted(__libc_malloc(size)); }
void* calloc(size_t n, size_t size) { return Fails() ? nullptr : Counted(__libc_calloc(n, size)); }
void* realloc(void* block, size_t size) {
    if (block == nullptr) return malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    if (Fails()) return nullptr;
    Released(block);
    void* moved = __libc_realloc(block, size);
    return Counted(moved);
}
void free(void* block) {
    Released(block);
    __libc_free(block);
}
void* memalign(size_t alignment, size_t size) { return Fails() ? nullptr : Counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    void* p = memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The coded strip of a fax fixture, as the bridge hands it on.
struct FaxStrip {
    std::string bytes;
    uint32_t width = 0, height = 0;
};

FaxStrip ReadStrip(const std::string& path) {
    FaxStrip strip;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return strip;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &strip.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &strip.height);
    const tmsize_t size = TIFFRawStripSize(tif, 0);
    if (size > 0) {
        strip.bytes.resize(static_cast<size_t>(size));
        if (TIFFReadRawStrip(tif, 0, strip.bytes.data(), size) != size) strip.bytes.clear();
    }
    TIFFClose(tif);
    return strip;
}

// The output in memory, with room made before the counting starts.
struct MemoryOutput {
    std::vector<unsigned char> bytes;
    size_t position = 0;
};

MemoryOutput* Output(StreamWriter* w) { return reinterpret_cast<MemoryOutput*>(w->context->file); }

int32_t VORNEX_CALL Write(StreamWriter* w, const void* data, uint32_t length, uint32_t* written) {
    MemoryOutput* out = Output(w);
    *written = 0;
    if (out->position + length > out->bytes.capacity()) return 0;  // never grows: no allocation
    if (out->position + length > out->bytes.size()) out->bytes.resize(out->position + length);
    std::memcpy(out->bytes.data() + out->position, data, length);
    out->position += length;
    *written = length;
    return 0;
}
int32_t VORNEX_CALL Seek(StreamWriter* w, uint32_t position) {
    Output(w)->position = position;
    return 0;
}
int32_t VORNEX_CALL Tell(StreamWriter* w, uint32_t* position) {
    *position = static_cast<uint32_t>(Output(w)->position);
    return 0;
}
int32_t VORNEX_CALL Finish(StreamWriter*) { return 0; }

void* VORNEX_CALL Allocate(void*, size_t size) { return malloc(size); }
void* VORNEX_CALL Reallocate(void*, void* block, size_t size) { return realloc(block, size); }
void VORNEX_CALL Release(void*, void* block) { free(block); }

// The profile reader of PDF/A over a string, allocated through the table.
struct ProfileSource {
    std::string bytes;
};

int32_t VORNEX_CALL ProfileComponents(ProfileReader*, int32_t* count) {
    *count = 3;
    return 0;
}
int32_t VORNEX_CALL ProfileSize(ProfileReader* r, uint32_t* size) {
    *size = r->state->size;
    return 0;
}
int32_t VORNEX_CALL ProfileRead(ProfileReader* r, uint32_t requested, const void** data, uint32_t* given) {
    ProfileReaderState* s = r->state;
    const uint32_t n = requested < s->size - s->position ? requested : s->size - s->position;
    *data = static_cast<const unsigned char*>(s->data) + s->position;
    *given = n;
    s->position += n;
    return 0;
}
int32_t VORNEX_CALL ProfileClose(ProfileReader* r) {
    AllocatorTable* a = r->state->allocator;
    a->release(a->user, r->state);
    a->release(a->user, r);
    return 0;
}

enum class Kind { kCompact, kSecure, kPdfa };
const char kPassword[] = "Zebra-Quartz-7731-open";

struct Inputs {
    std::string jpeg, profile;
    FaxStrip fax;
    std::string bilevel, indexed, mask;  // ready images' Flate streams
    std::string indexed_and_mask;       // the second image's page data
};

// rows of row bytes, each behind PNG filter byte 0 (with_filter), deflated.
std::string Deflated(const std::string& rows, size_t row, bool with_filter) {
    std::string raw;
    for (size_t at = 0; at < rows.size(); at += row) {
        if (with_filter) raw += '\0';
        raw += rows.substr(at, row);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

// A ready image of 64 x 32 pixels: one bit grey (Flate with predictors),
// or a palette of 8 bits with a soft mask.
VornexImageHeader ReadyHeader(const std::string& data, int bits, int32_t color) {
    VornexImageHeader h{};
    h.base = {VORNEX_FORMAT_PDF_IMAGE, 64, 72, 0};
    h.version = VORNEX_IMAGE_HEADER_VERSION;
    h.image.length = static_cast<uint32_t>(data.size());
    h.image.width = 64;
    h.image.height = 32;
    h.image.bits = bits;
    h.image.color = color;
    h.image.filter = VORNEX_FILTER_FLATE;
    h.image.predictor = bits == 1 ? 15 : 0;
    h.image.predictor_colors = 1;
    h.placement = {6400, 3200, 6400, 3200, 0, 0, 90};
    return h;
}

const Inputs& TheInputs() {
    static const Inputs inputs = [] {
        Inputs i;
        i.jpeg = Slurp(std::string(PELLUCID_FIXTURES) + "/rgb.jpg");
        i.fax = ReadStrip(std::string(PELLUCID_FIXTURES) + "/fax-g3-fill.tif");
        i.profile = Slurp("/usr/share/color/icc/ghostscript/srgb.icc");
        std::string bits(8 * 32, '\0'), pixels(64 * 32, '\0');
        for (size_t k = 0; k < bits.size(); ++k) bits[k] = static_cast<char>(k * 37 % 251);
        for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<char>(k % 3);
        i.bilevel = Deflated(bits, 8, true);
        i.indexed = Deflated(pixels, 64, false);
        i.mask = Deflated(std::string(64 * 32, '\x80'), 64, false);
        i.indexed_and_mask = i.indexed + i.mask;
        return i;
    }();
    return inputs;
}

// One whole document: create, start, a JPEG page, a fax page and two
// ready images, end, destroy. Answers whether every operation succeeded; stops at the first
// that does not, as the library does.
bool WriteDocument(Kind kind, MemoryOutput* out) {
    const Inputs& in = TheInputs();
    AllocatorTable allocator{nullptr, Allocate, Reallocate, Release};
    StreamWriterContext context{};
    context.allocator = &allocator;
    context.file = reinterpret_cast<intptr_t>(out);
    std::strcpy(context.document_name, "memory.pdf");
    StreamWriter writer{&context, Write, Write, Seek, Tell, Finish, nullptr, nullptr};

    EngineHandle engine = 0;
    int32_t r = 1;
    if (kind == Kind::kCompact) {
        const HighCompressionSetup setup{&allocator};
        r = ImageScanHighCompressionPDF_Create(&engine, &setup);
    } else if (kind == Kind::kSecure) {
        const SecureSetup setup{&allocator, 0, 4, kPassword, context.document_name};
        r = ImageScanSecurePDF_Create(&engine, &setup);
    } else {
        auto* reader = static_cast<ProfileReader*>(allocator.allocate(nullptr, sizeof(ProfileReader)));
        auto* state = reader == nullptr ? nullptr
                                        : static_cast<ProfileReaderState*>(allocator.allocate(nullptr, sizeof(ProfileReaderState)));
        if (state == nullptr) {
            free(reader);
            return false;
        }
        *state = ProfileReaderState{0, static_cast<uint32_t>(in.profile.size()), in.profile.data(), 3, &allocator};
        *reader = ProfileReader{state, ProfileComponents, ProfileRead, ProfileSize, ProfileClose};
        PdfaSetup setup{};
        setup.allocator = &allocator;
        setup.profile = reader;
        std::strcpy(setup.producer, "test");
        setup.year = 2024;
        setup.month = setup.day = 1;
        setup.reserved_four = 4;
        r = ImageScanPdfa_Create(&engine, &setup);
    }
    bool ok = r == 0 && ImageScanDocumentStart(engine, &writer) == 0;

    auto page = [&](const EngineImageHeader& header, const std::string& bytes, uint32_t height, uint32_t w100,
                    uint32_t h100) {
        if (!ok || ImageScanImageStart(engine, &writer, &header) != 0) return false;
        for (size_t at = 0; at < bytes.size(); at += 1024) {
            const uint32_t n = static_cast<uint32_t>(bytes.size() - at < 1024 ? bytes.size() - at : 1024);
            if (ImageScanImageSet(engine, &writer, bytes.data() + at, n) != 0) return false;
        }
        return ImageScanImageEnd(engine, &writer, height, w100, h100) == 0;
    };
    ok = page({VORNEX_FORMAT_JPEG, 240, 100, 0}, in.jpeg, 320, 240, 320);
    ok = page({VORNEX_FORMAT_FAX, static_cast<int32_t>(in.fax.width), 200, 0}, in.fax.bytes, in.fax.height,
              in.fax.width * 100 / 200, in.fax.height * 100 / 200) &&
         ok;
    // Ready images: bilevel (recoded as Group 4 in the compact kind), and a
    // palette with a soft mask (which PDF/A refuses at the start).
    auto ready = [&](VornexImageHeader header, const std::string& bytes, bool refused) {
        if (!ok) return false;
        const int32_t started = ImageScanImageStart(engine, &writer, &header.base);
        if (refused) return started == VORNEX_E_PDFA_TRANSPARENCY;
        if (started != 0) return false;
        for (size_t at = 0; at < bytes.size(); at += 1024) {
            const uint32_t n = static_cast<uint32_t>(bytes.size() - at < 1024 ? bytes.size() - at : 1024);
            if (ImageScanImageSet(engine, &writer, bytes.data() + at, n) != 0) return false;
        }
        return ImageScanImageEnd(engine, &writer, header.image.height, 88, 44) == 0;
    };
    static const unsigned char kPalette[9] = {0, 0, 0, 255, 0, 0, 0, 0, 255};
    VornexImageHeader indexed = ReadyHeader(in.indexed, 8, VORNEX_COLOR_INDEXED);
    indexed.palette = kPalette;
    indexed.palette_size = sizeof kPalette;
    indexed.soft_mask = ReadyHeader(in.mask, 8, VORNEX_COLOR_GRAY).image;
    ok = ready(ReadyHeader(in.bilevel, 1, VORNEX_COLOR_GRAY), in.bilevel, false) && ok;
    ok = ready(indexed, in.indexed_and_mask, kind == Kind::kPdfa) && ok;
    ok = ok && ImageScanDocumentEnd(engine, &writer) == 0;
    if (engine != 0) ImageScanDestroy(engine);
    return ok;
}

// Runs the document with its nth allocation failing (0: none fails);
// answers whether it succeeded and how many allocations were made.
bool RunWithFailure(Kind kind, long nth, long* allocations, MemoryOutput* out) {
    out->position = 0;
    out->bytes.clear();
    g_allocations = 0;
    g_countdown = nth;
    g_counting = true;
    const bool ok = WriteDocument(kind, out);
    g_counting = false;
    g_countdown = 0;
    *allocations = g_allocations;
    return ok;
}

class EngineMemory : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(TheInputs().jpeg.empty());
        ASSERT_FALSE(TheInputs().fax.bytes.empty());
        ASSERT_FALSE(TheInputs().profile.empty());
        out.bytes.reserve(4 << 20);
    }
    void TearDown() override { unsetenv("VORNEX_THREADS"); }
    void EveryAllocationFails(int threads);
    MemoryOutput out;
};

// Every allocation of a whole document in each kind fails in turn: the
// document then fails (or, where the engine can do without, succeeds), and
// nothing is left allocated. With several threads the order of the
// allocations varies from run to run, so there every failure point is hit
// by chance rather than once each.
void EngineMemory::EveryAllocationFails(int threads) {
    setenv("VORNEX_THREADS", std::to_string(threads).c_str(), 1);
    for (Kind kind : {Kind::kCompact, Kind::kSecure, Kind::kPdfa}) {
        long total = 0;
        // A first run fills what the C library keeps for good (the thread
        // stacks it caches, with their blocks); leaks are counted after it.
        ASSERT_TRUE(RunWithFailure(kind, 0, &total, &out)) << static_cast<int>(kind);
        const long before = g_live;
        ASSERT_TRUE(RunWithFailure(kind, 0, &total, &out)) << static_cast<int>(kind);
        ASSERT_EQ(g_live, before) << "a whole document leaks, kind " << static_cast<int>(kind);
        ASSERT_GT(total, 10);
        long failed = 0;
        g_spared = 0;
        for (long nth = 1; nth <= total; ++nth) {
            long made = 0;
            const long live = g_live;
            if (!RunWithFailure(kind, nth, &made, &out)) ++failed;
            ASSERT_EQ(g_live, live) << "kind " << static_cast<int>(kind) << ": allocation " << nth << " of " << total
                                    << " failed and left blocks behind";
        }
        // Most failures fail the document; the few that do not fall back
        // on a lossless path (a page kept as it came).
        EXPECT_GT(failed, total / 2) << static_cast<int>(kind);
        std::printf("kind %d, %d thread(s): %ld allocations, each failed in turn (%ld moved past libtiff);"
                    " %ld failed the document\n",
                    static_cast<int>(kind), threads, total, g_spared.load(), failed);
    }
}

TEST_F(EngineMemory, EveryAllocationFailureOnOneThreadAnswersFailureAndFreesWhatItTook) { EveryAllocationFails(1); }
TEST_F(EngineMemory, EveryAllocationFailureOnFourThreadsAnswersFailureAndFreesWhatItTook) { EveryAllocationFails(4); }

// Scans the process's writable memory that is not a file's (the heap, the
// anonymous maps and every thread's stack) for the bytes.
int CountInMemory(const char* needle) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int found = 0;
    const size_t length = std::strlen(needle);
    while (std::getline(maps, line)) {
        unsigned long from = 0, to = 0;
        char perms[8] = {};
        unsigned long offset = 0;
        char device[16] = {};
        unsigned long inode = 0;
        char path[512] = {};
        const int fields = std::sscanf(line.c_str(), "%lx-%lx %7s %lx %15s %lu %511s", &from, &to, perms, &offset,
                                       device, &inode, path);
        if (fields < 6 || perms[0] != 'r' || perms[1] != 'w') continue;
        const std::string name = fields == 7 ? path : "";
        if (!name.empty() && name != "[heap]" && name != "[stack]") continue;
        const char* p = reinterpret_cast<const char*>(from);
        const char* end = reinterpret_cast<const char*>(to);
        while (p < end) {
            const void* hit = memmem(p, static_cast<size_t>(end - p), needle, length);
            if (hit == nullptr) break;
            ++found;
            p = static_cast<const char*>(hit) + 1;
        }
    }
    return found;
}

// Our engine's key derivation and our library's bridge keep no copy of the
// password once the keys are made: none in a freed block, none anywhere in
// the heap or on a stack. (The password itself lives in this program's
// read-only data, which the scan leaves out.) The engine's password hashes
// run beside the first pages and wipe their copy when they are done, a few
// milliseconds after the set-up; the bridge's copies go with the set-up.
TEST(EnginePassword, NoCopyOfThePasswordOutlivesTheKeyDerivation) {
    MemoryOutput out;
    out.bytes.reserve(4 << 20);
    g_secret_frees = 0;
    g_watched = kPassword;
    long allocations = 0;
    ASSERT_TRUE(RunWithFailure(Kind::kSecure, 0, &allocations, &out));
    EXPECT_EQ(g_secret_frees, 0) << "blocks holding the password were freed without being wiped";
    EXPECT_EQ(CountInMemory(kPassword), 0);

    // Through the library: set-up, a page and the close.
    g_secret_frees = 0;
    const std::string pdf = std::string(PELLUCID_SCRATCH_ROOT) + "/engine-password.pdf";
    std::system(("mkdir -p '" + std::string(PELLUCID_SCRATCH_ROOT) + "'").c_str());
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    ASSERT_EQ(PellucidSetup(PELLUCID_MODE_SECURE, kPassword), 1);
    // Before any page: a copy kept by the bridge would stay.
    int left = 0;
    for (int tries = 0; tries < 500; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if ((left = CountInMemory(kPassword)) == 0) break;
    }
    EXPECT_EQ(left, 0) << "5 s after the set-up";
    const std::string jpeg = std::string(PELLUCID_FIXTURES) + "/rgb.jpg";
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};
    EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &info), 1);
    EXPECT_EQ(PellucidClose(), 1);
    EXPECT_EQ(CountInMemory(kPassword), 0) << "after the close";
    EXPECT_EQ(g_secret_frees, 0);
    g_watched = nullptr;
    std::remove(pdf.c_str());
}

}  // namespace
