// SPDX-License-Identifier: Apache-2.0
// The engine bridge of modes 2, 3 and 4 against the recording engine, which
// LD_LIBRARY_PATH puts in place of ours: what reaches the engine, in which
// order, and what every failure does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/fax_tiff_bytes.h"
#include "engine/recording_engine.h"
#include "pellucid.h"
#include "support/test_files.h"
#include "vornex.h"

using namespace pellucid_test;

namespace {

template <typename F>
F Find(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// The recording engine's controls; null when our own engine was loaded.
struct Recording {
    RecordingResetFunction reset = Find<RecordingResetFunction>("RecordingReset");
    RecordingFailOnFunction fail_on = Find<RecordingFailOnFunction>("RecordingFailOn");
    RecordingLogFunction log = Find<RecordingLogFunction>("RecordingLog");
    RecordingBytesFunction bytes = Find<RecordingBytesFunction>("RecordingBytes");
    RecordingWriterFunction writer = Find<RecordingWriterFunction>("RecordingWriter");
    RecordingProfileReaderFunction reader = Find<RecordingProfileReaderFunction>("RecordingProfileReader");
    RecordingAllocatorFunction allocator = Find<RecordingAllocatorFunction>("RecordingAllocator");
};

class EngineBridge : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(rec.reset, nullptr) << "the recording engine is not loaded; run with "
                                         "LD_LIBRARY_PATH=<build>/tests/engine/recording";
        PellucidClose();
        rec.reset();
    }
    void TearDown() override { PellucidClose(); }

    std::string Log() const { return rec.log(); }
    std::string Bytes() const {
        size_t n = 0;
        const unsigned char* p = rec.bytes(&n);
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    // Opens a fresh document and sets it up.
    std::string Open(int32_t mode, const char* data = nullptr) {
        const std::string pdf = ScratchPath("out.pdf");
        EXPECT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
        EXPECT_EQ(PellucidSetup(mode, data), 1);
        return pdf;
    }
    std::string File(const std::string& name, const std::string& bytes) {
        const std::string path = ScratchPath(name);
        WriteFile(path, bytes);
        return path;
    }

    Recording rec;
};

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

// Pattern's bytes as the scan data of a JPEG whose frame states the page's
// pixel size, n bytes in all (at least 36): the library refuses a file of
// some bytes that is no JPEG of the page's size with scan data, and copies
// the rest as it is.
std::string JpegPattern(size_t n, int width, int height) {
    const std::string tiny = TinyJpeg(width, height, 3);
    const std::string head = tiny.substr(0, tiny.find("\xFF\xDA") + 2 + 12);  // through the scan header
    return head + Pattern(n - head.size() - 2) + "\xFF\xD9";  // whole: it ends with its end-of-image marker
}

std::string Reversed(std::string s) {
    for (char& c : s) {
        unsigned v = static_cast<unsigned char>(c), r = 0;
        for (int b = 0; b < 8; ++b)
            if (v & (1u << b)) r |= 0x80u >> b;
        c = static_cast<char>(r);
    }
    return s;
}

const char kDropped[] = "ImageScanDestroy\nScanStreamWriterClose\n";

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST_F(EngineBridge, TheRecordingEngineStandsInThroughTheLoaderSearchPath) {
    // libpellucid asks for libvornex.so through RUNPATH, so LD_LIBRARY_PATH
    // wins and our engine's symbols are those of the recording one.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(rec.log), &info), 0);
    EXPECT_NE(std::string(info.dli_fname).find("recording"), std::string::npos) << info.dli_fname;
}

TEST_F(EngineBridge, LibpellucidNeedsTheEngineThroughRunpathNotRpath) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&PellucidOpen), &info), 0);
    std::string out;
    ASSERT_EQ(pellucid_test::Run("readelf -d " + Quote(info.dli_fname), &out), 0) << out;
    EXPECT_NE(out.find("Shared library: [libvornex.so.0]"), std::string::npos) << out;
    EXPECT_NE(out.find("(RUNPATH)"), std::string::npos) << out;
    EXPECT_EQ(out.find("(RPATH)"), std::string::npos) << out;
}

