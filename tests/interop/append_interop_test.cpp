// SPDX-License-Identifier: Apache-2.0
// Appends to files of this library, of qpdf and of Ghostscript, checked by
// qpdf, poppler and MuPDF: structure, page count, page order, and the
// appended pages' pixels against their source images.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/malformed_pdfs.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

// A fixture and the route the open must name for it. AppendPages asserts that route and picks its
// write and close calls by it, and the tests expect the same value from the page order query after
// the append, so a wrong route here fails in several places.
struct Base {
    const char* fixture;
    int32_t route;
};
// Each of these fixtures has two pages, and the tests count on it: they expect 4 pages after
// adding two, and position 2 means the end. A fixture with another page count needs those numbers
// changed.
const Base kBases[] = {
    {"append-library.pdf", PELLUCID_APPEND_FAST},
    {"append-qpdf.pdf", PELLUCID_APPEND_FIRMWARE},
    {"append-gs.pdf", PELLUCID_APPEND_FIRMWARE},
};

// An image fixture with the description handed to the append call by address.
struct NewPage {
    const char* fixture;
    ImageInfo info;
};
// 240 by 320 pixels at 100 to the inch gives a page of 240 / 100 * 72 = 172.8 by 320 / 100 * 72 =
// 230.4 points.
const NewPage kJpegPage{"rgb.jpg", {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}};
const NewPage kFaxPage{"append-fax.tif", {PELLUCID_IMAGE_FAX, 160, 120, 100, 100}};

// The page objects in page order, as qpdf sees them ("page 1: 4 0 R").
std::vector<int> QpdfPageObjects(const std::string& pdf) {
    // The exit status is not looked at. If qpdf fails, the list comes out short or empty, and the
    // callers' comparisons of size or mapping catch it.
    std::string text;
    pellucid_test::Run("qpdf --show-pages " + Quote(pdf), &text);
    std::vector<int> objects;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        int page = 0, object = 0;
        // Both numbers must be read for a line to count, so the other lines qpdf prints are
        // skipped. The match after the second number has no effect on the result of sscanf.
        if (std::sscanf(line.c_str(), "page %d: %d 0 R", &page, &object) == 2) objects.push_back(object);
    }
    return objects;
}

// What the page order query must answer for that page order.
std::vector<int32_t> ExpectedMapping(const std::vector<int>& objects) {
    // Entry i is the 0-based page index of the page with the i-th smallest object number. Pages
    // with objects 4, 9, 12, 6 sort to 4, 6, 9, 12 and give 0, 3, 1, 2. The object numbers must
    // differ, as the search stops at the first match.
    std::vector<int> sorted = objects;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> out;
    for (int o : sorted)
        out.push_back(static_cast<int32_t>(std::find(objects.begin(), objects.end(), o) - objects.begin()));
    return out;
}

// Asks the library for the order and hands back its route or error through result. Each byte of
// the path becomes one UTF-16 unit, which is right for ASCII paths; a UTF-8 character of several
// bytes would be split.
std::vector<int32_t> QueryOrder(const std::string& pdf, int32_t count, int32_t* result) {
    std::u16string wide;
    for (char c : pdf) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    // Filled with -1, which is no page index, so an entry the query leaves unwritten shows up in
    // the comparison.
    std::vector<int32_t> out(static_cast<size_t>(count), -1);
    *result = PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(wide.c_str()), count,
                                                out.data());
    return out;
}

