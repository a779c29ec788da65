// SPDX-License-Identifier: Apache-2.0
// Image files of every kind through PellucidImageFileWrite in output modes 2
// (compact), 3 (secure) and 4 (PDF/A), written by our engine: qpdf checks
// each document (with its password in mode 3), PDFBox Preflight the PDF/A
// one, and poppler and MuPDF render every page, which must show the file's
// own pixels as ImageMagick decodes them. Compact bilevel pages are Group 4;
// PDF/A refuses, page by page, what PDF/A-1 cannot carry, and the rest of
// the document is written.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;
namespace fs = std::filesystem;

namespace {

const DocumentDate kDate{2026, 12, 24, 6, 30, 0, 0};
const char kPassword[] = "open sesame";
const char kRgbProfile[] = "/usr/share/color/icc/ghostscript/srgb.icc";

// The copy lies in the test's own folder because the library opens image files without sharing,
// and tests may run in parallel. A copy already there is reused, so one name can be asked for
// repeatedly.
std::string ImageFixture(const std::string& name) {
    const std::string copy = ScratchPath("engine-image-" + name);
    if (!fs::exists(copy)) fs::copy_file(std::string(PELLUCID_FIXTURES) + "/images/" + name, copy);
    return copy;
}

// The file's first page decoded by ImageMagick, on white where it is
// transparent.
Raster Reference(const std::string& path) {
    const std::string out = ScratchPath("engine-reference.ppm");
    // The [0] selects the first image of a file that holds several. It stands inside the quotes,
    // where the shell does not read it as a pattern.
    const std::string command = "convert " + Quote(path + "[0]") +
                                " -background white -alpha remove -colorspace sRGB -depth 8 ppm:" + Quote(out);
    // The output name is the same on every call, so after a failed convert the file may still hold
    // the previous picture; returning an empty raster keeps that from being compared.
    if (pellucid_test::Run(command) != 0) return Raster{};
    return ReadPpm(out);
}

// Chooses the limits a page is compared with, through Threshold and AllowedShare. kExact and kJpeg
// get the same numbers there, so kExact does not ask for identical pixels.
enum class Pixels { kBilevel, kExact, kJpeg, kCmyk };

// What PDF/A-1 does with the page.
enum class InPdfa { kWritten, kRefused };

struct KindCase {
    const char* file;
    Pixels pixels;
    bool bilevel;   // compact writes it as Group 4
    InPdfa pdfa;    // with an RGB output profile
};

// Row order is the order of writing. The table has 24 rows, 5 of them refused by PDF/A, so that
// mode yields 19 pages and the others 24. The test takes page numbers from the rows actually
// written, not from the row index, so a refused row may stand anywhere.
const KindCase kKinds[] = {
    {"im-g3.tif", Pixels::kBilevel, true, InPdfa::kWritten},             // one-strip G3: the fax format
    {"g3-1d-strips-lsb.tif", Pixels::kBilevel, true, InPdfa::kWritten},  // joined strips, reversed bits
    {"g3-2d.tif", Pixels::kBilevel, true, InPdfa::kWritten},             // two-dimensional Group 3
    {"im-g4.tif", Pixels::kBilevel, true, InPdfa::kWritten},
    {"bilevel-minisblack-lzw.tif", Pixels::kBilevel, true, InPdfa::kWritten},
    {"bilevel.png", Pixels::kBilevel, true, InPdfa::kWritten},  // Flate with predictors, recoded
    {"scan.pbm", Pixels::kBilevel, true, InPdfa::kWritten},
    {"rgb-lzw.tif", Pixels::kExact, false, InPdfa::kWritten},
    {"palette-lzw.tif", Pixels::kExact, false, InPdfa::kWritten},
    {"gray-packbits.tif", Pixels::kExact, false, InPdfa::kWritten},
    {"jpeg-in-tiff.tif", Pixels::kJpeg, false, InPdfa::kWritten},
    {"rgb.png", Pixels::kExact, false, InPdfa::kWritten},
    {"gray.png", Pixels::kExact, false, InPdfa::kWritten},
    {"palette.png", Pixels::kExact, false, InPdfa::kWritten},
    {"rgb-icc.png", Pixels::kExact, false, InPdfa::kWritten},
    {"interlaced.png", Pixels::kExact, false, InPdfa::kWritten},
    {"scan.pgm", Pixels::kExact, false, InPdfa::kWritten},
    {"scan.ppm", Pixels::kExact, false, InPdfa::kWritten},
    {"orient-1.jpg", Pixels::kJpeg, false, InPdfa::kWritten},  // a JPEG file: the JPEG format
    {"rgba.png", Pixels::kExact, false, InPdfa::kRefused},     // soft mask
    {"palette-trns.png", Pixels::kExact, false, InPdfa::kRefused},
    {"rgb16.png", Pixels::kExact, false, InPdfa::kRefused},       // 16-bit samples
    {"gray16-lzw.tif", Pixels::kExact, false, InPdfa::kRefused},
    {"cmyk-lzw.tif", Pixels::kCmyk, false, InPdfa::kRefused},     // CMYK, RGB output profile
};

// The limit for a single pixel. On black and white pages 128 is about half the range, so grey
// edges from rendering count only when they are nearer the opposite colour. CMYK gets more room
// than RGB because programs convert its colours differently.
int Threshold(Pixels p) { return p == Pixels::kBilevel ? 128 : p == Pixels::kCmyk ? 96 : 48; }

// Poppler is given more room than MuPDF for the same pixels, except for CMYK, where both get 0.1.
// On a bilevel page of 100,000 pixels the limits are 3,000 for Poppler and 200 for MuPDF.
double AllowedShare(Pixels p, Renderer r) {
    if (p == Pixels::kBilevel) return r == Renderer::kPoppler ? 0.03 : 0.002;
    if (p == Pixels::kCmyk) return 0.1;
    return r == Renderer::kPoppler ? 0.05 : 0.01;
}

struct ModeCase {
    // Becomes the last part of the gtest name and a part of the file names, so it must be unique
    // and use only letters, digits and underscores.
    const char* name;
    int32_t mode;
};

// Opens, sets up and (mode 4) gives the RGB profile; the profile must
// outlive the document.
bool Begin(const std::string& pdf, int32_t mode, const std::string& profile) {
    if (PellucidOpenOverWrite(pdf.c_str(), 1) != PELLUCID_OK) return false;
    // Only the secure mode gets a password. A false return may leave the document open; for the
    // parameterised tests TearDown then closes it.
    if (PellucidSetupId(mode, mode == PELLUCID_MODE_SECURE ? kPassword : nullptr, &kDate, 1) != PELLUCID_OK)
        return false;
    if (mode != PELLUCID_MODE_PDFA) return true;
    ColorProfileInfo info{2, static_cast<uint32_t>(profile.size()), profile.data()};
    return PellucidSetColorProfile(&info) == PELLUCID_OK;
}

// The image dictionary of the document's page n (1-based), as qpdf shows it.
std::string PageImage(const std::string& pdf, int n, const std::string& password) {
    std::string out;
    const std::string pw = password.empty() ? "" : " --password=" + Quote(password);
    pellucid_test::Run("qpdf" + pw + " --show-pages --with-images " + Quote(pdf), &out);
    // "page n: x y R" then "  images:" then "    /Im0: a b R, ..."
    const size_t page = out.find("page " + std::to_string(n) + ":");
    // The colon in the search text keeps page 1 from matching page 10.
    if (page == std::string::npos) return "";
    const size_t image = out.find("/Im0: ", page);
    if (image == std::string::npos) return "";
    const size_t end = out.find(" R", image);
    // The 6 skips the label and its space. From "/Im0: 12 0 R" this cuts "12 0", and the part
    // before the space, 12, is the object number qpdf is asked for next.
    const std::string object = out.substr(image + 6, end - image - 6);
    std::string dictionary;
    pellucid_test::Run("qpdf" + pw + " --show-object=" + Quote(object.substr(0, object.find(' '))) + " " + Quote(pdf),
                       &dictionary);
    return dictionary;
}

// The library works on a current document rather than on handles, so one left open by a failed
// ASSERT would reach into the next test. Closing on both sides prevents that; the result is
// ignored because there is often nothing to close.
class EngineImageFiles : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override { PellucidClose(); }
    void TearDown() override { PellucidClose(); }
};

}  // namespace

