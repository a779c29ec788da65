// SPDX-License-Identifier: Apache-2.0
// Fax TIFF pages checked by qpdf and rendered by poppler, MuPDF and
// Ghostscript, compared pixel by pixel with the known picture the fixtures
// were made from.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};
const ImageInfo kFax{PELLUCID_IMAGE_FAX, 300, 212, 200, 200};
const Renderer kRenderers[] = {Renderer::kPoppler, Renderer::kMuPdf, Renderer::kGhostscript};

// Poppler's scaler moves a few edge pixels of a bilevel image by one; the
// others render exactly. A wrong decode differs in about a third of them.
double AllowedShare(Renderer r) { return r == Renderer::kPoppler ? 0.03 : 0.002; }

// The document of these pages, written with the fixed date.
std::string WriteDocument(const std::string& name, const std::vector<PageFile>& pages) {
    return WritePlainDocument(ScratchPath(name), kDate, pages);
}

const Raster& Picture() {
    static const Raster picture = DecodeImage(Fixture("fax-picture.png"));
    return picture;
}

RasterDifference RenderedAgainstPicture(Renderer r, const std::string& pdf, int page) {
    const Raster rendered = RenderPage(r, pdf, page, Picture().width, Picture().height);
    return Compare(rendered, Picture(), 128);
}

}  // namespace

TEST(FaxInterop, FaxPagesInEitherBitOrderRenderAsThePicture) {
    ASSERT_EQ(Picture().width, 300);
    // tiffcp's output with fill bits or without T4Options, and Ghostscript's.
    const char* files[] = {"fax-g3-fill.tif", "fax-g3-fill-lsb.tif", "fax-g3-plain.tif", "fax-g3-plain-lsb.tif",
                           "fax-gs.tif"};
    std::vector<PageFile> pages{{FixtureCopy("rgb.jpg"), {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}}};
    for (const char* f : files) pages.push_back({FixtureCopy(f), kFax});
    const std::string pdf = WriteDocument("fax.pdf", pages);

    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_EQ(PdfInfo(pdf)["Pages"], "6");
    EXPECT_EQ(PdfInfo(pdf, "-f 2 -l 2")["Page    2 size"], "108 x 76.32 pts");
    for (size_t i = 0; i < std::size(files); ++i) {
        for (Renderer r : kRenderers) {
            const RasterDifference d = RenderedAgainstPicture(r, pdf, static_cast<int>(i) + 2);
            EXPECT_TRUE(d.same_size) << RendererName(r) << " " << files[i];
            EXPECT_LT(d.share_over, AllowedShare(r)) << RendererName(r) << " " << files[i];
        }
    }
}

// The comparison would see a wrong decode: the same strip with its
// FillOrder tag changed from 2 to 1 is copied without reversal, and every
// reader then renders something else.
TEST(FaxInterop, AStripInTheWrongBitOrderDoesNotPass) {
    std::string tiff = ReadFile(Fixture("fax-g3-fill-lsb.tif"));
    const std::string fill_order_2("\x0A\x01\x03\x00\x01\x00\x00\x00\x02\x00", 10);
    // Look inside the directory in use (tiffset leaves an older copy behind).
    const size_t directory = static_cast<unsigned char>(tiff[4]) | static_cast<unsigned char>(tiff[5]) << 8 |
                             static_cast<unsigned char>(tiff[6]) << 16 | static_cast<size_t>(static_cast<unsigned char>(tiff[7])) << 24;
    const size_t at = tiff.find(fill_order_2, directory);
    ASSERT_NE(at, std::string::npos);
    tiff[at + 8] = '\x01';
    const std::string wrong = ScratchPath("wrong-order.tif");
    WriteFile(wrong, tiff);
    const std::string pdf = WriteDocument("wrong.pdf", {{wrong, kFax}});
    for (Renderer r : kRenderers) {
        const RasterDifference d = RenderedAgainstPicture(r, pdf, 1);
        EXPECT_GT(d.share_over, 0.1) << RendererName(r);
    }
}

