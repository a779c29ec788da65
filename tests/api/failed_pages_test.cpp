// SPDX-License-Identifier: Apache-2.0
// A page that fails keeps its three object numbers but is left out of the
// document: at the close its objects are free entries, and the page tree
// lists exactly the pages that succeeded, so every reader opens the file.
// The same on both append routes, where a failed page no longer takes the
// pages appended before it along.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/file_size_limit.h"
#include "support/pdf_builder.h"
#include "support/reader_checks.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

// Puts a failing page among good ones and checks that the finished document keeps the good ones
// and marks the failed one's objects free. One suite writes new documents, plain and encrypted;
// the other appends on the fast and the firmware route. Both run through kFailures and hand
// FailingPage their own page call, then read the last page tree and cross-reference section back
// with LastKids and LastEntries and let outside readers judge the file. Open, pages and close work
// on state the library holds, so their order matters.
const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};
// A whole entry with its line end, 20 bytes, so it can be compared directly with what LastEntries
// returns.
const std::string kFree = "0000000000 00000 f\r\n";

// The Kids of the file's last Pages object.
std::vector<int> LastKids(const std::string& pdf) {
    // Searches from the end because an appended file still holds its older Pages object. Without a
    // Pages object the list is empty.
    std::vector<int> kids;
    size_t at = pdf.rfind("/Type /Pages\r\n\t/Kids[\r\n");
    if (at == std::string::npos) return kids;
    // The 15 bytes skipped are "/Type /Pages", its CR LF and the tab. The next line end is then
    // the one after "/Kids[", and the first kid's line starts behind it.
    at = pdf.find("\r\n", at + 15) + 2;
    // Kid lines begin with two tabs and the closing bracket's line with one, which ends the loop.
    // stoi stops at the first character after the object number.
    while (pdf.compare(at, 2, "\t\t") == 0) {
        kids.push_back(std::stoi(pdf.substr(at + 2)));
        at = pdf.find("\r\n", at) + 2;
    }
    return kids;
}

// The entry lines of the last cross-reference section, subsection heads
// left out.
std::vector<std::string> LastEntries(const std::string& pdf) {
    std::vector<std::string> entries;
    // Needs a closed document with a cross-reference section. The 8 bytes skipped are "xref" and
    // the line ends around it, leaving the first subsection head.
    size_t at = pdf.rfind("\r\nxref\r\n") + 8;
    const size_t end = pdf.find("trailer", at);
    while (at < end) {
        const size_t line_end = pdf.find("\r\n", at) + 2;
        const std::string line = pdf.substr(at, line_end - at);
        // Entries are 20 bytes long and subsection heads are shorter, so the length tells them
        // apart. The result is one flat list: an index equals an object number only where the
        // section is a single run from object 0.
        if (line.size() == 20) entries.push_back(line);
        at = line_end;
    }
    return entries;
}

// How a page is made to fail.
enum class Failure { kUnknownKind, kRefusedTiff, kWriteCutShort };

struct FailureCase {
    const char* name;
    Failure failure;
};

const FailureCase kFailures[] = {
    {"unknown kind", Failure::kUnknownKind},
    {"a JPEG given as a fax TIFF", Failure::kRefusedTiff},
#if !defined(_WIN32)
    {"a write cut short in the image", Failure::kWriteCutShort},
#endif
};

// Writes one page that fails as the case says, through write_page.
template <typename WritePage>
int32_t FailingPage(const FailureCase& c, const std::string& output, const std::string& jpeg, const ImageInfo& good,
                    WritePage&& write_page) {
    // Starts from the good page's values so that one thing alone is wrong. For the refused TIFF
    // the path stays the JPEG's, and only the stated kind changes.
    ImageInfo info = good;
    if (c.failure == Failure::kUnknownKind) info.kind = 3;
    if (c.failure == Failure::kRefusedTiff) info.kind = PELLUCID_IMAGE_FAX;
#if !defined(_WIN32)
    if (c.failure == Failure::kWriteCutShort) {
        // The output may grow by 100 bytes: part of the image's head.
        const FileSizeLimit limit(ReadFile(output).size() + 100);
        return write_page(jpeg, info);
    }
#else
    (void)output;
#endif
    return write_page(jpeg, info);
}