TEST_P(EngineImageFiles, EveryKindIsWrittenWithItsOwnPixelsOrRefusedByThePage) {
    const ModeCase& m = GetParam();
    const std::string profile = ReadFile(kRgbProfile);
    ASSERT_FALSE(profile.empty());
    const std::string pdf = ScratchPath(std::string("kinds-") + m.name + ".pdf");
    ASSERT_TRUE(Begin(pdf, m.mode, profile));
    std::vector<const KindCase*> written;
    for (const KindCase& k : kKinds) {
        const std::string path = ImageFixture(k.file);
        const bool refused = m.mode == PELLUCID_MODE_PDFA && k.pdfa == InPdfa::kRefused;
        EXPECT_EQ(PellucidImageFileWrite(path.c_str(), 0, nullptr), refused ? PELLUCID_FAILED : PELLUCID_OK)
            << k.file;
        if (!refused) written.push_back(&k);
    }
    // Refused pages cost the document nothing: it closes with every other.
    ASSERT_EQ(PellucidClose(), PELLUCID_OK);

    const std::string password = m.mode == PELLUCID_MODE_SECURE ? kPassword : "";
    std::string report;
    if (password.empty()) {
        EXPECT_EQ(QpdfCheckedPages(pdf, &report), static_cast<int>(written.size())) << report;
    } else {
        // qpdf accepts a password it does not need, so the check with the password could also pass
        // for a document that was never encrypted.
        EXPECT_FALSE(QpdfCheckPasses(pdf)) << "the secure document opens without its password";
        EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, password, &report)) << report;
        EXPECT_EQ(PdfInfo(pdf, "-upw " + Quote(password))["Pages"], std::to_string(written.size()));
    }
    if (m.mode == PELLUCID_MODE_PDFA) {
        EXPECT_TRUE(PreflightA1b(pdf, &report)) << report;
    }

    for (size_t i = 0; i < written.size(); ++i) {
        const KindCase& k = *written[i];
        const int n = static_cast<int>(i + 1);
        if (m.mode == PELLUCID_MODE_HIGH_COMPRESSION && k.bilevel) {
            const std::string image = PageImage(pdf, n, password);
            EXPECT_NE(image.find("/CCITTFaxDecode"), std::string::npos) << k.file << ": " << image;
            // A negative K means Group 4 in a PDF. The Group 3 files in the table must therefore
            // have been recoded, not copied, to pass.
            EXPECT_NE(image.find("/K -1"), std::string::npos) << k.file << ": " << image;
        }
        const Raster source = Reference(ImageFixture(k.file));
        ASSERT_FALSE(source.empty()) << k.file;
        for (Renderer r : {Renderer::kPoppler, Renderer::kMuPdf}) {
            const Raster page = RenderPage(r, pdf, n, source.width, source.height, password);
            const RasterDifference d = Compare(page, source, Threshold(k.pixels));
            EXPECT_TRUE(d.same_size) << RendererName(r) << " " << k.file;
            EXPECT_LT(d.share_over, AllowedShare(k.pixels, r)) << RendererName(r) << " " << k.file;
        }
    }
}

