// Plain documents from JPEG pages, checked and rendered by real readers.
#include <gtest/gtest.h>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};

// Writes one page per fixture through the C interface.
std::string WriteDocument(const std::string& name, const std::vector<std::pair<std::string, ImageInfo>>& pages) {
    const std::string pdf = ScratchPath(name);
    EXPECT_EQ(PellucidOpen(pdf.c_str()), 1);
    EXPECT_EQ(PellucidSetupId(0, nullptr, &kDate, 1), 1);
    for (const auto& [file, info] : pages) EXPECT_EQ(PellucidFileWrite(Fixture(file).c_str(), &info), 1) << file;
    EXPECT_EQ(PellucidClose(), 1);
    return pdf;
}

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
    std::vector<std::pair<std::string, ImageInfo>> list;
    for (const Page& p : pages) list.emplace_back(p.file, p.info);
    const std::string pdf = WriteDocument("three.pdf", list);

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