class NativeFailedPage : public testing::TestWithParam<int32_t> {};

}  // namespace

// Each page takes three numbers, the page object last. The first page has 4 to 6, the failed one 7
// to 9 and the third 10 to 12, which gives Kids 6 and 12 and a Count of 2.
TEST_P(NativeFailedPage, IsLeftOutAndItsNumbersAreFree) {
    const int32_t mode = GetParam();
    const ImageInfo good{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};
    for (const FailureCase& c : kFailures) {
        const std::string pdf = ScratchPath("failed.pdf");
        const std::string jpeg = FixtureCopy("rgb.jpg");
        ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1) << c.name;
        // The encrypted mode is set up with a password and no date, the plain one with the fixed
        // date and no password.
        ASSERT_EQ(mode == PELLUCID_MODE_ENCRYPTED ? PellucidSetupId(mode, "secret", nullptr, 1)
                                                  : PellucidSetupId(mode, nullptr, &kDate, 1),
                  1);
        EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &good), 1) << c.name;
        EXPECT_EQ(FailingPage(c, pdf, jpeg, good,
                              [](const std::string& path, const ImageInfo& info) {
                                  return PellucidFileWrite(path.c_str(), &info);
                              }),
                  0)
            << c.name;
        EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &good), 1) << c.name;
        ASSERT_EQ(PellucidClose(), 1) << c.name;

        const std::string doc = ReadFile(pdf);
        // The page after the failed one keeps its numbers 10, 11, 12.
        EXPECT_NE(doc.find("12 0 obj\r\n\t<<\r\n\t/Type /Page\r\n"), std::string::npos) << c.name;
        EXPECT_EQ(LastKids(doc), (std::vector<int>{6, 12})) << c.name;
        EXPECT_NE(doc.find("\t]\r\n\t/Count 2\r\n"), std::string::npos) << c.name;
        const std::vector<std::string> entries = LastEntries(doc);
        // Objects 0 to 12 make 13 entries; an encrypted document has one more. This is an ASSERT
        // because the lines below index the list by object number.
        ASSERT_EQ(entries.size(), mode == PELLUCID_MODE_ENCRYPTED ? 14u : 13u) << c.name;
        for (int object : {7, 8, 9}) EXPECT_EQ(entries[object], kFree) << c.name << ", object " << object;
        // The counterpart of the check above: the good pages' objects must not have been freed
        // along with the failed one's.
        for (int object : {4, 5, 6, 10, 11, 12}) EXPECT_NE(entries[object], kFree) << c.name << ", object " << object;
        EXPECT_NE(doc.find(mode == PELLUCID_MODE_ENCRYPTED ? "/Size 13\r\n" : "/Size 12\r\n"), std::string::npos);
        ExpectQpdfCheckPasses(pdf, mode == PELLUCID_MODE_ENCRYPTED ? "secret" : "");
        ExpectPdfInfoFields(pdf, mode == PELLUCID_MODE_ENCRYPTED ? "-upw secret" : "", {{"Pages", "2"}});
    }
}

