// SPDX-License-Identifier: Apache-2.0
// A page far larger than memory should hold whole: a 20000 x 20000 grey LZW
// TIFF (400 MB decoded), made here with libtiff, converted and appended by
// the tool while its peak memory is measured, and sampled in MuPDF's render.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace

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