TEST_P(EngineImageFiles, TheEightExifOrientationsRenderUpright) {
    const ModeCase& m = GetParam();
    const std::string profile = ReadFile(kRgbProfile);
    const std::string pdf = ScratchPath(std::string("orient-") + m.name + ".pdf");
    ASSERT_TRUE(Begin(pdf, m.mode, profile));
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(PellucidImageFileWrite(ImageFixture("orient-" + std::to_string(n) + ".jpg").c_str(), 0, nullptr),
                  PELLUCID_OK);
    ASSERT_EQ(PellucidClose(), PELLUCID_OK);
    const std::string password = m.mode == PELLUCID_MODE_SECURE ? kPassword : "";
    const Raster upright = DecodeImage(ImageFixture("orient-upright.png"));
    ASSERT_EQ(upright.width, 120);
    for (int n = 1; n <= 8; ++n) {
        for (Renderer r : {Renderer::kPoppler, Renderer::kMuPdf}) {
            // At 72 dpi a PDF point is one pixel, so same_size also tests the page's own size: 120
            // points wide, as the upright picture is 120 pixels wide.
            const RasterDifference d = Compare(RenderPageAtDpi(r, pdf, n, 72, password), upright, 48);
            EXPECT_TRUE(d.same_size) << RendererName(r) << " orientation " << n;
            EXPECT_LT(d.share_over, 0.03) << RendererName(r) << " orientation " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EngineImageFiles,
                         ::testing::Values(ModeCase{"compact", PELLUCID_MODE_HIGH_COMPRESSION},
                                           ModeCase{"secure", PELLUCID_MODE_SECURE},
                                           ModeCase{"pdfa", PELLUCID_MODE_PDFA}),
                         [](const auto& info) { return std::string(info.param.name); });

// The compact engine works on pages side by side; the document is the same
// byte for byte on one thread or many, with every kind of page in it.
TEST(EngineImageFileThreads, AMixedCompactDocumentIsTheSameOnOneOrManyThreads) {
    PellucidClose();
    const char* const files[] = {"bilevel.png", "g3-2d.tif",   "jpeg-in-tiff.tif", "rgb-icc.png", "rgba.png",
                                 "palette.png", "orient-6.jpg", "im-g3.tif",        "orient-1.jpg", "scan.pbm"};
    std::vector<std::string> runs;
    // The second run on one thread separates the causes: if it differs from the first too, the
    // output varies by itself and not with the thread count. Ten files written three times give 30
    // pages, more than the largest thread count of 6.
    for (const char* threads : {"1", "6", "1", "3"}) {
        setenv("VORNEX_THREADS", threads, 1);
        const std::string pdf = ScratchPath(std::string("mixed-") + std::to_string(runs.size()) + ".pdf");
        ASSERT_TRUE(Begin(pdf, PELLUCID_MODE_HIGH_COMPRESSION, ""));
        for (int copy = 0; copy < 3; ++copy)
            for (const char* f : files) EXPECT_EQ(PellucidImageFileWrite(ImageFixture(f).c_str(), 0, nullptr), PELLUCID_OK) << f;
        ASSERT_EQ(PellucidClose(), PELLUCID_OK);
        runs.push_back(ReadFile(pdf));
    }
    // Later tests in the same process would otherwise inherit the last thread count.
    unsetenv("VORNEX_THREADS");
    std::string report;
    EXPECT_EQ(QpdfCheckedPages(ScratchPath("mixed-0.pdf"), &report), 30) << report;
    // The comparison is wrapped in EXPECT_TRUE because EXPECT_EQ would print both documents when
    // they differ.
    for (size_t i = 1; i < runs.size(); ++i) EXPECT_TRUE(runs[i] == runs[0]) << "run " << i << " differs";
}

// The tool takes a folder of mixed kinds, with page options, in every
// engine mode: one command each.
TEST(EngineImageFileTool, CreateTakesEveryKindAndPageOptionsInEachEngineMode) {
    PellucidClose();
    const std::string folder = ScratchPath("scans");
    fs::create_directories(folder);
    for (const char* f : {"im-g4-3pages.tif", "rgb-lzw.tif", "palette.png", "scan.pbm", "orient-6.jpg", "gray.png"})
        fs::copy_file(std::string(PELLUCID_FIXTURES) + "/images/" + f, folder + "/" + f,
                      fs::copy_options::overwrite_existing);
    // Lies beside the scans folder, not in it: the file pattern below would otherwise hand the
    // password file to the tool as an image.
    const std::string password_file = ScratchPath("password.txt");
    WriteFile(password_file, std::string(kPassword) + "\n");
    const std::string tool = Quote(PELLUCID_TOOL);
    // The pattern stands outside the quotes so that the shell expands it; inside them the tool
    // would receive a literal asterisk.
    const std::string inputs = Quote(folder) + "/*";
    struct Run {
        const char* options;
        const char* password;
    };
    for (const Run& r : {Run{"--mode compact", ""}, Run{"--mode secure --password-file ", kPassword},
                         Run{"--mode pdfa", ""}}) {
        const std::string pdf = ScratchPath("tool.pdf");
        // The three modes share one output name, so without this a document from the mode before
        // could be taken for the result.
        fs::remove(pdf);
        std::string options = r.options;
        if (*r.password != '\0') options += Quote(password_file);
        std::string out;
        ASSERT_EQ(pellucid_test::Run(tool + " create --pagesize A4 " + options + " " + Quote(pdf) + " " + inputs, &out),
                  0)
            << r.options << ": " << out;
        if (*r.password == '\0') {
            // im-g4-3pages.tif gives three pages and the other five files one each, 8 together.
            EXPECT_EQ(QpdfCheckedPages(pdf, &out), 8) << r.options << ": " << out;
        } else {
            EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, r.password, &out)) << out;
        }
        const std::string password = *r.password == '\0' ? "" : "-upw " + Quote(r.password) + " ";
        std::map<std::string, std::string> info = PdfInfo(pdf, password);
        EXPECT_EQ(info["Pages"], "8") << r.options;
        // A4 is 210 by 297 mm; divided by 25.4 and multiplied by 72 that is 595.28 by 841.89
        // points. Without a page range pdfinfo shows the first page's size, so this covers page 1.
        EXPECT_EQ(info["Page size"], "595.28 x 841.89 pts (A4)") << r.options;
        if (std::string(r.options) == "--mode pdfa") {
            EXPECT_TRUE(PreflightA1b(pdf, &out)) << out;
        }
    }
}

