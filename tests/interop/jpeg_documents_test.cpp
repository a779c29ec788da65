// SPDX-License-Identifier: Apache-2.0
// Plain documents from JPEG pages, checked and rendered by real readers.
#include <gtest/gtest.h>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};

}  // namespace

TEST(JpegInterop, RgbGrayAndCmykPagesCheckAndRenderLikeTheirSources) {
    struct Page {
        const char* file;
        ImageInfo info;
    };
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
    auto first = PdfInfo(pdf, "-f 2 -l 2");
    EXPECT_EQ(first["Page    2 size"], "115.2 x 153.36 pts");

    for (int i = 0; i < 3; ++i) {
        const Raster source = DecodeImage(Fixture(pages[i].file));
        ASSERT_FALSE(source.empty());
        for (Renderer r : {Renderer::kPoppler, Renderer::kMuPdf, Renderer::kGhostscript}) {
            const Raster page = RenderPage(r, pdf, i + 1, source.width, source.height);
            const RasterDifference d = Compare(page, source, 48);
            EXPECT_TRUE(d.same_size) << RendererName(r) << " page " << i + 1;
            // CMYK conversion differs between readers and ImageMagick more
            // than decoding does; the shape must still be the same.
            const double mean_limit = i == 2 ? 24 : 6;
            EXPECT_LT(d.mean, mean_limit) << RendererName(r) << " page " << i + 1;
            EXPECT_LT(d.share_over, i == 2 ? 0.25 : 0.02) << RendererName(r) << " page " << i + 1;
        }
    }
}