TEST_P(NativeFailedPage, OnlyFailedPagesMakeNoDocument) {
    const int32_t mode = GetParam();
    const std::string pdf = ScratchPath("none.pdf");
    const std::string jpeg = FixtureCopy("rgb.jpg");
    // Kind 3 is the one FailingPage uses for an unknown kind.
    const ImageInfo bad{3, 240, 320, 100, 100};
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    ASSERT_EQ(mode == PELLUCID_MODE_ENCRYPTED ? PellucidSetupId(mode, "secret", nullptr, 1)
                                              : PellucidSetupId(mode, nullptr, &kDate, 1),
              1);
    EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &bad), 0);
    EXPECT_EQ(PellucidClose(), 0) << "a document of no pages is no document";
    // Nothing of the close was written.
    const std::string doc = ReadFile(pdf);
    EXPECT_EQ(doc.find("/Type /Pages"), std::string::npos);
    // The bare word also matches "startxref", so that must be absent too.
    EXPECT_EQ(doc.find("xref"), std::string::npos);
    EXPECT_EQ(doc.find("trailer"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, NativeFailedPage, testing::Values(PELLUCID_MODE_PLAIN, PELLUCID_MODE_ENCRYPTED),
                         [](const testing::TestParamInfo<int32_t>& p) {
                             return p.param == PELLUCID_MODE_PLAIN ? "Plain" : "Encrypted";
                         });

// ---- the append routes -------------------------------------------------------

namespace {

struct Route {
    const char* name;
    bool firmware;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in Route's namespace; a
// failure then shows the route's name instead of the struct's bytes.
void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

class AppendFailedPage : public testing::TestWithParam<Route> {
protected:
    // Ends whatever a failed ASSERT left open, be it an append or a new document.
    void TearDown() override {
        PellucidAppendClose(-1);
        PellucidClose();
    }

    // A file of this library with two pages (S = 9, Kids 6 and 9), or the
    // general layout of one page (S = 8, Pages 4, Kids 7).
    std::string Original(const std::string& jpeg) {
        if (!GetParam().firmware)
            return ReadFile(WritePlainDocument(ScratchPath("library.pdf"), kDate,
                                               {PageFile{jpeg, page_}, PageFile{jpeg, page_}}));
        return BuildPdf({{FirmwareObjects(), "<< /Size 8 /Root 1 0 R /Info 5 0 R >>"}});
    }
    // Goes with Close below: pages and close must take the same route, since a firmware close
    // after a fast open fails.
    int32_t Page(const std::string& path, const ImageInfo& info) {
        return GetParam().firmware ? PellucidFileAppendWriteForKestrelFirmRoute(path.c_str(), &info)
                                   : PellucidFileAppendWrite(path.c_str(), &info);
    }
    int32_t Close(int32_t position) {
        return GetParam().firmware ? PellucidAppendCloseForKestrelFirmRoute(position) : PellucidAppendClose(position);
    }

    ImageInfo page_{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};
};

}  // namespace

// With S = 9 the three pages take 10 to 12, 13 to 15 and 16 to 18, so Kids becomes 6, 9, 12, 18.
// With S = 8 they take 9 to 11, 12 to 14 and 15 to 17, giving 7, 11, 17.
TEST_P(AppendFailedPage, IsLeftOutAndTheOthersStay) {
    const std::string jpeg = FixtureCopy("rgb.jpg");
    const std::string original = Original(jpeg);
    const int size = GetParam().firmware ? 8 : 9;
    const std::vector<int> old_kids = GetParam().firmware ? std::vector<int>{7} : std::vector<int>{6, 9};
    for (const FailureCase& c : kFailures) {
        const std::string pdf = ScratchPath("append.pdf");
        WriteFile(pdf, original);
        int32_t count = 0;
        ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count),
                  GetParam().firmware ? PELLUCID_APPEND_FIRMWARE : PELLUCID_APPEND_FAST);
        EXPECT_EQ(Page(jpeg, page_), 1) << c.name;
        EXPECT_EQ(FailingPage(c, pdf, jpeg, page_,
                              [&](const std::string& path, const ImageInfo& info) { return Page(path, info); }),
                  PELLUCID_E_WRITE_IMAGE)
            << c.name;
        EXPECT_EQ(Page(jpeg, page_), 1) << c.name;
        // Both routes report a successful close with this same value, the firmware one included.
        ASSERT_EQ(Close(-1), PELLUCID_APPEND_FAST) << c.name;

        const std::string doc = ReadFile(pdf);
        // The update only adds after the old bytes, so the original must still be the file's
        // beginning.
        EXPECT_EQ(doc.compare(0, original.size(), original), 0) << c.name;
        // Pages S + 3 and S + 9 made it; S + 4 to S + 6 belonged to the
        // failed page.
        std::vector<int> kids = old_kids;
        kids.push_back(size + 3);
        kids.push_back(size + 9);
        EXPECT_EQ(LastKids(doc), kids) << c.name;
        EXPECT_NE(doc.find("\t]\r\n\t/Count " + std::to_string(kids.size()) + "\r\n"), std::string::npos) << c.name;
        // Cut at the last section so that the searches below cannot match an older one. The CR LF
        // after "xref" stays in, as the subsection head is looked for with a line end before it.
        const std::string update = doc.substr(doc.rfind("\r\nxref\r\n") + 2);
        // One run of nine objects, "10 9" for S = 9: the failed page's numbers stay inside it and
        // leave no gap.
        EXPECT_NE(update.find("\r\n" + std::to_string(size + 1) + " 9\r\n"), std::string::npos) << c.name;
        const std::vector<std::string> entries = LastEntries(doc);  // Pages, Info, then 9 page entries
        ASSERT_EQ(entries.size(), 11u) << c.name;
        // Checks both ways at once: the middle three must be free and the other six must not. For
        // S = 9, i = 3 is object 13.
        for (size_t i = 0; i < 9; ++i) EXPECT_EQ(entries[2 + i] == kFree, i >= 3 && i < 6) << c.name << ", " << i;
        EXPECT_NE(update.find("/Size " + std::to_string(size + 9) + "\r\n"), std::string::npos) << c.name;
        ExpectQpdfCheckPasses(pdf);
        ExpectPdfInfoFields(pdf, "", {{"Pages", std::to_string(kids.size())}});
    }
}