TEST_F(EngineBridge, JpegIsFedInChunksOf1024AndEndsWithThePageSizeQuotients) {
    const std::string jpeg = File("page.jpg", JpegPattern(2500, 2480, 3508));
    Open(PELLUCID_MODE_HIGH_COMPRESSION);
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 2480, 3508, 300, 300};
    EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &info), 1);
    EXPECT_EQ(PellucidClose(), 1);
    EXPECT_EQ(Log(),
              "ImageScanHighCompressionPDF_Create\n"
              "ImageScanDocumentStart engine=1\n"
              "ImageScanImageStart 0 2480 300 0\n"
              "ImageScanImageSet 1024\n"
              "ImageScanImageSet 1024\n"
              "ImageScanImageSet 452\n"
              "ImageScanImageEnd 3508 826 1169\n"
              "ImageScanDocumentEnd\n"
              "ImageScanDestroy\n"
              "ScanStreamWriterClose\n");
    EXPECT_EQ(Bytes(), JpegPattern(2500, 2480, 3508));
    // The engine wrote nothing, and neither did the library.
    EXPECT_EQ(ReadFile(ScratchPath("out.pdf")), "");
}

// The bridge reads the file in large blocks but the engine still gets the
// file in 1,024-byte chunks, across block boundaries, with the last chunk
// short; a reversed fax strip is reversed across them too.
TEST_F(EngineBridge, LargeImagesStillReachTheEngineIn1024ByteChunks) {
    struct Case {
        const char* name;
        size_t bytes;
        bool fax;
    };
    const Case cases[] = {
        {"JPEG of exactly one block", 65536, false},
        {"JPEG of two blocks and a bit", 2 * 65536 + 700, false},
        {"JPEG of 300 KB", 300000, false},
        {"reversed fax strip of 200 KB", 200000, true},
    };
    for (const Case& c : cases) {
        rec.reset();
        const std::string data = c.fax ? Pattern(c.bytes) : JpegPattern(c.bytes, 1728, 40);
        const std::string path = c.fax ? File("big.tif", FaxTiffBytes({1728, 40, 2, 4, data, 200}))
                                       : File("big.jpg", data);
        Open(PELLUCID_MODE_HIGH_COMPRESSION);
        const ImageInfo info{c.fax ? PELLUCID_IMAGE_FAX : PELLUCID_IMAGE_JPEG, 1728, 40, 200, 200};
        EXPECT_EQ(PellucidFileWrite(path.c_str(), &info), 1) << c.name;
        EXPECT_EQ(PellucidClose(), 1) << c.name;
        EXPECT_EQ(Bytes(), c.fax ? Reversed(data) : data) << c.name;
        std::string sets;
        for (size_t left = c.bytes; left > 0; left -= left < 1024 ? left : 1024)
            sets += "ImageScanImageSet " + std::to_string(left < 1024 ? left : 1024) + "\n";
        const std::string start = std::string("ImageScanImageStart ") + (c.fax ? "2 1728 200 1\n" : "0 1728 200 0\n");
        EXPECT_NE(Log().find(start + sets + "ImageScanImageEnd 40 864 20\n"), std::string::npos) << c.name;
    }
}

