// SPDX-License-Identifier: Apache-2.0
// A page far larger than memory should hold whole: a 20000 x 20000 grey LZW
// TIFF (400 MB decoded), made here with libtiff, converted and appended by
// the tool while its peak memory is measured, and sampled in MuPDF's render.
// Large PNG pages, made here with zlib: copied whatever their size, and
// decoded whole (interlaced) up to the decode limit at their real depth.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSide = 20000;
constexpr uint32_t kBlock = 1000;  // blocks of one grey level each

unsigned char Grey(uint32_t x, uint32_t y) { return static_cast<unsigned char>((x / kBlock) * 12 + (y / kBlock) * 5); }

// Strips of 64 rows, as tools write them by default in size.
bool MakeLargeTiff(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 1000.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 1000.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<unsigned char> row(kSide);
    bool ok = true;
    for (uint32_t y = 0; ok && y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) row[x] = Grey(x, y);
        ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

struct Measured {
    int status = -1;
    long peak_kib = 0;  // the child's maximum resident set size
};

// Runs the tool with arguments and measures its peak memory alone.
Measured RunMeasured(const std::vector<std::string>& arguments) {
    Measured m;
    std::vector<char*> argv;
    std::string program = PELLUCID_TOOL;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return m;
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return m;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.peak_kib = usage.ru_maxrss;
    return m;
}

void PutChunk(std::string* png, const char* type, const std::string& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    const unsigned char length[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                     static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    png->append(reinterpret_cast<const char*>(length), 4);
    const std::string body = std::string(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    const unsigned char c[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    *png += body;
    png->append(reinterpret_cast<const char*>(c), 4);
}

// A grey PNG of black pixels (every row filter 0, every sample 0), which
// compresses to little however large it is. Interlaced, its data is the
// seven passes' rows.
std::string BlackGreyPng(uint32_t width, uint32_t height, int bits, bool interlaced) {
    struct Pass {
        uint32_t x0, y0, dx, dy;
    };
    static const Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t raw = 0;
    for (const Pass& p : interlaced ? std::vector<Pass>(kAdam7, kAdam7 + 7) : std::vector<Pass>{{0, 0, 1, 1}}) {
        const uint64_t w = width > p.x0 ? (width - p.x0 + p.dx - 1) / p.dx : 0;
        const uint64_t h = height > p.y0 ? (height - p.y0 + p.dy - 1) / p.dy : 0;
        if (w > 0 && h > 0) raw += h * (1 + (w * static_cast<uint64_t>(bits) + 7) / 8);
    }
    // Raw deflate pieces, each from a fresh stream (no match reaches into
    // the one before), so that one piece of a MiB of zeros serves again and
    // again; a zlib header before them and the Adler-32 of zeros after.
    const auto deflated = [](uint64_t zero_bytes, int flush) {
        z_stream z{};
        EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
        std::vector<unsigned char> zeros(static_cast<size_t>(zero_bytes), 0), out(zeros.size() / 100 + 1024);
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(zeros.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&z, flush), flush == Z_FINISH ? Z_STREAM_END : Z_OK);
        EXPECT_EQ(z.avail_in, 0u);
        const std::string piece(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        deflateEnd(&z);
        return piece;
    };
    constexpr uint64_t kPiece = 1 << 20;
    const std::string piece = deflated(kPiece, Z_FULL_FLUSH);
    std::string data("\x78\xDA", 2);
    for (uint64_t i = 0; i < raw / kPiece; ++i) data += piece;
    data += deflated(raw % kPiece, Z_FINISH);
    const uint32_t adler = static_cast<uint32_t>(raw % 65521) << 16 | 1;  // the sums of zeros
    for (int i = 0; i < 4; ++i) data += static_cast<char>(adler >> (24 - 8 * i));
    std::string header(13, '\0');
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<char>(width >> (24 - 8 * i));
        header[4 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    header[8] = static_cast<char>(bits);
    header[12] = interlaced ? 1 : 0;
    std::string png("\x89PNG\r\n\x1A\n", 8);
    PutChunk(&png, "IHDR", header);
    PutChunk(&png, "IDAT", data);
    PutChunk(&png, "IEND", "");
    return png;
}

}  // namespace

// The decode limit (512 MiB) counts the samples at their own depth, and a
// PNG whose data is copied as it is has none: an 8-bit grey 17000 x 17000
// (289 MB decoded) is a page, copied; interlaced, so decoded whole, one of
// 1-bit samples decoded to 72 MB is a page too, and an 8-bit one just over
// the limit is refused, in words that give both sizes.
TEST(LargePages, PngPagesAreLimitedOnlyWhereDecodedAndAtTheirOwnDepth) {
    const DocumentDate date{2026, 12, 24, 6, 30, 0, 0};
    struct Case {
        const char* name;
        uint32_t side;
        int bits;
        bool interlaced;
        const char* action;  // the probe's words
        bool taken;
    };
    const Case cases[] = {
        {"copied", 17000, 8, false, "image data copied", true},
        {"decoded, 1-bit", 24000, 1, true, "decoded and written as Flate without loss", true},
        {"decoded, 8-bit, over the limit", 23171, 8, true,
         "grey PNG with 8-bit samples, interlaced: the image is too large to decode (513 MiB decoded, more than "
         "the 512 MiB allowed)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = ScratchPath("large.png"), pdf = ScratchPath("large-png.pdf");
        const std::string bytes = BlackGreyPng(c.side, c.side, c.bits, c.interlaced);
        WriteFile(png, bytes);
        PellucidImageFacts facts;
        EXPECT_EQ(PellucidProbeImageFile(png.c_str(), 0, &facts), c.taken ? PELLUCID_OK : PELLUCID_E_IMAGE_REFUSED);
        EXPECT_STREQ(facts.action, c.action);
        ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), PELLUCID_OK);
        ASSERT_EQ(PellucidSetupDocument(PELLUCID_MODE_PLAIN, nullptr, &date, nullptr), PELLUCID_OK);
        const PellucidPageOptions options{0, 0, 0, 0, 0, 30000, 0};  // 300 pixels per inch
        EXPECT_EQ(PellucidImageFileWrite(png.c_str(), 0, &options), c.taken ? PELLUCID_OK : PELLUCID_E_IMAGE_REFUSED);
        EXPECT_EQ(PellucidClose(), c.taken ? PELLUCID_OK : PELLUCID_FAILED);
        if (!c.taken) continue;
        EXPECT_EQ(PdfInfo(pdf)["Pages"], "1");
        const std::string written = ReadFile(pdf);
        EXPECT_NE(written.find("/Width " + std::to_string(c.side)), std::string::npos);
        if (!c.interlaced) {
            // The image data is the file's own.
            const size_t idat = bytes.find("IDAT") + 4, length = bytes.size() - idat - 4 - 12;
            EXPECT_NE(written.find(bytes.substr(idat, length)), std::string::npos);
        }
    }
}

TEST(LargePages, AReEncodedPageTakesMemoryOfABandNotOfTheImage) {
    const std::string tiff = ScratchPath("large.tif");
    ASSERT_TRUE(MakeLargeTiff(tiff));
    const long decoded_kib = static_cast<long>(kSide) * kSide / 1024;

    const std::string pdf = ScratchPath("large.pdf");
    const Measured created = RunMeasured({"create", "-q", "--date", "2026-12-24", pdf, tiff});
    ASSERT_EQ(created.status, 0);
    EXPECT_LT(created.peak_kib, decoded_kib / 8) << "peak " << created.peak_kib << " KiB";
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_EQ(PdfInfo(pdf)["Page size"], "1440 x 1440 pts");

    // The same page appended to a file of this library.
    const std::string appended = ScratchPath("appended.pdf");
    fs::copy_file(std::string(PELLUCID_FIXTURES) + "/append-library.pdf", appended);
    const Measured grown = RunMeasured({"append", "-q", appended, tiff});
    ASSERT_EQ(grown.status, 0);
    EXPECT_LT(grown.peak_kib, decoded_kib / 8) << "peak " << grown.peak_kib << " KiB";
    EXPECT_TRUE(QpdfCheckPasses(appended, &report)) << report;
    EXPECT_EQ(PdfInfo(appended)["Pages"], "3");

    // Each block's grey level in the middle of the block, at 20 pixels a block.
    for (const auto& [file, page] : {std::pair{pdf, 1}, std::pair{appended, 3}}) {
        const int side = static_cast<int>(kSide / kBlock) * 20;
        const Raster r = RenderPage(Renderer::kMuPdf, file, page, side, side);
        ASSERT_EQ(r.width, side) << file;
        int wrong = 0;
        for (uint32_t by = 0; by < kSide / kBlock; ++by)
            for (uint32_t bx = 0; bx < kSide / kBlock; ++bx) {
                const int x = static_cast<int>(bx) * 20 + 10, y = static_cast<int>(by) * 20 + 10;
                const int got = r.rgb[3 * (static_cast<size_t>(y) * r.width + x)];
                const int want = Grey(bx * kBlock, by * kBlock);
                wrong += got < want - 2 || got > want + 2;
            }
        EXPECT_EQ(wrong, 0) << file;
    }
}