// A missing file, a null path and a zero resolution fail before numbers are given out. The next
// good page therefore follows directly, with S + 4 to S + 6: for S = 9 the new kids are 12 and 15.
TEST_P(AppendFailedPage, AFailureBeforeThePageIsTakenReservesNothing) {
    const std::string jpeg = FixtureCopy("rgb.jpg");
    const std::string pdf = ScratchPath("append.pdf");
    WriteFile(pdf, Original(jpeg));
    const int size = GetParam().firmware ? 8 : 9;
    int32_t count = 0;
    ASSERT_NE(PellucidAppendWriteOpen(pdf.c_str(), &count), 0);
    EXPECT_EQ(Page(jpeg, page_), 1);
    EXPECT_EQ(Page(ScratchPath("missing.jpg"), page_), PELLUCID_E_OPEN_FILE);
    // Calls the library directly because Page takes a std::string, which cannot be made from a
    // null pointer.
    EXPECT_EQ(GetParam().firmware ? PellucidFileAppendWriteForKestrelFirmRoute(nullptr, &page_)
                                  : PellucidFileAppendWrite(nullptr, &page_),
              PELLUCID_E_NULL_PATH);
    const ImageInfo zero{PELLUCID_IMAGE_JPEG, 240, 320, 0, 100};
    EXPECT_EQ(Page(jpeg, zero), PELLUCID_E_BAD_PAGE);
    EXPECT_EQ(Page(jpeg, page_), 1);
    ASSERT_EQ(Close(-1), PELLUCID_APPEND_FAST);
    const std::string doc = ReadFile(pdf);
    const std::vector<int> kids = LastKids(doc);
    // Guards the index of the last but one kid. Only the last two are compared, since the kids
    // before them differ by route.
    ASSERT_GE(kids.size(), 2u);
    EXPECT_EQ(kids[kids.size() - 2], size + 3);
    EXPECT_EQ(kids.back(), size + 6);
    // Searching from the last trailer keeps the original's own Size out of it.
    EXPECT_NE(doc.find("/Size " + std::to_string(size + 6) + "\r\n", doc.rfind("trailer")), std::string::npos);
    ExpectQpdfCheckPasses(pdf);
}

INSTANTIATE_TEST_SUITE_P(Routes, AppendFailedPage,
                         testing::Values(Route{"Fast", false}, Route{"Firmware", true}),
                         [](const testing::TestParamInfo<Route>& p) { return p.param.name; });