// A page handed over as bytes reaches the engine exactly as its file does:
// the same calls, chunks and bytes, and the same refusals (the engine kept
// running, or dropped).
TEST_F(EngineBridge, PagesHandedAsBytesReachTheEngineAsTheirFilesDo) {
    std::string short_tiff = FaxTiffBytes({64, 16, 1, 4, Pattern(600), 200});
    short_tiff.resize(short_tiff.size() - 100);
    struct Case {
        const char* name;
        std::string bytes;
        ImageInfo info;
        int32_t written;  // what both answer
    };
    const ImageInfo jpeg{PELLUCID_IMAGE_JPEG, 1728, 40, 200, 200};
    const ImageInfo fax{PELLUCID_IMAGE_FAX, 1728, 40, 200, 200};
    const Case cases[] = {
        {"small JPEG", JpegPattern(2500, 1728, 40), jpeg, 1},
        {"JPEG of 300 KB", JpegPattern(300000, 1728, 40), jpeg, 1},
        {"empty JPEG", "", jpeg, 1},
        {"JPEG of another size", JpegPattern(2500, 1000, 40), jpeg, 0},
        {"no JPEG", Pattern(2500), jpeg, 0},
        {"reversed fax strip", FaxTiffBytes({1728, 40, 2, 4, Pattern(1500), 200}), fax, 1},
        {"reversed fax strip of 300 KB", FaxTiffBytes({1728, 40, 2, 4, Pattern(300000), 200}), fax, 1},
        {"fax of another size", FaxTiffBytes({1000, 40, 1, 4, Pattern(1500), 200}), fax, 0},
        {"strip past the end", short_tiff, ImageInfo{PELLUCID_IMAGE_FAX, 64, 16, 200, 200}, 0},
    };
    for (const Case& c : cases) {
        std::string logs[2], bytes[2];
        int32_t results[2];
        for (int as_bytes = 0; as_bytes < 2; ++as_bytes) {
            rec.reset();
            const std::string path = File("page.bin", c.bytes);
            Open(PELLUCID_MODE_HIGH_COMPRESSION);
            results[as_bytes] = as_bytes ? PellucidMemoryWrite(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()),
                                                               &c.info)
                                         : PellucidFileWrite(path.c_str(), &c.info);
            PellucidClose();
            logs[as_bytes] = Log();
            bytes[as_bytes] = Bytes();
        }
        EXPECT_EQ(results[0], c.written) << c.name;
        EXPECT_EQ(results[1], c.written) << c.name;
        EXPECT_EQ(logs[1], logs[0]) << c.name;
        EXPECT_EQ(bytes[1], bytes[0]) << c.name;
    }
    // Null bytes are refused before the engine sees them, unless there are
    // none to give.
    rec.reset();
    Open(PELLUCID_MODE_HIGH_COMPRESSION);
    EXPECT_EQ(PellucidMemoryWrite(nullptr, 10, &jpeg), 0);
    EXPECT_EQ(Log().find("ImageScanImageStart"), std::string::npos);
    EXPECT_EQ(PellucidMemoryWrite(nullptr, 0, &jpeg), 1);
    EXPECT_EQ(PellucidClose(), 1);
}

TEST_F(EngineBridge, QuotientsAreUnsignedDivisionsThatDropTheRemainder) {
    const std::string jpeg = File("page.jpg", JpegPattern(40, 1001, 999));
    Open(PELLUCID_MODE_HIGH_COMPRESSION);
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 1001, 999, 200, 300};
    EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &info), 1);
    EXPECT_NE(Log().find("ImageScanImageEnd 999 500 333\n"), std::string::npos) << Log();
}

// The fourth field says whether the lines start on bytes: T4Options 0, and
// no EOL code of the strip starting inside a byte.
TEST_F(EngineBridge, FaxStripsAreReversedByFillOrderAndFlaggedByT4Options) {
    struct Case {
        const char* name;
        int fill_order;
        int t4_options;
        bool reversed;
        int fourth_field;
        std::string strip;
    };
    // Pattern's bytes hold runs of 11 zero bits and more (EOL codes) that
    // start inside a byte; 0x55 repeated holds no EOL code at all.
    const Case cases[] = {
        {"fill order 2", 2, 4, true, 1, Pattern(1500)},
        {"fill order 1", 1, 4, false, 1, Pattern(1500)},
        {"no fill order", 0, 4, false, 1, Pattern(1500)},
        {"T4Options 0, no EOL code", 1, 0, false, 0, std::string(1500, '\x55')},
        {"T4Options 0, EOL codes inside bytes", 1, 0, false, 1, Pattern(1500)},
        {"no T4Options", 1, -1, false, 1, Pattern(1500)},
    };
    for (const Case& c : cases) {
        rec.reset();
        const std::string& strip = c.strip;
        const std::string tiff = File("fax.tif", FaxTiffBytes({1728, 40, c.fill_order, c.t4_options, strip, 200}));
        Open(PELLUCID_MODE_HIGH_COMPRESSION);
        const ImageInfo info{PELLUCID_IMAGE_FAX, 1728, 40, 200, 200};
        EXPECT_EQ(PellucidFileWrite(tiff.c_str(), &info), 1) << c.name;
        EXPECT_EQ(PellucidClose(), 1) << c.name;
        EXPECT_EQ(Bytes(), c.reversed ? Reversed(strip) : strip) << c.name;
        const std::string start = "ImageScanImageStart 2 1728 200 " + std::to_string(c.fourth_field) + "\n";
        EXPECT_NE(Log().find(start + "ImageScanImageSet 1024\nImageScanImageSet 476\nImageScanImageEnd 40 864 20\n"),
                  std::string::npos)
            << c.name << "\n" << Log();
    }
}