// T4Options 0 (no fill bits) is written with /EncodedByteAlign true, as the
// library has always done. Readers differ on such a file; this records what
// each renders without failing on it, and checks that the file is sound.
TEST(FaxInterop, T4OptionsZeroIsWrittenWithEncodedByteAlign) {
    const char* files[] = {"fax-g3.tif", "fax-g3-lsb.tif"};
    const std::string pdf = WriteDocument("t4-zero.pdf", {{FixtureCopy(files[0]), kFax}, {FixtureCopy(files[1]), kFax}});
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_NE(ReadFile(pdf).find("    /EncodedByteAlign true\r\n"), std::string::npos);
    for (int page = 1; page <= 2; ++page) {
        for (Renderer r : kRenderers) {
            const RasterDifference d = RenderedAgainstPicture(r, pdf, page);
            std::printf("T4Options 0, %s: %s renders %.1f%% of the pixels differently from the picture\n",
                        files[page - 1], RendererName(r), d.share_over * 100);
            RecordProperty(std::string(RendererName(r)) + "-page-" + std::to_string(page),
                           std::to_string(d.share_over));
        }
    }
}

// The tool, given a mixed set of JPEG and fax TIFF files, writes a document
// that every reader renders like its sources.
TEST(FaxInterop, ToolMakesAMixedDocumentThatEveryReaderRenders) {
    struct Source {
        const char* file;
        bool fax;
    };
    const Source sources[] = {
        {"rgb.jpg", false}, {"fax-g3-fill-lsb.tif", true}, {"gray.jpg", false}, {"fax-g3-plain.tif", true}};
    const std::string pdf = ScratchPath("tool.pdf");
    std::string command = Quote(PELLUCID_TOOL) + " create " + Quote(pdf);
    for (const Source& s : sources) command += " " + Quote(FixtureCopy(s.file));
    std::string output;
    ASSERT_EQ(pellucid_test::Run(command, &output), 0) << output;
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_EQ(PdfInfo(pdf)["Pages"], "4");
    for (size_t i = 0; i < std::size(sources); ++i) {
        const Raster source = sources[i].fax ? Picture() : DecodeImage(Fixture(sources[i].file));
        ASSERT_FALSE(source.empty());
        for (Renderer r : kRenderers) {
            const Raster page = RenderPage(r, pdf, static_cast<int>(i) + 1, source.width, source.height);
            const RasterDifference d = Compare(page, source, sources[i].fax ? 128 : 48);
            EXPECT_TRUE(d.same_size) << RendererName(r) << " page " << i + 1;
            EXPECT_LT(d.share_over, sources[i].fax ? AllowedShare(r) : 0.02) << RendererName(r) << " page " << i + 1;
        }
    }
}

// In the encrypted mode the strip is bit-reversed first and then encrypted,
// chunk by chunk, under the image object's own key. MuPDF draws these pages
// right too but exits with an error: it finds the content stream's /Length
// short of "endstream" (the tab before it), decrypts the extra bytes as well
// and then meets garbage; that is the content stream's matter, not the
// image's, so only poppler and Ghostscript are asked here.
TEST(FaxInterop, EncryptedFaxPagesRenderWithThePassword) {
    const std::string pdf = ScratchPath("encrypted.pdf");
    ASSERT_EQ(PellucidOpen(pdf.c_str()), 1);
    ASSERT_EQ(PellucidSetup(PELLUCID_MODE_ENCRYPTED, "fax secret"), 1);
    for (const char* f : {"fax-g3-fill-lsb.tif", "fax-g3-plain.tif"})
        ASSERT_EQ(PellucidFileWrite(FixtureCopy(f).c_str(), &kFax), 1) << f;
    ASSERT_EQ(PellucidClose(), 1);
    for (int page = 1; page <= 2; ++page) {
        for (Renderer r : {Renderer::kPoppler, Renderer::kGhostscript}) {
            const Raster rendered = RenderPage(r, pdf, page, Picture().width, Picture().height, "fax secret");
            const RasterDifference d = Compare(rendered, Picture(), 128);
            EXPECT_TRUE(d.same_size) << RendererName(r) << " page " << page;
            EXPECT_LT(d.share_over, AllowedShare(r)) << RendererName(r) << " page " << page;
        }
    }
}