// Checks one page, counted from 1, against its source image in two independent renderers. The page
// is rendered at the image's own pixel size, so the comparison needs no scaling of the source. A
// failed ASSERT leaves this helper only; the calling test goes on.
void ExpectRendersLike(const std::string& pdf, int page, const std::string& image, const std::string& label) {
    const Raster source = DecodeImage(image);
    ASSERT_FALSE(source.empty()) << image;
    for (Renderer r : {Renderer::kPoppler, Renderer::kMuPdf}) {
        const Raster rendered = RenderPage(r, pdf, page, source.width, source.height);
        const RasterDifference d = Compare(rendered, source, 48);
        EXPECT_TRUE(d.same_size) << label << " " << RendererName(r) << " page " << page;
        // Bounds and not equality, because JPEG decoders may round samples differently.
        EXPECT_LT(d.mean, 8) << label << " " << RendererName(r) << " page " << page;
        EXPECT_LT(d.share_over, 0.03) << label << " " << RendererName(r) << " page " << page;
    }
}

// Used to show that an update left the earlier bytes alone and only added after them.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Appends the pages through the C interface on the route the open names.
void AppendPages(const std::string& pdf, const Base& base, const std::vector<NewPage>& pages, int32_t position) {
    // The open needs somewhere to put the page count, but this helper does not check it. The
    // function has to return void, since the ASSERT macros return without a value when they fail.
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), base.route) << base.fixture;
    // Open, writes and close form one sequence on one route: the route chosen here decides both
    // the write call and the close call.
    const bool fast = base.route == PELLUCID_APPEND_FAST;
    for (const NewPage& p : pages) {
        const std::string image = Fixture(p.fixture);
        ASSERT_EQ(fast ? PellucidFileAppendWrite(image.c_str(), &p.info)
                       : PellucidFileAppendWriteForKestrelFirmRoute(image.c_str(), &p.info),
                  1)
            << base.fixture << " " << p.fixture;
    }
    // The position is given once, at the close, so all pages written since the open go in as one
    // block in the order they were written. -1 puts the block at the end; any other value is the
    // number of old pages before it.
    ASSERT_EQ(fast ? PellucidAppendClose(position) : PellucidAppendCloseForKestrelFirmRoute(position), 1)
        << base.fixture;
}

}  // namespace

// With two old pages, the positions cover the front, the middle and the end, the last both as 2
// and as -1.
TEST(AppendInterop, JpegAndFaxPagesAtEveryPositionOnEveryLayout) {
    for (const Base& base : kBases) {
        for (int32_t position : {-1, 0, 1, 2}) {
            const std::string label = std::string(base.fixture) + " at " + std::to_string(position);
            const std::string pdf = ScratchPath("appended-" + std::to_string(position) + "-" + base.fixture);
            const std::string original = ReadFile(Fixture(base.fixture));
            WriteFile(pdf, original);
            // Taken before the append, to compare later by object number: the update must keep the
            // numbers of the old pages.
            const std::vector<int> old_order = QpdfPageObjects(pdf);
            ASSERT_EQ(old_order.size(), 2u) << label;

            AppendPages(pdf, base, {kJpegPage, kFaxPage}, position);

            std::string report;
            EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << label << "\n" << report;
            EXPECT_EQ(PdfInfo(pdf)["Pages"], "4") << label;
            // The fixtures end with CR LF, so the open adds nothing.
            EXPECT_TRUE(StartsWith(ReadFile(pdf), original)) << label;

            // The new pages as one block at the position, the old ones in
            // their order around them.
            const std::vector<int> order = QpdfPageObjects(pdf);
            ASSERT_EQ(order.size(), 4u) << label;
            // For position 1 the order is old, new, new, old; erasing entries 1 and 2 leaves the
            // two old pages. For -1 the block starts at index 2, after both.
            const size_t at = position == -1 ? 2 : static_cast<size_t>(position);
            std::vector<int> old_left = order;
            old_left.erase(old_left.begin() + static_cast<long>(at), old_left.begin() + static_cast<long>(at) + 2);
            EXPECT_EQ(old_left, old_order) << label;
            // The page written first gets the lower object number, so the block's own order can be
            // checked without rendering.
            EXPECT_LT(order[at], order[at + 1]) << label;
            ExpectRendersLike(pdf, static_cast<int>(at) + 1, Fixture(kJpegPage.fixture), label);
            ExpectRendersLike(pdf, static_cast<int>(at) + 2, Fixture(kFaxPage.fixture), label);

            // The query agrees with qpdf's page order.
            int32_t result = 0;
            const std::vector<int32_t> mapping = QueryOrder(pdf, 4, &result);
            // The query runs on the updated file, so this also shows that an append does not move
            // a file to the other route.
            EXPECT_EQ(result, base.route) << label;
            EXPECT_EQ(mapping, ExpectedMapping(order)) << label;
        }
    }
}