// A strip that runs past the end of its file is refused by the locator
// before anything reaches the engine, rather than sent cut short as if it
// were whole.
TEST_F(EngineBridge, AFileShorterThanItsStripIsRefusedBeforeTheEngineSeesIt) {
    std::string tiff = FaxTiffBytes({64, 16, 1, 4, Pattern(600), 200});
    tiff.resize(tiff.size() - 100);
    const std::string path = File("short.tif", tiff);
    Open(PELLUCID_MODE_HIGH_COMPRESSION);
    const ImageInfo info{PELLUCID_IMAGE_FAX, 64, 16, 200, 200};
    EXPECT_EQ(PellucidFileWrite(path.c_str(), &info), 0);
    EXPECT_EQ(Bytes(), "");
}

TEST_F(EngineBridge, SecureSetupCarriesThePasswordAndTheDocumentName) {
    const std::string pdf = Open(PELLUCID_MODE_SECURE, "s3cret");
    EXPECT_EQ(Log(), "ImageScanSecurePDF_Create 0 4 password=s3cret name=" + pdf + "\nImageScanDocumentStart engine=1\n");
}

TEST_F(EngineBridge, TheStreamWriterWritesSeeksAndTellsOnTheOutputFile) {
    const std::string pdf = Open(PELLUCID_MODE_HIGH_COMPRESSION);
    StreamWriter* w = rec.writer();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->context->allocator, rec.allocator());
    EXPECT_STREQ(w->context->document_name, pdf.c_str());
    EXPECT_EQ(w->write_again, w->write);
    EXPECT_EQ(w->finish(w), 0);

    uint32_t written = 99, at = 99;
    EXPECT_EQ(w->write(w, "hello", 5, &written), 0);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(w->tell(w, &at), 0);
    EXPECT_EQ(at, 5u);
    EXPECT_EQ(w->seek(w, 1), 0);
    EXPECT_EQ(w->write_again(w, "J", 1, &written), 0);
    EXPECT_EQ(w->tell(w, &at), 0);
    EXPECT_EQ(at, 2u);
    // The allocator table hands out the runtime's heap.
    AllocatorTable* a = rec.allocator();
    void* block = a->allocate(a->user, 16);
    ASSERT_NE(block, nullptr);
    block = a->reallocate(a->user, block, 64);
    ASSERT_NE(block, nullptr);
    a->release(a->user, block);

    EXPECT_EQ(PellucidClose(), 1);
    EXPECT_EQ(ReadFile(pdf), "hJllo");
}

TEST_F(EngineBridge, ALongDocumentNameIsCutTo259Bytes) {
    namespace fs = std::filesystem;
    const std::string dir = ScratchPath(std::string(200, 'd'));
    fs::create_directories(dir);
    const std::string pdf = dir + "/" + std::string(120, 'n') + ".pdf";
    ASSERT_GT(pdf.size(), 259u);
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    ASSERT_EQ(PellucidSetup(PELLUCID_MODE_SECURE, "pw"), 1);
    const StreamWriterContext* context = rec.writer()->context;
    EXPECT_EQ(std::string(context->document_name), pdf.substr(0, 259));
    EXPECT_NE(Log().find("name=" + pdf.substr(0, 259) + "\n"), std::string::npos);
}

