// SPDX-License-Identifier: Apache-2.0
// The page order query through the C interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pellucid.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

// One answer of the query: its result code and the whole buffer it was given, including the slots
// past the page count, so a test can see a write too many as well as a wrong value.
struct Query {
    int32_t result;
    std::vector<int32_t> out;
};

// out starts as -7s, so what the query left untouched shows.
Query AskOrder(const std::string& path, int32_t count, size_t room = 8) {
    // The query is told no buffer size, so room must be at least the page count it may write. The
    // positions it writes count from 0, so -7 cannot be mistaken for one.
    std::vector<int32_t> out(room, -7);
    // Kept in a variable because the pointer passed below points into it and must stay valid
    // during the call.
    const std::u16string w = Utf16Path(path);
    Query q{PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(w.c_str()), count, out.data()),
            {}};
    // Copied after the call, when the query has written its positions; the braces above leave
    // q.out empty.
    q.out = out;
    return q;
}

// Whether the file is free again: an append open does not find it in use.
bool Released(const std::string& path) {
    int32_t n = 0;
    // The append open needs the file to itself, so a handle the query forgot to close would show
    // as PELLUCID_E_OPEN_FILE. Other refusals, such as that of a malformed file, come after the
    // file was opened and count as released.
    const int32_t r = PellucidAppendWriteOpen(path.c_str(), &n);
    // Each route has its own close. No page was appended, so the close leaves the file as it was.
    if (r == PELLUCID_APPEND_FAST) PellucidAppendClose(-1);
    if (r == PELLUCID_APPEND_FIRMWARE) PellucidAppendCloseForKestrelFirmRoute(-1);
    return r != PELLUCID_E_OPEN_FILE && r != PELLUCID_E_BUSY;
}

std::vector<int32_t> Untouched(size_t room = 8) { return std::vector<int32_t>(room, -7); }
// Fills up to the size AskOrder uses by default, so whole vectors compare equal: {0, 1, 2} becomes
// {0, 1, 2, -7, -7, -7, -7, -7}.
std::vector<int32_t> Padded(std::vector<int32_t> v, size_t room = 8) {
    v.resize(room, -7);
    return v;
}

class PageOrder : public testing::Test {
protected:
    void SetUp() override {
        jpeg_ = ScratchPath("page.jpg");
        WriteFile(jpeg_, TinyJpeg(100, 100, 3));
    }
    void TearDown() override {
        // A failed ASSERT can leave an append or a document open, which would make the next test's
        // open answer busy. Both closes run and their results are ignored, as normally neither has
        // anything to close.
        PellucidAppendClose(-1);
        PellucidClose();
    }
    std::string LibraryPdf(const std::string& name, int pages) {
        const DocumentDate date{2024, 3, 1, 10, 20, 30, 0};
        return WritePlainDocument(ScratchPath(name), date, std::vector<PageFile>(pages, PageFile{jpeg_, page_}));
    }
    std::string jpeg_;
    ImageInfo page_{PELLUCID_IMAGE_JPEG, 100, 100, 100, 100};
};

}  // namespace

TEST_F(PageOrder, FilesOfThisLibraryBeforeAndAfterAnAppendAtTheStart) {
    const std::string pdf = LibraryPdf("three.pdf", 3);
    const std::string before = ReadFile(pdf);
    Query q = AskOrder(pdf, 3);
    EXPECT_EQ(q.result, PELLUCID_APPEND_FAST);
    EXPECT_EQ(q.out, Padded({0, 1, 2}));
    EXPECT_EQ(ReadFile(pdf), before);

    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), 1);
    ASSERT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), 1);
    ASSERT_EQ(PellucidAppendClose(0), 1);  // Kids 15, 6, 9, 12
    const std::string appended = ReadFile(pdf);
    q = AskOrder(pdf, 4);
    EXPECT_EQ(q.result, PELLUCID_APPEND_FAST);
    // out[i] is the position in /Kids of the page with the i-th smallest object number. With Kids
    // 15, 6, 9, 12 the sorted numbers are 6, 9, 12, 15, found at positions 1, 2, 3 and 0.
    EXPECT_EQ(q.out, Padded({1, 2, 3, 0}));
    // A wrong count falls through to the firmware route, which reads the
    // same Kids: 28, and nothing written to out.
    q = AskOrder(pdf, 3);
    EXPECT_EQ(q.result, PELLUCID_E_COUNT_MISMATCH);
    EXPECT_EQ(q.out, Untouched());
    EXPECT_TRUE(Released(pdf));
    EXPECT_EQ(AskOrder(pdf, -1).result, PELLUCID_E_COUNT_MISMATCH);
    EXPECT_EQ(ReadFile(pdf), appended);
}