// From old pages A and B, the three updates give A J B, then F A J B, then F A J B J, with J the
// JPEG page and F the fax page. That is why pages 1, 3 and 5 are rendered below.
TEST(AppendInterop, SeveralUpdatesInARowStayValid) {
    for (const Base& base : kBases) {
        const std::string pdf = ScratchPath(std::string("twice-") + base.fixture);
        const std::string original = ReadFile(Fixture(base.fixture));
        WriteFile(pdf, original);
        AppendPages(pdf, base, {kJpegPage}, 1);
        // Kept after the first update, so the check below proves that the later two preserve that
        // update as well as the original bytes.
        const std::string once = ReadFile(pdf);
        // Opens the file anew, and AppendPages asserts the route again: an updated file must be
        // recognised just as the fixture was.
        AppendPages(pdf, base, {kFaxPage}, 0);
        AppendPages(pdf, base, {kJpegPage}, -1);
        std::string report;
        EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << base.fixture << "\n" << report;
        EXPECT_EQ(PdfInfo(pdf)["Pages"], "5") << base.fixture;
        const std::string text = ReadFile(pdf);
        EXPECT_TRUE(StartsWith(text, once)) << base.fixture;
        const std::vector<int> order = QpdfPageObjects(pdf);
        ASSERT_EQ(order.size(), 5u);
        ExpectRendersLike(pdf, 1, Fixture(kFaxPage.fixture), base.fixture);
        ExpectRendersLike(pdf, 3, Fixture(kJpegPage.fixture), base.fixture);
        ExpectRendersLike(pdf, 5, Fixture(kJpegPage.fixture), base.fixture);
        int32_t result = 0;
        EXPECT_EQ(QueryOrder(pdf, 5, &result), ExpectedMapping(order)) << base.fixture;
        EXPECT_EQ(result, base.route);
        std::string mutool;
        EXPECT_EQ(pellucid_test::Run("mutool info " + Quote(pdf), &mutool), 0) << mutool;
    }
}

// qpdf's file with every line in LF, which the old scans refused, takes an
// append through the structure reader, in its own table form.
TEST(AppendInterop, AnLfOnlyFileTakesAnAppend) {
    const std::string pdf = ScratchPath("lf.pdf");
    const std::string original = ReadFile(Fixture("append-qpdf-lf.pdf"));
    WriteFile(pdf, original);
    // Position 1 of two pages, so the new page is page 2 of 3.
    AppendPages(pdf, {"append-qpdf-lf.pdf", PELLUCID_APPEND_FIRMWARE}, {kJpegPage}, 1);
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_EQ(PdfInfo(pdf)["Pages"], "3");
    EXPECT_TRUE(StartsWith(ReadFile(pdf), original));
    ExpectRendersLike(pdf, 2, Fixture(kJpegPage.fixture), "lf");
    int32_t result = 0;
    EXPECT_EQ(QueryOrder(pdf, 3, &result), ExpectedMapping(QpdfPageObjects(pdf)));
    EXPECT_EQ(result, PELLUCID_APPEND_FIRMWARE);
}

