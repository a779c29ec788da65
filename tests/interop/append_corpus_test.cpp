// SPDX-License-Identifier: Apache-2.0
// One page appended at the start, after the first page, in the middle and
// at the end of every file of the reader's corpus (every producer at hand
// and hand-built nested trees): qpdf checks the result, its page list is
// the old one with the new page at the position, the old pages render in
// poppler and MuPDF exactly as before, the new page like its image, the old
// bytes are an unchanged prefix, Info keeps its entries, and the update
// takes the file's own form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

const ImageInfo kPage{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};

// qpdf's pages ("N G R") in order.
std::vector<std::string> QpdfPages(const std::string& pdf) {
    std::string text;
    Run("qpdf --json --json-key=pages " + Quote(pdf) +
            " | python3 -c 'import json, sys\nfor p in json.load(sys.stdin)[\"pages\"]: print(p[\"object\"])'",
        &text);
    std::vector<std::string> pages;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" R") != std::string::npos) pages.push_back(line);
    return pages;
}

// The Info dictionary's entries as qpdf decodes them, but /ModDate.
std::string QpdfInfo(const std::string& pdf) {
    std::string text;
    Run("qpdf --json --json-key=objects " + Quote(pdf) +
            " | python3 -c 'import json, sys\n"
            "d = json.load(sys.stdin)\n"
            "objs = d[\"qpdf\"][1]\n"
            "t = objs[\"trailer\"][\"value\"]\n"
            "i = t.get(\"/Info\")\n"
            "v = objs.get(\"obj:\" + i, {}).get(\"value\", {}) if i else {}\n"
            "print(sorted((k, json.dumps(x)) for k, x in v.items() if k != \"/ModDate\"))'",
        &text);
    return text;
}

// The first element of the trailer's /ID, as qpdf reads it ("" without one).
std::string QpdfFirstId(const std::string& pdf) {
    std::string text;
    Run("qpdf --json --json-key=objects " + Quote(pdf) +
            " | python3 -c 'import json, sys\n"
            "t = json.load(sys.stdin)[\"qpdf\"][1][\"trailer\"][\"value\"]\n"
            "print(t[\"/ID\"][0] if \"/ID\" in t else \"\")'",
        &text);
    return text;
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(PELLUCID_FIXTURES "/reader")) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() == ".pdf" && name.rfind("encrypted-", 0) != 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool IsStreamSection(const std::string& pdf) {
    const size_t at = pdf.rfind("startxref");
    const long offset = std::stol(pdf.substr(at + 9));
    return pdf.compare(static_cast<size_t>(offset), 4, "xref") != 0;
}

}  // namespace

TEST(AppendCorpus, EveryFileTakesAPageAtEveryPosition) {
    const std::string image = Fixture("rgb.jpg");
    const Raster source = DecodeImage(image);
    ASSERT_FALSE(source.empty());
    const std::vector<std::string> names = CorpusFiles();
    ASSERT_GE(names.size(), 20u);
    for (const std::string& name : names) {
        const std::string original_path = std::string(PELLUCID_FIXTURES "/reader/") + name;
        const std::string original = ReadFile(original_path);
        const std::vector<std::string> old_pages = QpdfPages(original_path);
        ASSERT_FALSE(old_pages.empty()) << name;
        const int k = static_cast<int>(old_pages.size());
        const std::string old_info = QpdfInfo(original_path);
        const std::string old_id = QpdfFirstId(original_path);
        // Renders are written beside the file they render, so the originals
        // are rendered from a scratch copy, never in the source tree.
        const std::string original_copy = ScratchPath("corpus-original-" + name);
        WriteFile(original_copy, original);
        std::vector<Raster> before_poppler, before_mupdf;
        for (int p = 1; p <= k; ++p) {
            before_poppler.push_back(RenderPage(Renderer::kPoppler, original_copy, p, 60, 80));
            before_mupdf.push_back(RenderPage(Renderer::kMuPdf, original_copy, p, 60, 80));
        }
        for (int position : {-1, 0, 1, k / 2}) {
            const std::string label = name + " at " + std::to_string(position);
            const std::string pdf = ScratchPath("corpus-" + std::to_string(position) + "-" + name);
            WriteFile(pdf, original);
            int32_t count = 0;
            const int32_t route = PellucidAppendWriteOpen(pdf.c_str(), &count);
            ASSERT_TRUE(route == PELLUCID_APPEND_FAST || route == PELLUCID_APPEND_FIRMWARE) << label << ": " << route;
            EXPECT_EQ(count, k) << label;
            const bool fast = route == PELLUCID_APPEND_FAST;
            ASSERT_EQ(fast ? PellucidFileAppendWrite(image.c_str(), &kPage)
                           : PellucidFileAppendWriteForKestrelFirmRoute(image.c_str(), &kPage),
                      1)
                << label;
            ASSERT_EQ(fast ? PellucidAppendClose(position) : PellucidAppendCloseForKestrelFirmRoute(position), 1)
                << label;

            const std::string text = ReadFile(pdf);
            EXPECT_TRUE(text.compare(0, original.size(), original) == 0) << label;
            EXPECT_EQ(IsStreamSection(text), IsStreamSection(original)) << label;
            std::string report;
            EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << label << "\n" << report;
            const std::vector<std::string> pages = QpdfPages(pdf);
            ASSERT_EQ(pages.size(), old_pages.size() + 1) << label;
            const size_t at = position == -1 ? old_pages.size() : static_cast<size_t>(position);
            std::vector<std::string> old_left = pages;
            old_left.erase(old_left.begin() + static_cast<long>(at));
            EXPECT_EQ(old_left, old_pages) << label;
            EXPECT_EQ(QpdfInfo(pdf), old_info) << label;
            // /ID keeps its first element (the library's own updates write none).
            if (route == PELLUCID_APPEND_FIRMWARE && old_id.size() > 1) {
                EXPECT_EQ(QpdfFirstId(pdf), old_id) << label;
            }
            EXPECT_EQ(PdfInfo(pdf)["Pages"], std::to_string(k + 1)) << label;

            for (Renderer r : {Renderer::kPoppler, Renderer::kMuPdf}) {
                const Raster page = RenderPage(r, pdf, static_cast<int>(at) + 1, source.width, source.height);
                const RasterDifference d = Compare(page, source, 48);
                EXPECT_TRUE(d.same_size && d.mean < 8 && d.share_over < 0.03)
                    << label << " " << RendererName(r) << ": the new page";
                for (int p = 0; p < k; ++p) {
                    const int shown = p < static_cast<int>(at) ? p + 1 : p + 2;
                    const Raster after = RenderPage(r, pdf, shown, 60, 80);
                    const Raster& before = r == Renderer::kPoppler ? before_poppler[p] : before_mupdf[p];
                    EXPECT_FALSE(before.empty() || after.empty()) << label << ": old page " << p + 1;
                    EXPECT_EQ(after.rgb, before.rgb) << label << " " << RendererName(r) << ": old page " << p + 1;
                }
            }

            // The page count and order queries read the same tree.
            const std::u16string wide = Utf16Path(pdf);
            int32_t pages_now = 0;
            EXPECT_EQ(PellucidGetPageCount(reinterpret_cast<const PellucidWChar*>(wide.c_str()), &pages_now),
                      route)
                << label;
            EXPECT_EQ(pages_now, k + 1) << label;
        }
    }
}
