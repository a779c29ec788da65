// SPDX-License-Identifier: Apache-2.0
// Image files of every kind through PellucidProbeImageFile,
// PellucidSetupDocument and PellucidImageFileWrite, checked by real readers:
// qpdf checks each document, pdfinfo its page sizes, and poppler, MuPDF and
// Ghostscript render every page, which must show the file's own pixels as
// ImageMagick decodes them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;
namespace fs = std::filesystem;

namespace {

// The fixed date goes into each document set up here; without it the byte comparison of two plain
// documents at the end of the mixed-pages test could not hold.
const DocumentDate kDate{2026, 12, 24, 6, 30, 0, 0};
const Renderer kRenderers[] = {Renderer::kPoppler, Renderer::kMuPdf, Renderer::kGhostscript};

// A copy of tests/fixtures/images/name in the test's scratch folder.
std::string ImageFixture(const std::string& name) {
    const std::string copy = ScratchPath("image-" + name);
    // The first call in a scratch folder copies the file and later calls reuse that copy, so a
    // test must not change it in place.
    if (!fs::exists(copy)) fs::copy_file(std::string(PELLUCID_FIXTURES) + "/images/" + name, copy);
    return copy;
}

// The file's page decoded by ImageMagick, on white where it is transparent.
Raster Reference(const std::string& path, int page, bool orient = false) {
    // The name depends on the page number alone, so the reference of the next file overwrites this
    // one. That is harmless because the pixels are read into memory before the function returns.
    const std::string out = ScratchPath("reference-" + std::to_string(page) + ".ppm");
    // ImageMagick's "[n]" suffix counts pages from 0, as the library's page argument does, while
    // the renderers count from 1. Samples of 16 bits come down to 8 here, so that they can be
    // compared with rendered pages.
    const std::string command = "convert " + Quote(path + "[" + std::to_string(page) + "]") +
                                (orient ? " -auto-orient" : "") +
                                " -background white -alpha remove -colorspace sRGB -depth 8 ppm:" + Quote(out);
    // A failed conversion gives an empty Raster, which the table test asserts against before it
    // renders anything.
    if (pellucid_test::Run(command) != 0) return Raster{};
    return ReadPpm(out);
}

enum class Pixels {
    kBilevel,  // black and white, exact
    kExact,    // continuous tone written without loss, exact
    kWide,     // 16-bit samples with low bytes of their own: one level
    kPalette,  // a TIFF colour map (16-bit entries): one level
    kBlended,  // a soft mask blended on white: one level
    kJpeg,     // each reader's own JPEG decoder
    kCmyk,     // each reader's own CMYK conversion
    kSizeOnly, // pixels that are not square: the page's shape is checked
};

// Pictures written without loss are compared pixel for pixel (the centres
// of a drawing at six times their size, RenderPageCentres), each to the
// level its kind allows: a 16-bit sample is drawn from its high byte where
// ImageMagick rounds it to the nearest 8-bit level, and so is a TIFF colour
// map's entry in the page's 8-bit palette; a pixel under a soft mask is
// each reader's own blend with white, rounded once more.
bool Lossless(Pixels p) {
    return p == Pixels::kBilevel || p == Pixels::kExact || p == Pixels::kWide || p == Pixels::kPalette ||
           p == Pixels::kBlended;
}
int LosslessTolerance(Pixels p) { return p == Pixels::kBilevel || p == Pixels::kExact ? 0 : 1; }

// One row of the table. The page size follows from pixels and resolution: 300 x 212 pixels at 200
// per inch are 300 * 72 / 200 = 108 by 212 * 72 / 200 = 76.32 points. At 204 by 98 per inch the
// same pixels give 105.88 x 155.76.
struct ImageCase {
    const char* file;
    int pages;
    const char* page_size;   // of the first page, as pdfinfo says it
    Pixels pixels;
    // Matched as a substring, so it needs just the words that tell one route from another, such as
    // "copied" from "joined" or "Group 4". It catches a file that still renders correctly but was
    // written by another route.
    const char* action_part; // in the probe's action text
};

// Every input the fixture script makes, by the tool people make it with.
const ImageCase kCases[] = {
    // Fax TIFF from ImageMagick, libtiff and Ghostscript.
    {"im-g3.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "copied"},
    {"im-g4.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "copied"},
    {"im-g4-3pages.tif", 3, "108 x 76.32 pts", Pixels::kBilevel, "copied"},
    {"im-g3-204x98.tif", 1, "105.88 x 155.76 pts", Pixels::kSizeOnly, "copied"},
    {"g3-2d.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "copied"},
    {"g3-2d-fill.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "copied"},
    {"g3-1d-strips-lsb.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "joined"},
    {"g3-1d-fill-strips.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "joined"},
    {"g3-2d-strips.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "Group 4"},
    {"g4-strips.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "Group 4"},
    {"g4-bigendian-lsb.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "copied"},
    {"g3-bigendian.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "copied"},
    {"tiffsplit-page2.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "copied"},
    {"gs-tiffg4.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "copied"},
    {"gs-tiffg4-strips.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "Group 4"},
    {"gs-tiffg3-strips.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "joined"},
    {"bilevel-none.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "Group 4"},
    {"bilevel-packbits.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "Group 4"},
    {"bilevel-minisblack-lzw.tif", 1, "72 x 50.88 pts", Pixels::kBilevel, "Group 4"},
    // Other TIFF.
    {"gs-tiff24nc.tif", 1, "108 x 76.32 pts", Pixels::kExact, "Flate"},
    {"rgb-lzw.tif", 1, "57.6 x 38.4 pts", Pixels::kExact, "Flate"},
    {"rgb-none.tif", 1, "115.2 x 76.8 pts", Pixels::kExact, "Flate"},
    {"rgb-planar.tif", 1, "115.2 x 76.8 pts", Pixels::kExact, "Flate"},
    {"rgb16-deflate.tif", 1, "115.2 x 76.8 pts", Pixels::kExact, "Flate"},
    {"gray-packbits.tif", 1, "115.2 x 76.8 pts", Pixels::kExact, "Flate"},
    {"gray16-lzw.tif", 1, "115.2 x 76.8 pts", Pixels::kWide, "Flate"},
    {"palette-lzw.tif", 1, "115.2 x 76.8 pts", Pixels::kPalette, "Flate"},
    {"rgba-deflate.tif", 1, "115.2 x 76.8 pts", Pixels::kBlended, "Flate"},
    {"cmyk-lzw.tif", 1, "115.2 x 76.8 pts", Pixels::kCmyk, "Flate"},
    {"jpeg-in-tiff.tif", 1, "115.2 x 76.8 pts", Pixels::kJpeg, "JPEG data copied"},
    {"jpeg-in-tiff-strips.tif", 1, "115.2 x 76.8 pts", Pixels::kJpeg, "Flate"},
    // Tiled TIFF, read a row of tiles at a time.
    {"rgb-tiled.tif", 1, "240 x 160 pts", Pixels::kExact, "Flate"},
    {"rgb-tiled-256.tif", 1, "115.2 x 76.8 pts", Pixels::kExact, "Flate"},
    {"rgb-tiled-lzw.tif", 1, "115.2 x 76.8 pts", Pixels::kExact, "Flate"},
    {"gray16-tiled-zip.tif", 1, "115.2 x 76.8 pts", Pixels::kWide, "Flate"},
    {"gray16-tiled-zip-64.tif", 1, "115.2 x 76.8 pts", Pixels::kWide, "Flate"},
    {"jpeg-tiled.tif", 1, "115.2 x 76.8 pts", Pixels::kJpeg, "JPEG tiles decoded"},
    {"jpeg-tiled-64.tif", 1, "115.2 x 76.8 pts", Pixels::kJpeg, "JPEG tiles decoded"},
    {"rgba-tiled.tif", 1, "115.2 x 76.8 pts", Pixels::kBlended, "Flate"},
    {"rgb-planar-tiled.tif", 1, "115.2 x 76.8 pts", Pixels::kExact, "Flate"},
    {"bilevel-tiled-g4.tif", 1, "108 x 76.32 pts", Pixels::kBilevel, "Group 4"},
    {"palette-tiled.tif", 1, "115.2 x 76.8 pts", Pixels::kPalette, "Flate"},
    // PNG: no resolution stated gives 72 pixels per inch.
    {"rgb.png", 1, "57.6 x 38.4 pts", Pixels::kExact, "copied"},
    {"rgb16.png", 1, "240 x 160 pts", Pixels::kExact, "copied"},
    {"gray.png", 1, "240 x 160 pts", Pixels::kExact, "copied"},
    {"gray16.png", 1, "240 x 160 pts", Pixels::kWide, "copied"},
    {"palette.png", 1, "240 x 160 pts", Pixels::kExact, "copied"},
    {"bilevel.png", 1, "300 x 212 pts", Pixels::kBilevel, "copied"},
    {"rgb-icc.png", 1, "240 x 160 pts", Pixels::kExact, "copied"},
    {"interlaced.png", 1, "240 x 160 pts", Pixels::kExact, "Flate"},
    {"rgba.png", 1, "240 x 160 pts", Pixels::kBlended, "soft mask"},
    {"gray-alpha.png", 1, "240 x 160 pts", Pixels::kBlended, "soft mask"},
    {"palette-trns.png", 1, "240 x 160 pts", Pixels::kExact, "soft mask"},
    // Netpbm, as scanimage writes it.
    {"scan.pbm", 1, "300 x 212 pts", Pixels::kBilevel, "Group 4"},
    {"scan-plain.pbm", 1, "300 x 212 pts", Pixels::kBilevel, "Group 4"},
    {"two-pages.pbm", 2, "300 x 212 pts", Pixels::kBilevel, "Group 4"},
    {"scan.pgm", 1, "240 x 160 pts", Pixels::kExact, "Flate"},
    {"scan-1023.pgm", 1, "240 x 160 pts", Pixels::kWide, "Flate"},
    {"scan.ppm", 1, "240 x 160 pts", Pixels::kExact, "Flate"},
    {"scan16.ppm", 1, "240 x 160 pts", Pixels::kExact, "Flate"},
};

// Lossy kinds: a share of pixels may be off by more than a threshold.
int Threshold(Pixels p) { return p == Pixels::kCmyk ? 96 : 48; }

double AllowedShare(Pixels p, Renderer r) {
    if (p == Pixels::kCmyk) return 0.1;  // readers convert CMYK each their own way
    // Poppler smooths a few pixels next to the sharp edges of a JPEG page.
    return r == Renderer::kPoppler ? 0.05 : 0.01;
}

// One document of every page of path, in mode 0 with the fixed date.
std::string WriteImageDocument(const std::string& pdf, const std::vector<std::pair<std::string, int>>& pages,
                               const PellucidPageOptions* options = nullptr, int32_t mode = PELLUCID_MODE_PLAIN,
                               const char* password = nullptr, const PellucidDocumentInfo* info = nullptr) {
    // The checks in this helper are EXPECT and not ASSERT because gtest's ASSERT macros need a
    // function that returns void. A failed call is therefore reported and the following calls
    // still run.
    EXPECT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), PELLUCID_OK);
    // Setup comes after the open and before the first page. A null info leaves the document
    // without texts of the caller's.
    EXPECT_EQ(PellucidSetupDocument(mode, password, &kDate, info), PELLUCID_OK);
    // The same options apply to each page of the document; null asks for the defaults. Pages are
    // written in list order, so entry i becomes page i + 1 of the PDF.
    for (const auto& [path, page] : pages)
        EXPECT_EQ(PellucidImageFileWrite(path.c_str(), page, options), PELLUCID_OK) << path << " page " << page;
    // The document must be closed before the path goes back to the caller, which hands it straight
    // to programs that open the file themselves.
    EXPECT_EQ(PellucidClose(), PELLUCID_OK);
    return pdf;
}

// Holds no state of its own; it just carries the table row to the test.
class ImageFiles : public ::testing::TestWithParam<ImageCase> {};

}  // namespace

TEST_P(ImageFiles, EveryPageRendersAsTheFileItselfDecodes) {
    const ImageCase& c = GetParam();
    const std::string path = ImageFixture(c.file);
    PellucidImageFacts facts;
    ASSERT_EQ(PellucidProbeImageFile(path.c_str(), 0, &facts), PELLUCID_OK) << facts.action;
    EXPECT_EQ(facts.page_count, c.pages);
    EXPECT_EQ(facts.writable, 1);
    EXPECT_NE(std::string(facts.action).find(c.action_part), std::string::npos) << facts.action;
    EXPECT_NE(facts.description[0], '\0');

    std::vector<std::pair<std::string, int>> pages;
    for (int i = 0; i < c.pages; ++i) pages.push_back({path, i});
    const std::string pdf = WriteImageDocument(ScratchPath("out.pdf"), pages);
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    std::map<std::string, std::string> info = PdfInfo(pdf);
    EXPECT_EQ(info["Pages"], std::to_string(c.pages));
    EXPECT_EQ(info["Page size"], c.page_size);
    EXPECT_EQ(info["Creator"], "pellucid " PELLUCID_VERSION);
    EXPECT_EQ(info["Producer"], "pellucid " PELLUCID_VERSION);

    for (int i = 0; i < c.pages && c.pixels != Pixels::kSizeOnly; ++i) {
        const Raster source = Reference(path, i);
        ASSERT_FALSE(source.empty());
        for (Renderer r : kRenderers) {
            if (Lossless(c.pixels)) {
                const Raster page = RenderPageCentres(r, pdf, i + 1, source.width, source.height);
                const RasterDifference d = Compare(page, source, LosslessTolerance(c.pixels));
                EXPECT_TRUE(d.same_size) << RendererName(r) << " page " << i + 1;
                EXPECT_EQ(d.share_over, 0) << RendererName(r) << " page " << i + 1 << ": mean difference " << d.mean;
                continue;
            }
            const Raster page = RenderPage(r, pdf, i + 1, source.width, source.height);
            const RasterDifference d = Compare(page, source, Threshold(c.pixels));
            EXPECT_TRUE(d.same_size) << RendererName(r) << " page " << i + 1;
            EXPECT_LT(d.share_over, AllowedShare(c.pixels, r)) << RendererName(r) << " page " << i + 1;
        }
    }
}

// gtest accepts only letters, digits and underscores in these names, so "im-g4.tif" becomes
// "im_g4_tif". Names must stay unique: two files differing in punctuation alone, such as "a-b.tif"
// and "a_b.tif", would collide.
INSTANTIATE_TEST_SUITE_P(Table, ImageFiles, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.file;
    // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// Writes eight JPEG files, one for each EXIF orientation, as pages of one document and compares
// each page with the same upright picture.
TEST(ImageFileOrientation, TheEightExifOrientationsRenderUpright) {
    const Raster upright = DecodeImage(ImageFixture("orient-upright.png"));
    // Stops here if the reference is not the expected picture, since all the later comparisons
    // depend on it.
    ASSERT_EQ(upright.width, 120);
    std::vector<std::pair<std::string, int>> pages;
    for (int n = 1; n <= 8; ++n) {
        const std::string path = ImageFixture("orient-" + std::to_string(n) + ".jpg");
        PellucidImageFacts facts;
        ASSERT_EQ(PellucidProbeImageFile(path.c_str(), 0, &facts), PELLUCID_OK);
        EXPECT_EQ(facts.orientation, n);
        // Added in order of n, so that page n of the document shows orientation n and the loop
        // below can use one number for both.
        pages.push_back({path, 0});
    }
    const std::string pdf = WriteImageDocument(ScratchPath("orient.pdf"), pages);
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    // Orientations 5 to 8 turn the picture by a quarter, so their pixels are stored 80 wide and
    // 120 high. pdfinfo reports that stored size, and the turn becomes visible when the page is
    // rendered.
    for (int n = 1; n <= 8; ++n) {
        // Each page shows 120 x 80 points whatever way the pixels are stored.
        EXPECT_EQ(PdfInfo(pdf, "-f " + std::to_string(n) + " -l " + std::to_string(n))
                      ["Page    " + std::to_string(n) + " size"],
                  n >= 5 ? "80 x 120 pts" : "120 x 80 pts");
        for (Renderer r : kRenderers) {
            // At 72 dots per inch one point becomes one pixel, so the raster's shape comes from
            // the page itself. A quarter turn left out would give 80 x 120 and fail same_size;
            // asking for a fixed width and height would hide that.
            const RasterDifference d = Compare(RenderPageAtDpi(r, pdf, n, 72), upright, 48);
            EXPECT_TRUE(d.same_size) << RendererName(r) << " orientation " << n;
            EXPECT_LT(d.share_over, 0.03) << RendererName(r) << " orientation " << n;
        }
    }
}

// Rendering cannot tell copied data from data decoded and coded again without loss, so this test
// compares bytes.
TEST(ImageFilePassthrough, CodedDataInThePdfIsTheFilesOwn) {
    // A one-strip Group 4 fax, a JPEG and a one-IDAT PNG: the stream of the
    // image object (4 0 obj) holds the file's coded bytes unchanged.
    for (const char* name : {"im-g4.tif", "gs-tiffg4.tif", "orient-1.jpg", "rgb.png", "gray16.png"}) {
        const std::string path = ImageFixture(name);
        // Each file gets a document of its own, so that its image has the same object number every
        // time.
        const std::string pdf = WriteImageDocument(ScratchPath(std::string(name) + ".pdf"), {{path, 0}});
        const std::string raw = ScratchPath("raw.bin");
        // qpdf answers 3 for the warning every document of the library causes.
        const int status =
            pellucid_test::Run("qpdf --no-warn --show-object=4 --raw-stream-data " + Quote(pdf) + " > " + Quote(raw) + " 2>/dev/null");
        ASSERT_TRUE(status == 0 || status == 3) << name;
        const std::string stream = ReadFile(raw), file = ReadFile(path);
        // An empty string is found in any file, and a very short one may match by chance, so the
        // search below proves something only for a stream of some length.
        ASSERT_GT(stream.size(), 16u) << name;
        EXPECT_NE(file.find(stream), std::string::npos) << name << ": the stream is not a piece of the file";
        // A JPEG file goes in whole. For TIFF and PNG the stream is just the coded part, without
        // the header, directory or chunks around it.
        if (std::string(name).ends_with(".jpg")) {
            EXPECT_EQ(stream, file);
        }
    }
}

TEST(ImageFileRefusals, TheProbeSaysWhatTheFileIsInPlainWords) {
    struct Refused {
        const char* file;
        const char* words;
    };
    WriteFile(ScratchPath("notes.txt"), "not an image at all\n");
    // Little more than the GIF signature is needed: the probe has to name the kind in its refusal,
    // not decode the picture.
    WriteFile(ScratchPath("picture.gif"), "GIF89a\x01\x00\x01\x00");
    const Refused refused[] = {
        {"rgb12.tif", "colour TIFF with 12-bit samples"},
        {"rgb-float.tif", "floating-point samples"},
    };
    // These two are TIFF files whose sample formats are refused. The facts are filled in even
    // then, so a caller can show the reason.
    for (const Refused& r : refused) {
        PellucidImageFacts facts;
        EXPECT_EQ(PellucidProbeImageFile(ImageFixture(r.file).c_str(), 0, &facts), PELLUCID_E_IMAGE_REFUSED);
        EXPECT_EQ(facts.writable, 0);
        EXPECT_NE(std::string(facts.action).find(r.words), std::string::npos) << facts.action;
        // The text must not speak of TIFF tags to the user. This is a plain substring search, so a
        // word such as "stage" would fail it as well.
        EXPECT_EQ(std::string(facts.action).find("tag"), std::string::npos) << facts.action;
    }
    PellucidImageFacts facts;
    EXPECT_EQ(PellucidProbeImageFile(ScratchPath("notes.txt").c_str(), 0, &facts), PELLUCID_E_IMAGE_REFUSED);
    EXPECT_NE(std::string(facts.action).find("unknown kind"), std::string::npos) << facts.action;
    EXPECT_EQ(PellucidProbeImageFile(ScratchPath("picture.gif").c_str(), 0, &facts), PELLUCID_E_IMAGE_REFUSED);
    EXPECT_NE(std::string(facts.action).find("GIF"), std::string::npos) << facts.action;
    // The file has one page, so page 1 asks for a second. A page past the end is a refusal of the
    // image, while a negative page number, further down, is a bad argument.
    EXPECT_EQ(PellucidProbeImageFile(ImageFixture("im-g4.tif").c_str(), 1, &facts), PELLUCID_E_IMAGE_REFUSED);
    // A file that cannot be opened has its own code, apart from one that was read and refused.
    EXPECT_EQ(PellucidProbeImageFile(ScratchPath("missing.tif").c_str(), 0, &facts), PELLUCID_E_OPEN_FILE);
    EXPECT_EQ(PellucidProbeImageFile(nullptr, 0, &facts), PELLUCID_E_NULL_PATH);
    // notes.txt would be refused for its contents, yet this call and the next must report the bad
    // argument, so the arguments are judged first.
    EXPECT_EQ(PellucidProbeImageFile(ScratchPath("notes.txt").c_str(), 0, nullptr), PELLUCID_E_NULL_OUT);
    EXPECT_EQ(PellucidProbeImageFile(ScratchPath("notes.txt").c_str(), -1, &facts), PELLUCID_E_BAD_OPTIONS);

    // A refused page writes nothing: the document goes on and closes whole.
    const std::string pdf = ScratchPath("refused.pdf");
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), PELLUCID_OK);
    ASSERT_EQ(PellucidSetupDocument(PELLUCID_MODE_PLAIN, nullptr, &kDate, nullptr), PELLUCID_OK);
    // Two different refusals, a sample format and a page number past the end, come before the good
    // page. If either left anything behind, qpdf or the page count below would show it.
    EXPECT_EQ(PellucidImageFileWrite(ImageFixture("rgb12.tif").c_str(), 0, nullptr), PELLUCID_E_IMAGE_REFUSED);
    EXPECT_EQ(PellucidImageFileWrite(ImageFixture("im-g4.tif").c_str(), 3, nullptr), PELLUCID_E_IMAGE_REFUSED);
    EXPECT_EQ(PellucidImageFileWrite(ImageFixture("im-g4.tif").c_str(), 0, nullptr), PELLUCID_OK);
    EXPECT_EQ(PellucidClose(), PELLUCID_OK);
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_EQ(PdfInfo(pdf)["Pages"], "1");
}

TEST(ImageFilePages, PageSizeFitBorderAndRotation) {
    // 240 x 160 pixels at 150 pixels per inch: 115.2 x 76.8 points.
    const std::string path = ImageFixture("rgb-none.tif");
    struct Sized {
        // Lengths are in hundredths of a point: 59528 is 595.28. With width and height 0 the page
        // follows the image, and a border of 1000 adds 10 points on each side: 115.2 + 20 = 135.2
        // and 76.8 + 20 = 96.8. The last row's 7200 stands for 72 pixels per inch in place of the
        // file's 150, which makes 240 x 160 points.
        PellucidPageOptions options;
        // Compared as a whole string, including the paper name pdfinfo adds to sizes it knows.
        const char* size;
        const char* rotation;
    };
    // For a turned page with a given size the stored sides are swapped: the 270 row stores 841.89
    // x 595.28, so that the reader sees an upright A4 page.
    const Sized sized[] = {
        {{59528, 84189, PELLUCID_FIT_INTO, 0, 0, 0, 0}, "595.28 x 841.89 pts (A4)", "0"},
        {{61200, 79200, PELLUCID_FIT_FILL, 1000, 0, 0, 0}, "612 x 792 pts (letter)", "0"},
        {{0, 0, PELLUCID_FIT_INTO, 1000, 0, 0, 0}, "135.2 x 96.8 pts", "0"},
        // Turned: the page shows 76.8 x 115.2, its MediaBox stays as stored.
        {{0, 0, PELLUCID_FIT_INTO, 0, 90, 0, 0}, "115.2 x 76.8 pts", "90"},
        {{59528, 84189, PELLUCID_FIT_INTO, 0, 270, 0, 0}, "841.89 x 595.28 pts (A4)", "270"},
        {{0, 0, PELLUCID_FIT_INTO, 0, 0, 7200, 1}, "240 x 160 pts", "0"},
    };
    std::vector<std::pair<std::string, int>> pages;
    int n = 0;
    for (const Sized& s : sized) {
        const std::string pdf = WriteImageDocument(ScratchPath("sized-" + std::to_string(n++) + ".pdf"),
                                                   {{path, 0}}, &s.options);
        std::string report;
        EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
        std::map<std::string, std::string> info = PdfInfo(pdf);
        EXPECT_EQ(info["Page size"], s.size);
        EXPECT_EQ(info["Page rot"], s.rotation);
    }
    // Into an A4 page the image keeps its proportions, centred: the page's
    // middle shows the image's middle, the top and bottom stay white.
    const PellucidPageOptions a4{59528, 84189, PELLUCID_FIT_INTO, 0, 0, 0, 0};
    const std::string pdf = WriteImageDocument(ScratchPath("a4.pdf"), {{path, 0}}, &a4);
    // Close to one pixel per point. The image fills the width of 595.28, so its height is 595.28 *
    // 76.8 / 115.2 = 396.9 points, which leaves about 222 above and below. Rows 10 and 831
    // therefore lie in the white margins and row 421 in the middle.
    const Raster page = RenderPage(Renderer::kMuPdf, pdf, 1, 595, 842);
    ASSERT_EQ(page.width, 595);
    // Points at the red, green and blue bytes of one pixel, with y counted from the top. It does
    // not check its range, which is why the width is asserted first.
    auto at = [&](int x, int y) { return &page.rgb[3 * (static_cast<size_t>(y) * page.width + x)]; };
    EXPECT_EQ(at(297, 10)[0], 255);
    EXPECT_EQ(at(297, 831)[2], 255);
    EXPECT_LT(at(297, 421)[0], 100);  // the navy disc in the middle

    // Options out of range are refused before anything is written.
    const PellucidPageOptions bad[] = {{59528, 0, 0, 0, 0, 0, 0}, {0, 0, 7, 0, 0, 0, 0}, {0, 0, 0, -1, 0, 0, 0},
                                       {0, 0, 0, 0, 45, 0, 0}, {1000, 1000, 0, 600, 0, 0, 0}};
    ASSERT_EQ(PellucidOpenOverWrite(ScratchPath("bad.pdf").c_str(), 1), PELLUCID_OK);
    ASSERT_EQ(PellucidSetupDocument(PELLUCID_MODE_PLAIN, nullptr, &kDate, nullptr), PELLUCID_OK);
    // In order: a width without a height, an unknown fit value, a negative border, a rotation that
    // is no quarter turn, and a border of 600 on both sides of a 1000 page, which leaves no room
    // for the image.
    for (const PellucidPageOptions& o : bad)
        EXPECT_EQ(PellucidImageFileWrite(path.c_str(), 0, &o), PELLUCID_E_BAD_OPTIONS);
    EXPECT_EQ(PellucidImageFileWrite(path.c_str(), -1, nullptr), PELLUCID_E_BAD_OPTIONS);
    EXPECT_EQ(PellucidImageFileWrite(nullptr, 0, nullptr), PELLUCID_E_NULL_PATH);
    EXPECT_EQ(PellucidClose(), PELLUCID_FAILED);  // no page was written
    // The failed close has still ended the document, so a further page is refused for want of an
    // open one.
    EXPECT_EQ(PellucidImageFileWrite(path.c_str(), 0, nullptr), PELLUCID_E_MODE);
}

// Puts unlike kinds of image into one document, once plain and once encrypted, with the same
// texts, and compares each page with its source.
TEST(ImageFileDocuments, MixedPagesEncryptedAndWithDocumentTexts) {
    // Pages with soft masks and profiles take extra objects; the pages after
    // them must still be found and rendered.
    const std::vector<std::pair<std::string, int>> pages = {
        {ImageFixture("rgba.png"), 0},       {ImageFixture("im-g4-3pages.tif"), 1}, {ImageFixture("rgb-icc.png"), 0},
        {ImageFixture("orient-6.jpg"), 0},  {ImageFixture("scan.pbm"), 0},          {ImageFixture("rgba-deflate.tif"), 0}};
    // The texts hold parentheses and a backslash, which have a meaning of their own inside PDF
    // strings, and letters outside ASCII. They must come back from pdfinfo unchanged.
    const PellucidDocumentInfo texts{"Scans (24 December)", "Zoë Müller", "Fax \\ test", "fax, scan"};
    for (int32_t mode : {PELLUCID_MODE_PLAIN, PELLUCID_MODE_ENCRYPTED}) {
        // The mode number is part of the name, which keeps both documents; the plain one,
        // mixed-0.pdf, is read again at the end.
        const std::string pdf = ScratchPath("mixed-" + std::to_string(mode) + ".pdf");
        const char* password = mode == PELLUCID_MODE_ENCRYPTED ? "secret" : nullptr;
        WriteImageDocument(pdf, pages, nullptr, mode, password, &texts);
        std::string report;
        if (mode == PELLUCID_MODE_ENCRYPTED) {
            EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, "secret", &report)) << report;
        } else {
            EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
            std::map<std::string, std::string> info = PdfInfo(pdf);
            EXPECT_EQ(info["Title"], "Scans (24 December)");
            EXPECT_EQ(info["Author"], "Zoë Müller");
            EXPECT_EQ(info["Subject"], "Fax \\ test");
            EXPECT_EQ(info["Keywords"], "fax, scan");
        }
        EXPECT_EQ(PdfInfo(pdf, password ? "-upw secret" : "")["Pages"], "6");
        for (size_t i = 0; i < pages.size(); ++i) {
            // The JPEG is stored turned and its page shows it upright, so its reference must be
            // turned too. Without that the sides would be swapped and same_size would fail.
            const bool jpeg = pages[i].first.ends_with(".jpg");
            const Raster source = Reference(pages[i].first, pages[i].second, jpeg);
            const RasterDifference d =
                Compare(RenderPage(Renderer::kMuPdf, pdf, static_cast<int>(i) + 1, source.width, source.height,
                                   password ? password : ""),
                        source, 48);
            EXPECT_TRUE(d.same_size) << "mode " << mode << " page " << i + 1;
            EXPECT_LT(d.share_over, 0.02) << "mode " << mode << " page " << i + 1;
        }
    }
    // Mode 0 is reproducible: the same pages and date give the same bytes.
    const std::string again = ScratchPath("again.pdf");
    // Written under another file name, so the comparison also shows that the output path does not
    // get into the bytes. The encrypted document is left out of this check.
    WriteImageDocument(again, pages, nullptr, PELLUCID_MODE_PLAIN, nullptr, &texts);
    EXPECT_EQ(ReadFile(again), ReadFile(ScratchPath("mixed-0.pdf")));
}

TEST(ImageFileAppends, ImagePagesJoinFilesOfEitherRoute) {
    // A file of this library (fast route) and one qpdf rewrote (firmware
    // route): a page of a multi-page fax, a PNG with alpha (an extra slot of
    // numbers) and a PBM, then a JPEG through the fifteen functions' append.
    struct Route {
        const char* fixture;
        int32_t opened;
    };
    for (const Route& route : {Route{"append-library.pdf", PELLUCID_APPEND_FAST},
                               Route{"append-qpdf.pdf", PELLUCID_APPEND_FIRMWARE}}) {
        const std::string pdf = ScratchPath(std::string("appended-") + route.fixture);
        // Appending changes the file in place, so each run starts from a fresh copy; a copy left
        // by an earlier run would already hold the added pages.
        fs::copy_file(std::string(PELLUCID_FIXTURES) + "/" + route.fixture, pdf, fs::copy_options::overwrite_existing);
        // Counted before the update is opened, as the later page numbers are worked out from it.
        const int before = std::stoi(PdfInfo(pdf)["Pages"]);
        int32_t count = 0;
        ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), route.opened) << route.fixture;
        const std::pair<std::string, int> pages[] = {
            {ImageFixture("im-g4-3pages.tif"), 2}, {ImageFixture("rgba.png"), 0}, {ImageFixture("scan.pbm"), 0}};
        // The image file append is one function for both routes and answers PELLUCID_APPEND_FAST
        // on either, even when the open call answered PELLUCID_APPEND_FIRMWARE.
        for (const auto& [path, page] : pages)
            EXPECT_EQ(PellucidImageFileAppendWrite(path.c_str(), page, nullptr), PELLUCID_APPEND_FAST) << path;
        // A refusal writes nothing and keeps the pages so far.
        EXPECT_EQ(PellucidImageFileAppendWrite(ImageFixture("rgb12.tif").c_str(), 0, nullptr), PELLUCID_E_IMAGE_REFUSED);
        // This append takes size and resolution from the caller, while the image file functions
        // above are given just a path and a page.
        const ImageInfo jpeg{PELLUCID_IMAGE_JPEG, 120, 80, 72, 72};
        const std::string photo = ImageFixture("orient-1.jpg");
        // Append and close go in pairs: the update is closed by the function of the same route
        // that added the JPEG.
        if (route.opened == PELLUCID_APPEND_FAST) {
            EXPECT_EQ(PellucidFileAppendWrite(photo.c_str(), &jpeg), PELLUCID_APPEND_FAST);
            EXPECT_EQ(PellucidAppendClose(-1), PELLUCID_APPEND_FAST);
        } else {
            EXPECT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(photo.c_str(), &jpeg), PELLUCID_APPEND_FAST);
            EXPECT_EQ(PellucidAppendCloseForKestrelFirmRoute(-1), PELLUCID_APPEND_FAST);
        }
        std::string report;
        EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << route.fixture << ": " << report;
        // Three image pages and the JPEG make four; the refused file must not count. It is an
        // ASSERT because the rendering below needs those pages to exist.
        ASSERT_EQ(PdfInfo(pdf)["Pages"], std::to_string(before + 4)) << route.fixture;
        // New pages follow the old ones: with 2 pages before, the three images are pages 3, 4 and
        // 5 and the JPEG is page 6. The JPEG is covered by the page count and by qpdf, not by a
        // comparison of pixels.
        for (int i = 0; i < 3; ++i) {
            const Raster source = Reference(pages[i].first, pages[i].second);
            const RasterDifference d =
                Compare(RenderPage(Renderer::kMuPdf, pdf, before + 1 + i, source.width, source.height), source, 48);
            EXPECT_TRUE(d.same_size) << route.fixture << " page " << before + 1 + i;
            EXPECT_LT(d.share_over, 0.01) << route.fixture << " page " << before + 1 + i;
        }
    }
    // Without an open update: nothing to append to.
    EXPECT_EQ(PellucidImageFileAppendWrite(ImageFixture("rgb.png").c_str(), 0, nullptr), PELLUCID_E_NOT_OPEN);
}