TEST(AppendInterop, AnIndirectIdIsKeptAsTheFileHadIt) {
    // A Quartz-style file: /ID 5 0 R, its table or cross-reference stream
    // with LF line ends (the general update).
    LfPdf base;
    base.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    base.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    base.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    base.Add(4, "<< /Producer (Quartz PDFContext) >>");
    // The ID array is an object of its own, so the trailer holds only a reference to it.
    base.Add(5, "[<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");
    // The same objects in two forms. The table covers objects 0 to 5, hence /Size 6; the
    // cross-reference stream is itself object 6, hence /Size 7, and its /W makes entries of 1 + 4
    // + 2 = 7 bytes.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"indirect-id-table.pdf", base.WithTable("<< /Size 6 /Root 1 0 R /Info 4 0 R /ID 5 0 R >>")},
        {"indirect-id-stream.pdf", base.WithStream(6, "/Size 7 /Root 1 0 R /Info 4 0 R /ID 5 0 R /W [1 4 2]")},
    };
    for (const auto& c : cases) {
        const std::string pdf = ScratchPath(c.name);
        WriteFile(pdf, c.bytes);
        // The name serves only as a label in the failure messages here; the bytes come from the
        // case, not from a fixture.
        AppendPages(pdf, {c.name, PELLUCID_APPEND_FIRMWARE}, {kJpegPage}, -1);
        const std::string after = ReadFile(pdf);
        ASSERT_TRUE(StartsWith(after, c.bytes)) << c.name;
        // The search starts where the old bytes end, as the old trailer has the same text and
        // would otherwise satisfy it. The ASSERT above makes that offset meaningful.
        EXPECT_NE(after.find("/ID 5 0 R", c.bytes.size()), std::string::npos) << c.name;
        std::string report;
        EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << c.name << report;
        // Asks qpdf as well, which shows that the trailer a reader ends up with still has the
        // reference and not a copied array.
        std::string trailer;
        pellucid_test::Run("qpdf --show-object=trailer " + Quote(pdf), &trailer);
        EXPECT_NE(trailer.find("/ID 5 0 R"), std::string::npos) << c.name << trailer;
        EXPECT_EQ(PdfInfo(pdf)["Pages"], "2") << c.name;
    }
}

TEST(AppendInterop, TheToolAppendsAndReportsTheOrder) {
    for (const Base& base : kBases) {
        const std::string pdf = ScratchPath(std::string("tool-") + base.fixture);
        const std::string original = ReadFile(Fixture(base.fixture));
        WriteFile(pdf, original);
        std::string output;
        ASSERT_EQ(pellucid_test::Run(std::string(PELLUCID_TOOL) + " append " + Quote(pdf) + " " + Quote(Fixture("rgb.jpg")) + " " +
                          Quote(Fixture("gray.jpg")) + " --at 1",
                      &output),
                  0)
            << output;
        std::string report;
        EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
        EXPECT_EQ(PdfInfo(pdf)["Pages"], "4");
        EXPECT_TRUE(StartsWith(ReadFile(pdf), original));
        // With --at 1 the two images follow the first old page, as pages 2 and 3 in the order of
        // the arguments.
        ExpectRendersLike(pdf, 2, Fixture("rgb.jpg"), base.fixture);
        ExpectRendersLike(pdf, 3, Fixture("gray.jpg"), base.fixture);

        // "pellucid order": one line per page in object order, 1-based.
        ASSERT_EQ(pellucid_test::Run(std::string(PELLUCID_TOOL) + " order " + Quote(pdf), &output), 0) << output;
        std::string expected;
        const std::vector<int32_t> mapping = ExpectedMapping(QpdfPageObjects(pdf));
        // Both columns are raised by one from the 0-based mapping: 0, 3, 1, 2 prints as the pairs
        // 1 1, 2 4, 3 2 and 4 3.
        for (size_t i = 0; i < mapping.size(); ++i)
            expected += std::to_string(i + 1) + "\t" + std::to_string(mapping[i] + 1) + "\n";
        EXPECT_EQ(output, expected) << base.fixture;
    }
}