TEST_F(EngineBridge, ColorProfileOutsideMode4AnswersZeroAndMakesNothing) {
    const unsigned char profile[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const ColorProfileInfo info{2, sizeof profile, profile};
    Open(PELLUCID_MODE_HIGH_COMPRESSION);
    rec.reset();
    EXPECT_EQ(PellucidSetColorProfile(&info), 0);
    EXPECT_EQ(Log(), "");
    PellucidClose();
    rec.reset();
    Open(PELLUCID_MODE_PLAIN);
    EXPECT_EQ(PellucidSetColorProfile(&info), 0);
    EXPECT_EQ(Log(), "");
}

TEST_F(EngineBridge, PdfaSetupAndTheProfileReader) {
    struct Case {
        int32_t color_kind;
        int32_t components;
    };
    const unsigned char profile[300] = {7, 8, 9};
    for (const Case c : {Case{2, 3}, Case{0, 1}, Case{1, 1}, Case{3, 1}}) {
        rec.reset();
        Open(PELLUCID_MODE_PDFA);
        EXPECT_EQ(Log(), "") << "mode 4 makes no engine at its set-up";
        const ColorProfileInfo info{c.color_kind, sizeof profile, profile};
        ASSERT_EQ(PellucidSetColorProfile(&info), 1);
        const std::string log = Log();
        EXPECT_EQ(log.rfind("ImageScanPdfa_Create producer=Veduruz Irirov date=", 0), 0u) << log;
        EXPECT_NE(log.find(" last=4\nImageScanDocumentStart engine=1\n"), std::string::npos) << log;

        ProfileReader* r = rec.reader();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->state->allocator, rec.allocator());
        int32_t components = 0;
        uint32_t size = 0;
        EXPECT_EQ(r->components(r, &components), 0);
        EXPECT_EQ(components, c.components) << c.color_kind;
        EXPECT_EQ(r->size(r, &size), 0);
        EXPECT_EQ(size, sizeof profile);
        EXPECT_EQ(r->components(nullptr, &components), 3);
        EXPECT_EQ(r->size(nullptr, &size), 3);

        const void* data = nullptr;
        uint32_t given = 0;
        EXPECT_EQ(r->read(r, 100, &data, &given), 0);
        EXPECT_EQ(given, 100u);
        EXPECT_EQ(data, profile);  // read in place, not copied
        EXPECT_EQ(r->read(r, 1000, &data, &given), 0);
        EXPECT_EQ(given, 200u);
        EXPECT_EQ(data, profile + 100);
        EXPECT_EQ(r->read(r, 1000, &data, &given), 0);
        EXPECT_EQ(given, 0u);
        PellucidClose();  // the recording engine closes the reader
    }
}

TEST_F(EngineBridge, ReadingTheWholeProfileAtOnceGivesItAllThenNothing) {
    const unsigned char profile[40] = {1};
    Open(PELLUCID_MODE_PDFA);
    const ColorProfileInfo info{2, sizeof profile, profile};
    ASSERT_EQ(PellucidSetColorProfile(&info), 1);
    ProfileReader* r = rec.reader();
    const void* data = nullptr;
    uint32_t given = 0;
    EXPECT_EQ(r->read(r, 4096, &data, &given), 0);
    EXPECT_EQ(given, 40u);
    EXPECT_EQ(r->read(r, 4096, &data, &given), 0);
    EXPECT_EQ(given, 0u);
}

TEST_F(EngineBridge, ASecondColorProfileIsRefused) {
    const unsigned char profile[40] = {1};
    Open(PELLUCID_MODE_PDFA);
    const ColorProfileInfo info{2, sizeof profile, profile};
    ASSERT_EQ(PellucidSetColorProfile(&info), 1);
    rec.reset();
    EXPECT_EQ(PellucidSetColorProfile(&info), 0);
    EXPECT_EQ(Log(), "");
}

TEST_F(EngineBridge, APageBeforeTheProfileInMode4AnswersZero) {
    const std::string jpeg = File("page.jpg", JpegPattern(100, 10, 10));
    Open(PELLUCID_MODE_PDFA);
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 10, 10, 100, 100};
    EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &info), 0);
    EXPECT_EQ(PellucidClose(), 0);
    // No engine was ever made; the writer is still closed.
    EXPECT_EQ(Log(), "ScanStreamWriterClose\n");
}

TEST_F(EngineBridge, UnknownKindsAndZeroResolutionsNeverReachTheEngine) {
    const std::string jpeg = File("page.jpg", JpegPattern(100, 10, 10));
    Open(PELLUCID_MODE_HIGH_COMPRESSION);
    rec.reset();
    for (const ImageInfo info : {ImageInfo{3, 10, 10, 100, 100}, ImageInfo{0, 10, 10, 100, 100},
                                 ImageInfo{1, 10, 10, 0, 100}, ImageInfo{1, 10, 10, 100, 0}})
        EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &info), 0) << info.kind << " " << info.x_resolution;
    EXPECT_EQ(Log(), "");
    // The engine keeps running: a good page still goes through.
    const ImageInfo good{1, 10, 10, 100, 100};
    EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &good), 1);
    EXPECT_EQ(PellucidClose(), 1);
}