// What compact and PDF/A keep as given is the file's own coded data: a
// PNG's image data, a Group 4 strip, and (PDF/A) a JPEG file whole.
TEST(EngineImageFilePassthrough, CodedDataThatIsKeptIsTheFilesOwn) {
    PellucidClose();
    const std::string profile = ReadFile(kRgbProfile);
    struct Kept {
        const char* file;
        int32_t mode;
        bool whole;  // the stream is the whole file
    };
    const Kept kept[] = {{"rgb.png", PELLUCID_MODE_HIGH_COMPRESSION, false},
                         {"gray16.png", PELLUCID_MODE_HIGH_COMPRESSION, false},
                         {"im-g4.tif", PELLUCID_MODE_HIGH_COMPRESSION, false},
                         {"rgb.png", PELLUCID_MODE_PDFA, false},
                         {"im-g4.tif", PELLUCID_MODE_PDFA, false},
                         {"orient-6.jpg", PELLUCID_MODE_PDFA, true}};
    for (const Kept& k : kept) {
        const std::string path = ImageFixture(k.file);
        const std::string pdf = ScratchPath("kept.pdf");
        ASSERT_TRUE(Begin(pdf, k.mode, profile));
        ASSERT_EQ(PellucidImageFileWrite(path.c_str(), 0, nullptr), PELLUCID_OK) << k.file;
        ASSERT_EQ(PellucidClose(), PELLUCID_OK);
        std::string pages;
        pellucid_test::Run("qpdf --show-pages --with-images " + Quote(pdf), &pages);
        const size_t at = pages.find("/Im0: ");
        ASSERT_NE(at, std::string::npos) << pages;
        // The text after the label up to the next space is the object number: 7 from "/Im0: 7 0
        // R".
        const std::string object = pages.substr(at + 6, pages.find(' ', at + 6) - at - 6);
        const std::string raw = ScratchPath("kept.bin");
        // --raw-stream-data gives the bytes as stored, before any filter is undone, which is what
        // has to match the file. Status 3 is accepted because qpdf uses it for warnings.
        const int status = pellucid_test::Run("qpdf --show-object=" + object + " --raw-stream-data " + Quote(pdf) +
                                              " > " + Quote(raw) + " 2>/dev/null");
        ASSERT_TRUE(status == 0 || status == 3) << k.file;
        const std::string stream = ReadFile(raw), file = ReadFile(path);
        // An empty stream would be found in every file, so the search below proves something only
        // with this lower bound.
        ASSERT_GT(stream.size(), 16u) << k.file;
        if (k.whole) {
            EXPECT_EQ(stream, file) << k.file;
        } else {
            // A PNG may split its image data over several IDAT chunks. The search succeeds only if
            // the stored stream lies in one piece in the file, so a PNG added to the list needs a
            // single IDAT chunk.
            EXPECT_NE(file.find(stream), std::string::npos) << k.file << ": the stream is not a piece of the file";
        }
    }
}