TEST(AppendInterop, TheToolLeavesTheFileAsItWasWhenItFails) {
    struct Case {
        const char* name;
        const char* fixture;
        std::string arguments;
        const char* message;
    };
    // The second case names a good image before the missing one, so a tool that had already added
    // the first page would be caught. The third passes a JPEG as the document.
    const Case cases[] = {
        {"position past the end", "append-qpdf.pdf", Quote(Fixture("rgb.jpg")) + " --at 3", "past the end"},
        {"missing image", "append-gs.pdf", Quote(Fixture("rgb.jpg")) + " " + Quote(Fixture("none.jpg")),
         "does not exist"},
        {"not a PDF", "rgb.jpg", Quote(Fixture("gray.jpg")), "does not begin with %PDF-1."},
    };
    for (const Case& c : cases) {
        const std::string pdf = ScratchPath(std::string("fail-") + c.fixture);
        const std::string original = ReadFile(Fixture(c.fixture));
        WriteFile(pdf, original);
        std::string output;
        EXPECT_EQ(pellucid_test::Run(std::string(PELLUCID_TOOL) + " append " + Quote(pdf) + " " + c.arguments, &output), 1)
            << c.name;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.name << ": " << output;
        // Compares the whole file and not just its start, so bytes left behind at the end would
        // fail too.
        EXPECT_EQ(ReadFile(pdf), original) << c.name;
    }
}

// Calls the interface directly, because AppendPages asserts that each page succeeds, and here two
// of the four must fail within one open.
TEST(AppendInterop, FailedPagesBetweenOthersLeaveAValidUpdate) {
    for (const Base& base : kBases) {
        const std::string pdf = ScratchPath(std::string("failed-") + base.fixture);
        const std::string original = ReadFile(Fixture(base.fixture));
        WriteFile(pdf, original);
        // The page count before the append, used below for the expected total.
        int32_t count = 0;
        ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), base.route);
        const bool fast = base.route == PELLUCID_APPEND_FAST;
        auto append = [&](const char* path, const ImageInfo* info) {
            return fast ? PellucidFileAppendWrite(path, info) : PellucidFileAppendWriteForKestrelFirmRoute(path, info);
        };
        const std::string gray = Fixture("gray.jpg");
        const ImageInfo gray_info{PELLUCID_IMAGE_JPEG, 240, 320, 150, 150};
        ASSERT_EQ(append(gray.c_str(), &gray_info), 1);
        // Refused before anything is written, and refused by the TIFF
        // reader after its numbers were taken: neither takes the gray page
        // along, and neither is in the document.
        const ImageInfo zero{PELLUCID_IMAGE_JPEG, 240, 320, 0, 150};
        EXPECT_EQ(append(gray.c_str(), &zero), PELLUCID_E_BAD_PAGE);
        // The file is a JPEG described as fax data, so the failure comes only once the image is
        // read.
        const ImageInfo not_a_tiff{PELLUCID_IMAGE_FAX, 240, 320, 150, 150};
        EXPECT_EQ(append(gray.c_str(), &not_a_tiff), PELLUCID_E_WRITE_IMAGE);
        const std::string rgb = Fixture(kJpegPage.fixture);
        // A good page after the two failures shows that the open append can still be used and
        // closed.
        ASSERT_EQ(append(rgb.c_str(), &kJpegPage.info), 1);
        ASSERT_EQ(fast ? PellucidAppendClose(0) : PellucidAppendCloseForKestrelFirmRoute(0), 1);

        std::string report;
        EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << base.fixture << "\n" << report;
        // Four writes were tried and two succeeded, so the total grows by 2.
        EXPECT_EQ(PdfInfo(pdf)["Pages"], std::to_string(count + 2)) << base.fixture;
        EXPECT_TRUE(StartsWith(ReadFile(pdf), original));
        // The block went in at position 0, so the good pages must be 1 and 2, with nothing from
        // the failed writes between them.
        ExpectRendersLike(pdf, 1, gray, base.fixture);
        ExpectRendersLike(pdf, 2, rgb, base.fixture);
    }
}