// A JPEG that is not the page stated (another frame size, no scan data) or
// a fax TIFF of another pixel size is refused as on the native path, before
// the engine sees it, and the engine keeps running.
TEST_F(EngineBridge, AnImageOfAnotherSizeOrWithoutScanDataNeverReachesTheEngine) {
    const std::string sound = JpegPattern(100, 10, 10);
    const size_t scan = sound.find("\xFF\xDA");
    const std::string refused[] = {
        File("wide.jpg", JpegPattern(100, 11, 10)),
        File("high.jpg", JpegPattern(100, 10, 11)),
        File("no-scan.jpg", sound.substr(0, scan) + "\xFF\xD9"),
        File("empty-scan.jpg", sound.substr(0, scan + 2 + 12) + "\xFF\xD9"),
    };
    const std::string fax = File("page.tif", FaxTiffBytes({1728, 40, 2, 4, Pattern(500), 200}));
    Open(PELLUCID_MODE_HIGH_COMPRESSION);
    rec.reset();
    const ImageInfo jpeg_info{PELLUCID_IMAGE_JPEG, 10, 10, 100, 100};
    for (const std::string& path : refused) EXPECT_EQ(PellucidFileWrite(path.c_str(), &jpeg_info), 0) << path;
    for (const ImageInfo info : {ImageInfo{PELLUCID_IMAGE_FAX, 1727, 40, 200, 200},
                                 ImageInfo{PELLUCID_IMAGE_FAX, 1728, 41, 200, 200}})
        EXPECT_EQ(PellucidFileWrite(fax.c_str(), &info), 0) << info.width << " x " << info.height;
    EXPECT_EQ(Log(), "");
    const std::string good = File("good.jpg", sound);
    EXPECT_EQ(PellucidFileWrite(good.c_str(), &jpeg_info), 1);
    const ImageInfo fax_info{PELLUCID_IMAGE_FAX, 1728, 40, 200, 200};
    EXPECT_EQ(PellucidFileWrite(fax.c_str(), &fax_info), 1);
    EXPECT_EQ(PellucidClose(), 1);
}

TEST_F(EngineBridge, NativeModesNeverCallTheEngine) {
    Open(PELLUCID_MODE_PLAIN);
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 8, 8, 100, 100};
    const std::string jpeg = File("tiny.jpg", TinyJpeg(8, 8, 3));
    EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &info), 1);
    EXPECT_EQ(PellucidClose(), 1);
    EXPECT_EQ(Log(), "");
}

TEST_F(EngineBridge, AFailingDocumentEndStillDestroysClosesAndFreesTheFile) {
    const std::string jpeg = File("page.jpg", JpegPattern(100, 10, 10));
    const std::string pdf = Open(PELLUCID_MODE_HIGH_COMPRESSION);
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 10, 10, 100, 100};
    EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &info), 1);
    rec.fail_on("ImageScanDocumentEnd", 1, 5);
    EXPECT_EQ(PellucidClose(), 0);
    EXPECT_TRUE(EndsWith(Log(), std::string("ImageScanDocumentEnd\n") + kDropped)) << Log();
    // The output file was closed: it can be opened again at once.
    EXPECT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
}

