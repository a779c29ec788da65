// SPDX-License-Identifier: Apache-2.0
// Plain documents from JPEG pages, checked and rendered by real readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

// Two tests write PDF documents from JPEG fixtures and leave the verdict to outside programs. qpdf
// checks the file, pdfinfo reports page count and size, and the renderers draw each page at its
// source's pixel size for comparison with the decoded JPEG. The first test writes through a
// helper. The second makes the open, setup, write and close calls itself, in that order, because
// it needs refused writes between accepted ones.
const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};

}  // namespace

TEST(JpegInterop, RgbGrayAndCmykPagesCheckAndRenderLikeTheirSources) {
    struct Page {
        const char* file;
        ImageInfo info;
    };
    // The order here is the page order of the document, and the loop below relies on it for both
    // the page number and the CMYK limits.
    const Page pages[] = {
        {"rgb.jpg", {1, 240, 320, 100, 100}},
        {"gray.jpg", {1, 240, 320, 150, 150}},
        {"cmyk.jpg", {1, 240, 320, 100, 100}},
    };
    std::vector<PageFile> list;
    for (const Page& p : pages) list.push_back({Fixture(p.file), p.info});
    const std::string pdf = WritePlainDocument(ScratchPath("three.pdf"), kDate, list);

    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    auto info = PdfInfo(pdf);
    EXPECT_EQ(info["Pages"], "3");
    // The gray page is the one at 150 pixels per inch: 240 / 150 * 72 gives 115.2 points. 320 /
    // 150 is 2.1333 inches, and the expected 153.36 is 2.13 * 72, so the height counts in
    // hundredths of an inch.
    auto first = PdfInfo(pdf, "-f 2 -l 2");
    EXPECT_EQ(first["Page    2 size"], "115.2 x 153.36 pts");

    for (int i = 0; i < 3; ++i) {
        const Raster source = DecodeImage(Fixture(pages[i].file));
        ASSERT_FALSE(source.empty());
        for (Renderer r : {Renderer::kPoppler, Renderer::kMuPdf, Renderer::kGhostscript}) {
            // Drawing at the source's own pixel size lets the two rasters be compared without
            // scaling either.
            const Raster page = RenderPage(r, pdf, i + 1, source.width, source.height);
            const RasterDifference d = Compare(page, source, 48);
            EXPECT_TRUE(d.same_size) << RendererName(r) << " page " << i + 1;
            // CMYK conversion differs between readers and ImageMagick more
            // than decoding does; the shape must still be the same.
            const double mean_limit = i == 2 ? 24 : 6;
            EXPECT_LT(d.mean, mean_limit) << RendererName(r) << " page " << i + 1;
            // Index 2 is the CMYK entry, so moving it in the table would give its loose limits to
            // another page.
            EXPECT_LT(d.share_over, i == 2 ? 0.25 : 0.02) << RendererName(r) << " page " << i + 1;
        }
    }
}

TEST(JpegInterop, FailedPagesBetweenOthersLeaveADocumentEveryReaderRenders) {
    for (int32_t mode : {PELLUCID_MODE_PLAIN, PELLUCID_MODE_ENCRYPTED}) {
        const std::string label = mode == PELLUCID_MODE_PLAIN ? "plain" : "encrypted";
        // The empty password also marks the plain pass further down, where it picks the qpdf
        // check, the pdfinfo option and the renderers.
        const std::string password = mode == PELLUCID_MODE_PLAIN ? "" : "secret";
        const std::string pdf = ScratchPath(label + "-failed.pdf");
        const std::string rgb = Fixture("rgb.jpg"), gray = Fixture("gray.jpg");
        const ImageInfo rgb_info{1, 240, 320, 100, 100}, gray_info{1, 240, 320, 150, 150};
        ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
        // The plain setup takes the fixed date and no password, the encrypted one a password and
        // no date.
        ASSERT_EQ(mode == PELLUCID_MODE_PLAIN ? PellucidSetupId(mode, nullptr, &kDate, 1)
                                              : PellucidSetupId(mode, password.c_str(), nullptr, 1),
                  1);
        ASSERT_EQ(PellucidFileWrite(rgb.c_str(), &rgb_info), 1);
        // Refused by the TIFF reader, and of an unknown kind: both keep
        // their numbers and are left out.
        const ImageInfo not_a_tiff{PELLUCID_IMAGE_FAX, 240, 320, 100, 100}, unknown{3, 240, 320, 100, 100};
        EXPECT_EQ(PellucidFileWrite(rgb.c_str(), &not_a_tiff), 0);
        EXPECT_EQ(PellucidFileWrite(rgb.c_str(), &unknown), 0);
        // This fourth write must succeed after two refusals, and its page becomes the second of
        // the document.
        ASSERT_EQ(PellucidFileWrite(gray.c_str(), &gray_info), 1);
        ASSERT_EQ(PellucidClose(), 1);

        std::string report;
        EXPECT_TRUE(password.empty() ? QpdfCheckPasses(pdf, &report)
                                     : QpdfCheckPassesWithPassword(pdf, password, &report))
            << label << "\n" << report;
        // Four writes with two refused leave two pages; a refused page must not be counted in the
        // page tree.
        EXPECT_EQ(PdfInfo(pdf, password.empty() ? "" : "-upw " + password)["Pages"], "2") << label;
        // MuPDF's exit status on encrypted content streams says nothing
        // (the tab before endstream; encrypted_interop_test.cpp), so it
        // draws the plain document only.
        std::vector<Renderer> renderers{Renderer::kPoppler, Renderer::kGhostscript};
        if (password.empty()) renderers.push_back(Renderer::kMuPdf);
        const std::string sources[] = {rgb, gray};
        for (int i = 0; i < 2; ++i) {
            const Raster source = DecodeImage(sources[i]);
            ASSERT_FALSE(source.empty());
            for (Renderer r : renderers) {
                // Page i + 1 is matched with accepted source i, so the gray JPEG is expected on
                // page 2 with no blank page for the refused ones.
                const Raster page = RenderPage(r, pdf, i + 1, source.width, source.height, password);
                const RasterDifference d = Compare(page, source, 48);
                EXPECT_TRUE(d.same_size) << label << " " << RendererName(r) << " page " << i + 1;
                EXPECT_LT(d.mean, 6) << label << " " << RendererName(r) << " page " << i + 1;
                EXPECT_LT(d.share_over, 0.02) << label << " " << RendererName(r) << " page " << i + 1;
            }
        }
    }
}
