// SPDX-License-Identifier: Apache-2.0
// pellucid create with image files of every kind, run as a user would:
// multi-page faxes in one command, page ranges, page options, document
// texts and image lists, checked by qpdf, pdfinfo and MuPDF.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;
namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int status;
    std::string output;
};

ToolRun Tool(const std::string& arguments) {
    ToolRun r;
    r.status = pellucid_test::Run(ProgramCommand(PELLUCID_TOOL) + " " + arguments, &r.output);
    return r;
}

std::string Image(const std::string& name) {
    const std::string copy = ScratchPath("image-" + name);
    if (!fs::exists(copy)) fs::copy_file(std::string(PELLUCID_FIXTURES) + "/images/" + name, copy);
    return copy;
}

Raster Page(const std::string& path, int page) {
    const std::string out = ScratchPath("page-" + std::to_string(page) + ".ppm");
    if (pellucid_test::Run("convert " + Quote(path + "[" + std::to_string(page) + "]") + " -depth 8 ppm:" + Quote(out)) != 0)
        return Raster{};
    return ReadPpm(out);
}

}  // namespace

TEST(ToolImages, AThreePageGroup4FaxInOneCommand) {
    const std::string fax = Image("im-g4-3pages.tif"), pdf = ScratchPath("fax.pdf");
    const ToolRun r = Tool("create --date 2026-12-24 " + Quote(pdf) + " " + Quote(fax));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    std::map<std::string, std::string> info = PdfInfo(pdf);
    EXPECT_EQ(info["Pages"], "3");
    EXPECT_EQ(info["Creator"], "pellucid " PELLUCID_VERSION);
    // Each page keeps its Group 4 data: no page grows past its strip.
    EXPECT_NE(ReadFile(pdf).find("/CCITTFaxDecode"), std::string::npos);
    EXPECT_LT(fs::file_size(pdf), fs::file_size(fax) + 3 * 1200);
    for (int p = 0; p < 3; ++p) {
        const Raster source = Page(fax, p);
        const RasterDifference d = Compare(RenderPage(Renderer::kMuPdf, pdf, p + 1, source.width, source.height), source, 128);
        EXPECT_TRUE(d.same_size);
        EXPECT_LT(d.share_over, 0.002) << "page " << p + 1;
    }
}

TEST(ToolImages, PageRangesListsAndMixedKinds) {
    const std::string fax = Image("im-g4-3pages.tif");
    const std::string pdf = ScratchPath("range.pdf");
    // Pages 2 and 3 of the fax, then a PNG, a Netpbm scan and a phone photo.
    ToolRun r = Tool("create --dpi 200 " + Quote(pdf) + " " + Quote(fax + "[2-3]") + " " + Quote(Image("rgba.png")) +
                     " " + Quote(Image("scan.pbm")) + " " + Quote(Image("orient-6.jpg")));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(PdfInfo(pdf)["Pages"], "5");
    const Raster second = Page(fax, 1);
    const RasterDifference d = Compare(RenderPage(Renderer::kMuPdf, pdf, 1, second.width, second.height), second, 128);
    EXPECT_LT(d.share_over, 0.002);

    // The same pages from a list file and from standard input.
    const std::string list = ScratchPath("list.txt");
    WriteFile(list, fax + "[2-3]\n\n" + Image("rgba.png") + "\r\n" + Image("scan.pbm") + "\n");
    const std::string from_list = ScratchPath("list.pdf"), from_stdin = ScratchPath("stdin.pdf");
    r = Tool("create --dpi 200 --from-file " + Quote(list) + " " + Quote(from_list) + " " + Quote(Image("orient-6.jpg")));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(PdfInfo(from_list)["Pages"], "5");
    r = Tool("create --dpi 200 --from-file - " + Quote(from_stdin) + " < " + Quote(list));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(PdfInfo(from_stdin)["Pages"], "4");
}