TEST_F(EngineBridge, EveryFailureDropsTheEngineAndLaterCallsAnswerZero) {
    struct Case {
        const char* name;
        int32_t mode;
        const char* operation;  // the call that fails
        int nth;
        const char* failing_step;  // "setup", "profile" or "page"
        bool engine_made;          // whether ImageScanDestroy follows
    };
    const Case cases[] = {
        {"high-compression create", PELLUCID_MODE_HIGH_COMPRESSION, "ImageScanHighCompressionPDF_Create", 1, "setup", false},
        {"secure create", PELLUCID_MODE_SECURE, "ImageScanSecurePDF_Create", 1, "setup", false},
        {"document start", PELLUCID_MODE_SECURE, "ImageScanDocumentStart", 1, "setup", true},
        {"pdfa create", PELLUCID_MODE_PDFA, "ImageScanPdfa_Create", 1, "profile", false},
        {"pdfa document start", PELLUCID_MODE_PDFA, "ImageScanDocumentStart", 1, "profile", true},
        {"image start", PELLUCID_MODE_HIGH_COMPRESSION, "ImageScanImageStart", 1, "page", true},
        {"second chunk", PELLUCID_MODE_HIGH_COMPRESSION, "ImageScanImageSet", 2, "page", true},
        {"image end", PELLUCID_MODE_PDFA, "ImageScanImageEnd", 1, "page", true},
    };
    const std::string jpeg = File("page.jpg", JpegPattern(3000, 100, 100));
    const unsigned char profile[16] = {};
    const ColorProfileInfo color{2, sizeof profile, profile};
    const ImageInfo page{PELLUCID_IMAGE_JPEG, 100, 100, 100, 100};
    for (const Case& c : cases) {
        rec.reset();
        rec.fail_on(c.operation, c.nth, 7);
        ASSERT_EQ(PellucidOpenOverWrite(ScratchPath("out.pdf").c_str(), 1), 1);
        const bool setup_fails = std::strcmp(c.failing_step, "setup") == 0;
        EXPECT_EQ(PellucidSetup(c.mode, "pw"), setup_fails ? 0 : 1) << c.name;
        if (c.mode == PELLUCID_MODE_PDFA) {
            EXPECT_EQ(PellucidSetColorProfile(&color), std::strcmp(c.failing_step, "profile") == 0 ? 0 : 1) << c.name;
        }
        if (std::strcmp(c.failing_step, "page") == 0) {
            EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &page), 0) << c.name;
        }
        const std::string log = Log();
        EXPECT_TRUE(EndsWith(log, c.engine_made ? kDropped : "ScanStreamWriterClose\n")) << c.name << "\n" << log;
        EXPECT_EQ(log.find("ImageScanDestroy") != std::string::npos, c.engine_made) << c.name;

        // Dropped: pages and the close answer 0 without calling the engine.
        rec.reset();
        EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &page), 0) << c.name;
        EXPECT_EQ(PellucidClose(), 0) << c.name;
        EXPECT_EQ(Log(), "") << c.name;
    }
}

TEST_F(EngineBridge, ARefusedFaxTiffDropsTheEngine) {
    const std::string not_tiff = File("bad.tif", "MM\x00\x2A" + Pattern(100));
    Open(PELLUCID_MODE_HIGH_COMPRESSION);
    rec.reset();
    const ImageInfo info{PELLUCID_IMAGE_FAX, 64, 16, 200, 200};
    EXPECT_EQ(PellucidFileWrite(not_tiff.c_str(), &info), 0);
    EXPECT_EQ(Log(), kDropped);
    EXPECT_EQ(PellucidClose(), 0);
}

TEST_F(EngineBridge, ASetUpWhileAnEngineRunsIsRefused) {
    Open(PELLUCID_MODE_HIGH_COMPRESSION);
    rec.reset();
    for (int32_t mode : {PELLUCID_MODE_HIGH_COMPRESSION, PELLUCID_MODE_SECURE, PELLUCID_MODE_PDFA, PELLUCID_MODE_PLAIN})
        EXPECT_EQ(PellucidSetup(mode, "pw"), 0) << mode;
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(ReadFile(ScratchPath("out.pdf")), "");
    // The first engine is still the document's.
    const std::string jpeg = File("page.jpg", JpegPattern(40, 10, 10));
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 10, 10, 100, 100};
    EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &info), 1);
    EXPECT_EQ(PellucidClose(), 1);
}

// A date given at the set-up is the PDF/A document's date, so that the same
// pages and date make the same document; without one the clock's is used.
TEST_F(EngineBridge, ThePdfaDateIsTheSetUpsDateWhenItGivesOne) {
    const unsigned char profile[16] = {};
    const ColorProfileInfo info{2, sizeof profile, profile};
    const DocumentDate date{2023, 7, 14, 9, 30, 5, -4 * 3600 - 1800};
    const std::string pdf = ScratchPath("out.pdf");
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PDFA, nullptr, &date, 1), 1);
    ASSERT_EQ(PellucidSetColorProfile(&info), 1);
    EXPECT_NE(Log().find("date=2023-07-14 time=09:30:05 zone=-270 "), std::string::npos) << Log();
    PellucidClose();

    // The next document without a date has the clock's again.
    rec.reset();
    Open(PELLUCID_MODE_PDFA);
    ASSERT_EQ(PellucidSetColorProfile(&info), 1);
    EXPECT_EQ(Log().find("date=2023-07-14"), std::string::npos) << Log();
}