TEST_F(PageOrder, GeneralLayoutAndRepeatedKids) {
    struct Case {
        const char* name;
        std::vector<PdfObject> objects;
        int32_t count;
        Query expected;
    };
    // Object 2 has no /Kids; the Pages object 4 lists 20, 10, 30.
    const Case cases[] = {
        {"firmware",
         {{1, "<< /Type /Catalog /Pages 4 0 R >>"}, {2, "<< /Type /Font >>"},
          {4, "<< /Type /Pages /Kids [20 0 R 10 0 R 30 0 R] /Count 3 >>"}},
         3,
         {PELLUCID_APPEND_FIRMWARE, Padded({1, 0, 2})}},
        {"repeated",
         {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [6 0 R 9 0 R 6 0 R] /Count 3 >>"}},
         3,
         {PELLUCID_APPEND_FAST, Padded({0, 0, 1})}},  // object 2 is the Pages object: fast route
    };
    // For Kids 20, 10, 30 the sorted numbers 10, 20, 30 stand at positions 1, 0, 2. For Kids 6, 9,
    // 6 the sorted list is 6, 6, 9, and both sixes answer the first place they occur, giving 0, 0,
    // 1.
    for (const Case& c : cases) {
        const std::string path = ScratchPath(std::string(c.name) + ".pdf");
        // The fast route takes object 2's /Kids; where object 2 has none,
        // the firmware route finds the Pages object through the catalog.
        WriteFile(path, BuildPdf({{c.objects, "<< /Size 31 /Root 1 0 R >>"}}));
        const Query q = AskOrder(path, c.count);
        EXPECT_EQ(q.result, c.expected.result) << c.name;
        EXPECT_EQ(q.out, c.expected.out) << c.name;
    }
}

TEST_F(PageOrder, CodesAndTheFileIsNeverChanged) {
    const std::string pdf = LibraryPdf("codes.pdf", 2);
    std::vector<int32_t> out(4, -7);
    EXPECT_EQ(PellucidGetPageOrderToBinaryOrder(nullptr, 2, out.data()), PELLUCID_E_NULL_PATH);
    const std::u16string w = Utf16Path(pdf);
    EXPECT_EQ(PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(w.c_str()), 2, nullptr),
              PELLUCID_E_NULL_OUT);
    EXPECT_EQ(AskOrder(ScratchPath("missing.pdf"), 2).result, PELLUCID_E_OPEN_FILE);
    const std::string readonly = ScratchPath("readonly.pdf");
    WriteFile(readonly, ReadFile(pdf));
    MakeReadOnly(readonly);
    // The query reads, yet a file without write permission is refused like one that cannot be
    // opened.
    EXPECT_EQ(AskOrder(readonly, 2).result, PELLUCID_E_OPEN_FILE);

    // Held by an append open: in use. The query does not disturb the append.
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), 1);
    EXPECT_EQ(AskOrder(pdf, 2).result, PELLUCID_E_OPEN_FILE);
    // Another file can be queried while a document is open.
    const std::string copy = ScratchPath("copy.pdf");
    // The bytes come from the read-only copy, which was taken before the append and is not held by
    // it.
    WriteFile(copy, ReadFile(readonly));
    EXPECT_EQ(AskOrder(copy, 2).result, PELLUCID_APPEND_FAST);
    ASSERT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), 1);
    ASSERT_EQ(PellucidAppendClose(1), 1);
    // The append that was open during the queries still finishes. Its new page has the largest
    // object number and was put at position 1, so the order is 0, 2, 1.
    EXPECT_EQ(AskOrder(pdf, 3).out, Padded({0, 2, 1}));

    // Page object 7 is named but not defined. The cases below fail before a page object would be
    // needed.
    const std::vector<PdfObject> objects = {{1, "<< /Type /Catalog /Pages 4 0 R >>"},
                                            {4, "<< /Type /Pages /Kids [7 0 R] /Count 1 >>"}};
    struct Case {
        const char* name;
        std::string bytes;
        int32_t result;
    };
    // The rows follow the path of a reader, each getting about one step further: length, header,
    // %%EOF, startxref, trailer, /Root, catalog, /Pages, the Pages object, /Kids. The LF row has a
    // startxref, but its line does not end in CR LF, so it counts as missing.
    const Case cases[] = {
        {"short", "%PDF-1.", PELLUCID_E_TOO_SHORT},
        {"not pdf", "%!PS-Adobe-3.0\r\n%%EOF\r\n", PELLUCID_E_NOT_PDF},
        {"no eof", "%PDF-1.4\r\ntrailer\r\n", PELLUCID_E_NO_EOF},
        {"LF", "%PDF-1.4\ntrailer\n<< /Root 1 0 R >>\nstartxref\n9\n%%EOF\n", PELLUCID_E_NO_STARTXREF},
        {"no trailer", "%PDF-1.4\r\nstartxref\r\n9\r\n%%EOF\r\n", PELLUCID_E_NO_TRAILER},
        {"no root", BuildPdf({{objects, "<< /Size 8 >>"}}), PELLUCID_E_NO_ROOT},
        {"catalog nowhere", BuildPdf({{objects, "<< /Size 8 /Root 3 0 R >>"}}), PELLUCID_E_CATALOG_NOT_FOUND},
        {"no pages key", BuildPdf({{{objects[1], {1, "<< /Type /Catalog >>"}}, "<< /Root 1 0 R >>"}}),
         PELLUCID_E_NO_PAGES_KEY},
        {"pages nowhere", BuildPdf({{{objects[0]}, "<< /Root 1 0 R >>"}}), PELLUCID_E_PAGES_NOT_IN_XREF},
        {"empty kids", BuildPdf({{{objects[0], {4, "<< /Kids [] >>"}}, "<< /Root 1 0 R >>"}}), PELLUCID_E_KIDS},
    };
    for (const Case& c : cases) {
        const std::string path = ScratchPath(std::string(c.name) + ".pdf");
        WriteFile(path, c.bytes);
        const Query q = AskOrder(path, 1);
        EXPECT_EQ(q.result, c.result) << c.name;
        EXPECT_EQ(q.out, Untouched()) << c.name;
        EXPECT_EQ(ReadFile(path), c.bytes) << c.name;
        EXPECT_TRUE(Released(path)) << c.name;
    }
}
