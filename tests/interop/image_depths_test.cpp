// SPDX-License-Identifier: Apache-2.0
// Sample depths other than the usual 8 and 16 bits (Netpbm files whose
// maxval is 1, 15 or 4095) and PNGs with 16-bit alpha, checked twice: the
// samples of the page's image and of its soft mask, as qpdf decodes them,
// are the file's own as ImageMagick decodes it at the depth the page
// stores; and poppler and MuPDF draw the page as ImageMagick draws the
// file on white.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <string>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;
namespace fs = std::filesystem;

namespace {

const DocumentDate kDate{2026, 12, 24, 6, 30, 0, 0};

struct DepthCase {
    const char* file;           // in tests/fixtures/depths (scripts/make-depth-fixtures.sh)
    int stored_bits;            // the page image's BitsPerComponent; 0: not a Flate image (Group 4)
    bool alpha;                 // the page has a soft mask, of stored_bits too
    int render_tolerance;       // levels of 255 a drawn pixel may be off, and why
};

// A 16-bit sample is drawn from its high byte, where ImageMagick rounds it
// to the nearest 8-bit level: one level apart at most. On a soft mask each
// reader blends colour and coverage and rounds once more: two at most.
const DepthCase kCases[] = {
    {"gray-1.pgm", 8, false, 0},
    {"colour-1.ppm", 8, false, 0},
    {"gray-15.pgm", 8, false, 0},
    {"gray-15-plain.pgm", 8, false, 0},
    {"colour-15.ppm", 8, false, 0},
    {"gray-4095.pgm", 16, false, 1},
    {"colour-4095.ppm", 16, false, 1},
    {"colour-4095-plain.ppm", 16, false, 1},
    {"bilevel.pbm", 0, false, 0},
    {"rgba16.png", 16, true, 2},
    {"gray-alpha16.png", 16, true, 2},
};

std::string DepthFixture(const std::string& name) {
    const std::string copy = ScratchPath("depth-" + name);
    if (!fs::exists(copy)) fs::copy_file(std::string(PELLUCID_FIXTURES) + "/depths/" + name, copy);
    return copy;
}

// The file drawn by ImageMagick on white, 8 bits per channel.
Raster OnWhite(const std::string& path) {
    const std::string out = ScratchPath("depth-reference.ppm");
    if (Run("convert " + Quote(path) + " -background white -alpha remove -colorspace sRGB -depth 8 ppm:" + Quote(out)) !=
        0)
        return Raster{};
    return ReadPpm(out);
}

// The file's samples as ImageMagick decodes them at bits per sample (big
// endian, as PDF stores them): its colour or grey, or its alpha.
std::string Samples(const std::string& path, bool grey, int bits, bool alpha) {
    const std::string out = ScratchPath("depth-samples.raw");
    const std::string command = "convert " + Quote(path) + (alpha ? " -alpha extract" : " -alpha off") +
                                " -depth " + std::to_string(bits) + " -endian MSB " + (grey || alpha ? "gray:" : "rgb:") +
                                Quote(out);
    if (Run(command) != 0) return "";
    return ReadFile(out);
}

// Object number of the first page's first image, and of its soft mask
// (0 when none), as qpdf finds them.
struct PageImage {
    int image = 0, mask = 0;
    bool grey = false;
};
PageImage FindImage(const std::string& pdf) {
    PageImage found;
    std::string out;
    Run("qpdf --show-pages --with-images " + Quote(pdf), &out);
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(/Im\w*: (\d+) 0 R)"))) return found;
    found.image = std::stoi(m[1]);
    Run("qpdf --show-object=" + std::to_string(found.image) + " " + Quote(pdf), &out);
    if (std::regex_search(out, m, std::regex(R"(/SMask (\d+) 0 R)"))) found.mask = std::stoi(m[1]);
    found.grey = out.find("/DeviceGray") != std::string::npos;
    return found;
}

// The stream's samples, qpdf's decoding of its filter and predictor.
std::string Decoded(const std::string& pdf, int object) {
    const std::string out = ScratchPath("depth-decoded.raw");
    // qpdf's warning about the /Size convention goes elsewhere; its exit
    // status 3 says only that it warned.
    const int status = Run("qpdf --show-object=" + std::to_string(object) + " --filtered-stream-data " + Quote(pdf) +
                           " >" + Quote(out) + " 2>" + Quote(out + ".log") + " || test $? = 3");
    if (status != 0) return "";
    return ReadFile(out);
}

class ImageDepths : public ::testing::TestWithParam<DepthCase> {};

}  // namespace

TEST_P(ImageDepths, TheSamplesAndTheDrawnPageAreTheFilesOwn) {
    const DepthCase& c = GetParam();
    const std::string path = DepthFixture(c.file);
    const std::string pdf = ScratchPath("depth.pdf");
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), PELLUCID_OK);
    ASSERT_EQ(PellucidSetupDocument(PELLUCID_MODE_PLAIN, nullptr, &kDate, nullptr), PELLUCID_OK);
    ASSERT_EQ(PellucidImageFileWrite(path.c_str(), 0, nullptr), PELLUCID_OK);
    ASSERT_EQ(PellucidClose(), PELLUCID_OK);
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;

    const PageImage image = FindImage(pdf);
    ASSERT_NE(image.image, 0);
    EXPECT_EQ(image.mask != 0, c.alpha);
    if (c.stored_bits != 0) {
        const std::string samples = Samples(path, image.grey, c.stored_bits, false);
        ASSERT_FALSE(samples.empty());
        EXPECT_TRUE(Decoded(pdf, image.image) == samples) << "the image's samples";
        if (c.alpha && image.mask != 0) {
            EXPECT_TRUE(Decoded(pdf, image.mask) == Samples(path, true, c.stored_bits, true)) << "the soft mask";
        }
    }

    const Raster source = OnWhite(path);
    ASSERT_FALSE(source.empty());
    for (Renderer r : {Renderer::kPoppler, Renderer::kMuPdf}) {
        const Raster page = RenderPageCentres(r, pdf, 1, source.width, source.height);
        const RasterDifference d = Compare(page, source, c.render_tolerance);
        EXPECT_TRUE(d.same_size) << RendererName(r);
        EXPECT_EQ(d.share_over, 0) << RendererName(r) << ": mean difference " << d.mean;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ImageDepths, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.file;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});