TEST(ToolImages, PageSizeFitBorderRotationAndTexts) {
    const std::string pdf = ScratchPath("a4.pdf");
    const ToolRun r = Tool("create --pagesize A4 --fit into --border 10mm --rotate 90 --title 'Scans' --author 'Zoë' "
                           "--subject Fax --keywords 'a, b' " +
                           Quote(pdf) + " " + Quote(Image("rgb.png")));
    ASSERT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::string> info = PdfInfo(pdf);
    EXPECT_EQ(info["Page size"], "841.89 x 595.28 pts (A4)");  // stored landscape, shown turned
    EXPECT_EQ(info["Page rot"], "90");
    EXPECT_EQ(info["Title"], "Scans");
    EXPECT_EQ(info["Author"], "Zoë");
    EXPECT_EQ(info["Subject"], "Fax");
    EXPECT_EQ(info["Keywords"], "a, b");
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    // A file that states no resolution takes 96 pixels per inch, with a note.
    const ToolRun assumed = Tool("create " + Quote(ScratchPath("assumed.pdf")) + " " + Quote(Image("gray.png")));
    ASSERT_EQ(assumed.status, 0) << assumed.output;
    EXPECT_NE(assumed.output.find("states no resolution; its page takes 96 pixels per inch"), std::string::npos)
        << assumed.output;
    EXPECT_EQ(PdfInfo(ScratchPath("assumed.pdf"))["Page size"], "180 x 120 pts");
    const ToolRun custom = Tool("create --pagesize 100mmx50mm --fit exact " + Quote(ScratchPath("custom.pdf")) + " " +
                                Quote(Image("rgb.png")));
    ASSERT_EQ(custom.status, 0) << custom.output;
    EXPECT_EQ(PdfInfo(ScratchPath("custom.pdf"))["Page size"], "283.46 x 141.73 pts");
}

TEST(ToolImages, RefusalsInPlainWordsWriteNothing) {
    struct Case {
        std::string arguments;
        int status;
        const char* says;
    };
    const std::string pdf = ScratchPath("never.pdf");
    const Case cases[] = {
        {Quote(pdf) + " " + Quote(Image("rgb12.tif")), 1, "colour TIFF with 12-bit samples"},
        {Quote(pdf) + " " + Quote(Image("im-g4-3pages.tif") + "[2-5]"), 1, "has 3 pages"},
        {Quote(pdf) + " " + Quote(Image("im-g4-3pages.tif") + "[0]"), 1, "a page range reads [N] or [N-M]"},
        {"--mode compact --title T " + Quote(pdf) + " " + Quote(Image("rgb.png")), 2, "go with plain documents only"},
        {"--encrypt --password-stdin --author A " + Quote(pdf) + " " + Quote(Image("rgb.png")) + " < /dev/null", 2,
         "go with plain documents only"},
        {"--mode pdfa " + Quote(pdf) + " " + Quote(Image("rgb.png")) + " " + Quote(Image("rgba.png")), 1,
         "rgba.png page 1 could not be added"},
        {"--mode pdfa " + Quote(pdf) + " " + Quote(Image("rgba.png")), 1, "PDF/A-1 has no transparency"},
        {"--pagesize B7 " + Quote(pdf) + " " + Quote(Image("rgb.png")), 2, "--pagesize needs"},
        {"--fit stretch " + Quote(pdf) + " " + Quote(Image("rgb.png")), 2, "--fit needs"},
        {"--rotate 45 " + Quote(pdf) + " " + Quote(Image("rgb.png")), 2, "--rotate needs"},
        {"--encrypt=rc4-40 --password-stdin --title T " + Quote(pdf) + " " + Quote(Image("rgb.png")) + " < /dev/null",
         2, "do not apply with --encrypt=rc4-40"},
        {"--from-file " + Quote(ScratchPath("no-list.txt")) + " " + Quote(pdf), 1, "no-list.txt cannot be read"},
    };
    for (const Case& c : cases) {
        const ToolRun r = Tool("create " + c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.arguments << ": " << r.output;
        EXPECT_FALSE(Exists(pdf)) << c.arguments;
    }
}