TEST_F(EngineBridge, ThePdfaDateCarriesTheStandardTimeOffsetInMinutes) {
    struct Case {
        const char* tz;
        const char* zone;
    };
    const char* saved = std::getenv("TZ");
    const std::string old = saved != nullptr ? saved : "";
    const unsigned char profile[16] = {};
    const ColorProfileInfo info{2, sizeof profile, profile};
    for (const Case c : {Case{"JST-9", "zone=540 "}, Case{"EST5EDT", "zone=-300 "}, Case{"IST-5:30", "zone=330 "},
                         Case{"UTC0", "zone=0 "}}) {
        setenv("TZ", c.tz, 1);
        rec.reset();
        Open(PELLUCID_MODE_PDFA);
        ASSERT_EQ(PellucidSetColorProfile(&info), 1);
        EXPECT_NE(Log().find(c.zone), std::string::npos) << c.tz << "\n" << Log();
        PellucidClose();
    }
    if (saved != nullptr)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
}

// Image files through PellucidImageFileWrite: a whole JPEG file and a
// one-dimensional Group 3 fax reach a stand-in engine exactly as pages of
// PellucidFileWrite do; any other kind comes as our engine's ready image,
// which the stand-in refuses at its start: that page answers 0 and the
// document goes on with the engine running.
TEST_F(EngineBridge, ImageFilesReachAStandInAsTodayAndItsRefusalCostsOnlyThatPage) {
    const std::string images = std::string(PELLUCID_FIXTURES) + "/images/";
    const std::string jpeg = File("photo.jpg", ReadFile(images + "orient-1.jpg"));
    const std::string fax = File("fax.tif", ReadFile(images + "g3-1d-strips-lsb.tif"));
    const std::string png = File("scan.png", ReadFile(images + "rgb.png"));
    const std::string turned = File("turned.jpg", ReadFile(images + "orient-6.jpg"));
    Open(PELLUCID_MODE_HIGH_COMPRESSION);
    PellucidPageOptions options{};
    options.resolution_centi = 10000;  // files that state none: 100 dpi
    EXPECT_EQ(PellucidImageFileWrite(jpeg.c_str(), 0, &options), PELLUCID_OK);
    const std::string jpeg_log = Log();
    EXPECT_EQ(Bytes(), ReadFile(jpeg));
    EXPECT_EQ(PellucidImageFileWrite(png.c_str(), 0, &options), PELLUCID_FAILED);
    EXPECT_EQ(PellucidImageFileWrite(turned.c_str(), 0, &options), PELLUCID_FAILED);
    EXPECT_EQ(PellucidImageFileWrite(fax.c_str(), 0, &options), PELLUCID_OK);
    EXPECT_EQ(PellucidClose(), PELLUCID_OK);

    PellucidImageFacts facts{};
    ASSERT_EQ(PellucidProbeImageFile(jpeg.c_str(), 0, &facts), PELLUCID_OK);
    const int jpeg_dpi = facts.x_resolution_centi > 0 ? facts.x_resolution_centi / 100 : 100;
    const std::string log = Log();
    // The JPEG: format 0 with its pixel width and resolution, its bytes in
    // chunks of at most 1024, then the page size quotients.
    EXPECT_NE(jpeg_log.find("ImageScanImageStart 0 " + std::to_string(facts.width) + " " + std::to_string(jpeg_dpi) +
                            " 0\nImageScanImageSet 1024\n"),
              std::string::npos)
        << jpeg_log;
    // Both refused pages were offered as ready images, and nothing of them
    // followed: the next call is the next page's start.
    const std::string ready = "ImageScanImageStart " + std::to_string(VORNEX_FORMAT_PDF_IMAGE) + " ";
    const size_t first = log.find(ready);
    ASSERT_NE(first, std::string::npos) << log;
    const size_t second = log.find(ready, first + 1);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_EQ(log.compare(log.find('\n', second) + 1, 22, "ImageScanImageStart 2 "), 0) << log;
    // The fax: format 2, not byte-aligned, its strips joined and reversed to
    // most significant bit first.
    EXPECT_NE(log.find("ImageScanImageStart 2 300 200 1\n"), std::string::npos) << log;
    EXPECT_TRUE(EndsWith(log, "ImageScanDocumentEnd\nImageScanDestroy\nScanStreamWriterClose\n")) << log;
    EXPECT_EQ(log.find("ImageScanDestroy"), log.rfind("ImageScanDestroy")) << "the engine was dropped early";
}
