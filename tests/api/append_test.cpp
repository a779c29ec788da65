// SPDX-License-Identifier: Apache-2.0
// Appending pages through the C interface: result codes, object numbers,
// the update section, and what is left on disk after each failure.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <climits>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

const DocumentDate kDate{2024, 3, 1, 10, 20, 30, 3600};

class Append : public testing::Test {
protected:
    void SetUp() override {
        jpeg_ = ScratchPath("page.jpg");
        WriteFile(jpeg_, TinyJpeg(170, 220, 3));
    }
    // Whatever a test left open is closed, so the next one starts idle.
    void TearDown() override {
        PellucidAppendClose(-1);
        PellucidClose();
    }

    // A file of this library with n pages (S = 3n + 3).
    std::string LibraryPdf(const std::string& name, int pages) {
        return WritePlainDocument(ScratchPath(name), kDate, std::vector<PageFile>(pages, PageFile{jpeg_, page_}));
    }

    std::string jpeg_;
    ImageInfo page_{PELLUCID_IMAGE_JPEG, 170, 220, 20, 20};  // 612.00 x 792.00... at 20 dpi: 8.5 x 11 in
};

// The Kids of the file's last Pages object, as written by the update.
std::vector<int> LastKids(const std::string& pdf) {
    std::vector<int> kids;
    size_t at = pdf.rfind("/Type /Pages\r\n\t/Kids[\r\n");
    if (at == std::string::npos) return kids;
    at = pdf.find("\r\n", at + 15) + 2;
    while (pdf.compare(at, 2, "\t\t") == 0) {
        kids.push_back(std::stoi(pdf.substr(at + 2)));
        at = pdf.find("\r\n", at) + 2;
    }
    return kids;
}

// The number on the line after the last "startxref".
long LastStartxref(const std::string& pdf) { return std::stol(pdf.substr(pdf.rfind("startxref\r\n") + 11)); }

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Whether another open of the file succeeds: the library let go of it.
bool Released(const std::string& path) {
    int32_t n = 0;
    const int32_t r = PellucidAppendWriteOpen(path.c_str(), &n);
    if (r == PELLUCID_APPEND_FAST) PellucidAppendClose(-1);
    if (r == PELLUCID_APPEND_FIRMWARE) PellucidAppendCloseForKestrelFirmRoute(-1);
    return r != PELLUCID_E_OPEN_FILE && r != PELLUCID_E_BUSY;
}

}  // namespace

TEST_F(Append, InsertionPositionsOfOnePageInATwoPageFile) {
    struct Case {
        int32_t position;
        int32_t result;
        std::vector<int> kids;
    };
    const Case cases[] = {
        {-1, 1, {6, 9, 12}}, {0, 1, {12, 6, 9}}, {1, 1, {6, 12, 9}}, {2, 1, {6, 9, 12}},
        {3, PELLUCID_E_WRITE_PAGES, {}}, {-2, PELLUCID_E_WRITE_PAGES, {}},
    };
    for (const Case& c : cases) {
        const std::string pdf = LibraryPdf("two-" + std::to_string(c.position) + ".pdf", 2);
        const std::string before = ReadFile(pdf);
        int32_t count = -1;
        ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_APPEND_FAST);
        EXPECT_EQ(count, 2);
        ASSERT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), 1);
        const std::string pages_only = ReadFile(pdf);
        EXPECT_EQ(PellucidAppendClose(c.position), c.result) << c.position;
        const std::string after = ReadFile(pdf);
        EXPECT_TRUE(StartsWith(after, before)) << c.position;
        EXPECT_TRUE(Released(pdf)) << c.position;
        if (c.result != 1) {
            // The failed update is cut back: the file is as it was.
            EXPECT_NE(pages_only, before) << c.position;
            EXPECT_TRUE(after == before) << c.position;
            continue;
        }
        EXPECT_EQ(LastKids(after), c.kids) << c.position;
        EXPECT_NE(after.find("\t]\r\n\t/Count 3\r\n\t>>\r\nendobj\r\n"), std::string::npos);
        const std::string update = after.substr(static_cast<size_t>(LastStartxref(after)));
        EXPECT_TRUE(StartsWith(update, "xref\r\n2 1\r\n")) << update;
        EXPECT_NE(update.find("\r\n3 1\r\n"), std::string::npos) << update;
        EXPECT_NE(update.find("\r\n10 3\r\n"), std::string::npos) << update;
        EXPECT_NE(update.find("/Size 12\r\n"), std::string::npos) << update;
        EXPECT_NE(update.find("/Prev " + std::to_string(LastStartxref(before)) + "\r\n"), std::string::npos);
        EXPECT_TRUE(update.ends_with("%%EOF\r\n"));
        // The old Info texts go back unchanged, with a new modification date.
        EXPECT_NE(after.find("    /CreationDate (D:20240301102030+01'00')\r\n    /Creator (Veduruz Irirov)\r\n"
                             "    /Producer (Veduruz Irirov Image Conversion)\r\n    /ModDate (D:"),
                  std::string::npos);
    }
}

TEST_F(Append, TwoPagesAsOneBlockAndSeveralAppendsInARow) {
    const std::string pdf = LibraryPdf("row.pdf", 2);
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), 1);
    ASSERT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), 1);
    ASSERT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), 1);
    ASSERT_EQ(PellucidAppendClose(1), 1);
    std::string text = ReadFile(pdf);
    EXPECT_EQ(LastKids(text), (std::vector<int>{6, 12, 15, 9}));
    EXPECT_NE(text.find("\t/Count 4\r\n"), std::string::npos);

    // The extended file opens again by the fast route and continues the
    // numbering: S = 15, so 16, 17, 18 and /Im5.
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), 1);
    EXPECT_EQ(count, 4);
    ASSERT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), 1);
    ASSERT_EQ(PellucidAppendClose(0), 1);
    text = ReadFile(pdf);
    EXPECT_EQ(LastKids(text), (std::vector<int>{18, 6, 12, 15, 9}));
    EXPECT_NE(text.find("16 0 obj\r\n<<\r\n  /Type /XObject"), std::string::npos);
    EXPECT_NE(text.find("17 0 obj\r\n\t<</Length"), std::string::npos);
    EXPECT_NE(text.find("\t/Im5 Do\r\n"), std::string::npos);
    EXPECT_NE(text.find("18 0 obj\r\n\t<<\r\n\t/Type /Page\r\n\t/Parent 2 0 R\r\n"), std::string::npos);
    EXPECT_NE(text.find("/MediaBox [0 0 612.00 792.00]"), std::string::npos);
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), 1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(PellucidAppendClose(-1), PELLUCID_E_NOTHING_APPENDED);
    EXPECT_EQ(ReadFile(pdf), text);  // nothing appended: unchanged
}

TEST_F(Append, AFailureBetweenPagesKeepsThePagesAroundItAndItsNumbers) {
    const std::string pdf = LibraryPdf("failure.pdf", 4);  // S = 15
    const std::string before = ReadFile(pdf);
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), 1);
    ASSERT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), 1);  // 16, 17, 18
    // Refused before its record is taken: no numbers.
    EXPECT_EQ(PellucidFileAppendWrite(nullptr, &page_), PELLUCID_E_NULL_PATH);
    // Failed in its image object: keeps 19, 20, 21 (and the name /Im6).
    const ImageInfo bad_kind{3, 10, 10, 10, 10};
    EXPECT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &bad_kind), PELLUCID_E_WRITE_IMAGE);
    ASSERT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), 1);  // 22, 23, 24
    ASSERT_EQ(PellucidAppendClose(-1), 1);
    const std::string text = ReadFile(pdf);
    EXPECT_TRUE(StartsWith(text, before));
    EXPECT_EQ(LastKids(text), (std::vector<int>{6, 9, 12, 15, 18, 24}));
    EXPECT_NE(text.find("\t/Im5 Do\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t/Im7 Do\r\n"), std::string::npos);
    EXPECT_EQ(text.find("19 0 obj"), std::string::npos) << "nothing of the refused kind was written";
    const std::string update = text.substr(static_cast<size_t>(LastStartxref(text)));
    EXPECT_NE(update.find("16 9\r\n"), std::string::npos);
    EXPECT_NE(update.find("/Size 24\r\n"), std::string::npos);
}

TEST_F(Append, PageCodesInTheirOrder) {
    // Nothing open.
    EXPECT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), PELLUCID_E_NOT_OPEN);
    EXPECT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(jpeg_.c_str(), &page_), PELLUCID_E_NOT_OPEN);
    EXPECT_EQ(PellucidAppendClose(-1), PELLUCID_E_NOT_OPEN);
    EXPECT_EQ(PellucidAppendCloseForKestrelFirmRoute(-1), PELLUCID_E_NOT_OPEN);

    const std::string pdf = LibraryPdf("codes.pdf", 1);
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), 1);
    const std::string opened = ReadFile(pdf);
    EXPECT_EQ(PellucidFileAppendWrite(nullptr, nullptr), PELLUCID_E_NULL_PATH);
    EXPECT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), nullptr), PELLUCID_E_BAD_PAGE);
    EXPECT_EQ(PellucidFileAppendWrite(ScratchPath("missing.jpg").c_str(), nullptr), PELLUCID_E_BAD_PAGE);
    EXPECT_EQ(PellucidFileAppendWrite(ScratchPath("missing.jpg").c_str(), &page_), PELLUCID_E_OPEN_FILE);
    // A zero resolution is refused before anything is written.
    for (ImageInfo zero : {ImageInfo{1, 170, 220, 0, 20}, ImageInfo{1, 170, 220, 20, 0}}) {
        EXPECT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &zero), PELLUCID_E_BAD_PAGE);
        EXPECT_EQ(ReadFile(pdf), opened);
    }
    // Kind 3: the image object fails with nothing of it written.
    const ImageInfo kind3{3, 170, 220, 20, 20};
    EXPECT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &kind3), PELLUCID_E_WRITE_IMAGE);
    EXPECT_EQ(ReadFile(pdf), opened);
    // The firmware writer after a fast open knows no Pages number: image and
    // content are written, then 26. (The kind 3 page keeps 7, 8 and 9.)
    EXPECT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(jpeg_.c_str(), &page_), PELLUCID_E_WRITE_PAGE);
    const std::string partial = ReadFile(pdf);
    EXPECT_NE(partial.find("10 0 obj\r\n<<\r\n  /Type /XObject", opened.size()), std::string::npos);
    EXPECT_NE(partial.find("11 0 obj\r\n\t<</Length", opened.size()), std::string::npos);
    EXPECT_EQ(partial.find("12 0 obj", opened.size()), std::string::npos);
    // Likewise the firmware close: 20, nothing of the update written, and
    // the file cut back to what the open found and closed.
    ASSERT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), 1);
    EXPECT_EQ(PellucidAppendCloseForKestrelFirmRoute(-1), PELLUCID_E_WRITE_PAGES);
    EXPECT_TRUE(ReadFile(pdf) == opened);
    EXPECT_TRUE(Released(pdf));
}

TEST_F(Append, ObjectNumbersFromSizeAndTheirLimits) {
    struct Case {
        const char* size;
        int32_t result;
        const char* first_object;  // the image object's header when appended
    };
    const Case cases[] = {
        {"3", PELLUCID_E_BAD_PAGE, nullptr},        // base 0
        {"4", 1, "5 0 obj\r\n"},                    // base 1: 5, 6, 7
        {"-4", PELLUCID_E_BAD_PAGE, nullptr},
        {"2147483641", 1, "2147483642 0 obj\r\n"},
        {"2147483644", 1, "2147483645 0 obj\r\n"},  // its Page object is 2^31 - 1
        {"2147483645", PELLUCID_E_BAD_PAGE, nullptr},
        {"2147483647", PELLUCID_E_BAD_PAGE, nullptr},
    };
    for (const Case& c : cases) {
        // A file of the library's layout whose trailer states the size.
        std::string pdf_text = ReadFile(LibraryPdf("base.pdf", 1));
        const size_t at = pdf_text.rfind("/Size ") + 6;
        pdf_text.replace(at, pdf_text.find("\r\n", at) - at, c.size);
        const std::string pdf = ScratchPath(std::string("size-") + c.size + ".pdf");
        WriteFile(pdf, pdf_text);
        int32_t count = 0;
        ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), 1) << c.size;
        EXPECT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), c.result) << c.size;
        if (c.result == 1) {
            EXPECT_EQ(PellucidAppendClose(-1), 1);
            EXPECT_NE(ReadFile(pdf).find(c.first_object, pdf_text.size()), std::string::npos) << c.size;
        } else {
            EXPECT_EQ(PellucidAppendClose(-1), PELLUCID_E_NOTHING_APPENDED);
            EXPECT_EQ(ReadFile(pdf), pdf_text) << c.size;  // nothing written
        }
    }
}

TEST_F(Append, OpenCodesInTheirOrder) {
    const std::string pdf = LibraryPdf("open.pdf", 1);
    const std::string before = ReadFile(pdf);
    int32_t count = 99;
    EXPECT_EQ(PellucidAppendWriteOpen(nullptr, nullptr), PELLUCID_E_NULL_PATH);
    EXPECT_EQ(PellucidAppendWriteOpen(pdf.c_str(), nullptr), PELLUCID_E_NULL_OUT);
    EXPECT_EQ(PellucidAppendWriteOpenW(nullptr, &count), PELLUCID_E_NULL_PATH);
    EXPECT_EQ(PellucidAppendWriteOpen(ScratchPath("missing.pdf").c_str(), &count), PELLUCID_E_OPEN_FILE);
    const std::string readonly = ScratchPath("readonly.pdf");
    WriteFile(readonly, before);
    MakeReadOnly(readonly);
    EXPECT_EQ(PellucidAppendWriteOpen(readonly.c_str(), &count), PELLUCID_E_OPEN_FILE);
    EXPECT_EQ(count, 99);

    // A second open while one is open: 5, and the other file is not touched.
    const std::string other = ScratchPath("other.pdf");
    WriteFile(other, before);
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), 1);
    EXPECT_EQ(PellucidAppendWriteOpen(other.c_str(), &count), PELLUCID_E_BUSY);
    EXPECT_EQ(PellucidAppendWriteOpen(ScratchPath("missing.pdf").c_str(), &count), PELLUCID_E_BUSY);
    EXPECT_EQ(PellucidAppendClose(-1), PELLUCID_E_NOTHING_APPENDED);
    EXPECT_EQ(ReadFile(pdf), before);

    // The wide twin.
    std::u16string wide;
    for (char ch : pdf) wide += static_cast<char16_t>(ch);
    ASSERT_EQ(PellucidAppendWriteOpenW(reinterpret_cast<const PellucidWChar*>(wide.c_str()), &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(PellucidAppendClose(-1), PELLUCID_E_NOTHING_APPENDED);
}

TEST_F(Append, FilesTheUpdateCannotServeAreRefusedAndLeftAlone) {
    const std::vector<PdfObject> good = FirmwareObjects();
    auto with = [&](unsigned number, const std::string& body) {
        std::vector<PdfObject> objects = good;
        for (PdfObject& o : objects)
            if (o.number == number) o.body = body;
        return objects;
    };
    const std::string library = ReadFile(LibraryPdf("library.pdf", 1));
    struct Case {
        const char* name;
        std::string bytes;
        int32_t result;
    };
    const Case cases[] = {
        {"empty", "", PELLUCID_E_TOO_SHORT},
        {"eight bytes", "%PDF-1.4", PELLUCID_E_TOO_SHORT},
        {"not a pdf", "GIF89a and then some bytes %%EOF", PELLUCID_E_NOT_PDF},
        {"cut short", library.substr(0, library.size() / 2), PELLUCID_E_NO_EOF},
        {"no trailer", "%PDF-1.4\r\nstartxref\r\n10\r\n%%EOF\r\n", PELLUCID_E_NO_TRAILER},
        {"no size", BuildPdf({{good, "<< /Root 1 0 R /Info 5 0 R >>"}}), PELLUCID_E_NO_SIZE},
        {"no root", BuildPdf({{good, "<< /Size 8 /Info 5 0 R >>"}}), PELLUCID_E_NO_ROOT},
        {"root 0", BuildPdf({{good, "<< /Size 8 /Info 5 0 R /Root 0 0 R >>"}}), PELLUCID_E_NO_ROOT},
        {"catalog nowhere", BuildPdf({{good, "<< /Size 8 /Root 9 0 R /Info 5 0 R >>"}}),
         PELLUCID_E_CATALOG_NOT_FOUND},
        // "/Pages" is searched from the catalog to the end of the file, so
        // the catalog comes last here.
        {"no pages key", BuildPdf({{{good[1], good[2], good[3], {1, "<< /Type /Catalog >>"}}, kFirmwareTrailer}}),
         PELLUCID_E_NO_PAGES_KEY},
        {"pages nowhere", BuildPdf({{with(1, "<< /Type /Catalog /Pages 6 0 R >>"), kFirmwareTrailer}}),
         PELLUCID_E_PAGES_NOT_IN_XREF},
        {"empty kids", BuildPdf({{FirmwareObjects("[]"), kFirmwareTrailer}}), PELLUCID_E_KIDS},
        {"encrypted", BuildPdf({{good, "<< /Size 9 /Root 1 0 R /Info 5 0 R /Encrypt 8 0 R >>"}}),
         PELLUCID_E_ENCRYPTED},
    };
    for (const Case& c : cases) {
        const std::string path = ScratchPath(std::string(c.name) + ".pdf");
        WriteFile(path, c.bytes);
        int32_t count = 99;
        EXPECT_EQ(PellucidAppendWriteOpen(path.c_str(), &count), c.result) << c.name;
        EXPECT_EQ(count, 99) << c.name;
        EXPECT_EQ(ReadFile(path), c.bytes) << c.name;
        // Refused means closed: the page writer finds nothing open, and the
        // file can be opened again.
        EXPECT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), PELLUCID_E_NOT_OPEN) << c.name;
        EXPECT_TRUE(Released(path)) << c.name;
    }
}

// Well-formed files that the old scans refused (a line end other than
// CR LF, no Info, an Info reference to nothing, Info without the three
// texts, a Pages object only in an older section) take an append on the
// firmware route through the structure reader; the old bytes stay a prefix.
TEST_F(Append, WellFormedFilesTheOldScanRefusedAreServed) {
    const std::vector<PdfObject> good = FirmwareObjects();
    auto with = [&](unsigned number, const std::string& body) {
        std::vector<PdfObject> objects = good;
        for (PdfObject& o : objects)
            if (o.number == number) o.body = body;
        return objects;
    };
    std::string lf_startxref = ReadFile(LibraryPdf("library.pdf", 1));
    lf_startxref.replace(lf_startxref.rfind("startxref\r\n"), 11, "startxref\n");
    struct Case {
        const char* name;
        std::string bytes;
        int32_t pages;
    };
    const Case cases[] = {
        {"LF startxref", lf_startxref, 1},
        {"no info", BuildPdf({{good, "<< /Size 8 /Root 1 0 R >>"}}), 1},
        {"info nowhere", BuildPdf({{good, "<< /Size 8 /Root 1 0 R /Info 6 0 R >>"}}), 1},
        {"no producer", BuildPdf({{with(5, "<< /CreationDate (D:2024) /Creator (Fw) >>"), kFirmwareTrailer}}), 1},
        {"pages in an older section",
         BuildPdf({{good, kFirmwareTrailer}, {{good[0], good[2]}, "<< /Size 8 /Root 1 0 R /Info 5 0 R /Prev {prev} >>"}}),
         1},
    };
    for (const Case& c : cases) {
        const std::string path = ScratchPath(std::string(c.name) + ".pdf");
        WriteFile(path, c.bytes);
        int32_t count = 0;
        ASSERT_EQ(PellucidAppendWriteOpen(path.c_str(), &count), PELLUCID_APPEND_FIRMWARE) << c.name;
        EXPECT_EQ(count, c.pages) << c.name;
        ASSERT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(jpeg_.c_str(), &page_), 1) << c.name;
        ASSERT_EQ(PellucidAppendCloseForKestrelFirmRoute(0), 1) << c.name;
        EXPECT_TRUE(StartsWith(ReadFile(path), c.bytes)) << c.name;
        ASSERT_EQ(PellucidAppendWriteOpen(path.c_str(), &count), PELLUCID_APPEND_FIRMWARE) << c.name;
        EXPECT_EQ(count, c.pages + 1) << c.name;
        EXPECT_EQ(PellucidAppendCloseForKestrelFirmRoute(-1), PELLUCID_E_NOTHING_APPENDED);
    }
}

TEST_F(Append, AnEncryptedFileOfThisLibraryIsRefused) {
    const std::string pdf = ScratchPath("encrypted.pdf");
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    ASSERT_EQ(PellucidSetupId(1, "secret", nullptr, 1), 1);
    ASSERT_EQ(PellucidFileWrite(jpeg_.c_str(), &page_), 1);
    ASSERT_EQ(PellucidClose(), 1);
    const std::string before = ReadFile(pdf);
    int32_t count = 0;
    EXPECT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_E_ENCRYPTED);
    EXPECT_EQ(ReadFile(pdf), before);
    EXPECT_TRUE(Released(pdf));
}

TEST_F(Append, TheFirmwareRouteReadsItsNumbersFromTheFile) {
    // One-line trailer: /Size 20, Root 1, Info 5, Pages 4 (from the catalog).
    // The file does not end with CR LF, so the open adds one.
    std::string bytes = BuildPdf({{FirmwareObjects(), "<< /Size 20 /Root 1 0 R /Info 5 0 R >>"}});
    bytes.resize(bytes.size() - 2);
    const std::string pdf = ScratchPath("firmware.pdf");
    WriteFile(pdf, bytes);
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_APPEND_FIRMWARE);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ReadFile(pdf), bytes + "\r\n");
    ASSERT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(jpeg_.c_str(), &page_), 1);
    ASSERT_EQ(PellucidAppendCloseForKestrelFirmRoute(0), 1);
    const std::string text = ReadFile(pdf);
    EXPECT_TRUE(StartsWith(text, bytes + "\r\n"));
    EXPECT_NE(text.find("21 0 obj\r\n<<\r\n  /Type /XObject"), std::string::npos);
    EXPECT_NE(text.find("\t/Im2 Do\r\n"), std::string::npos);
    EXPECT_NE(text.find("23 0 obj\r\n\t<<\r\n\t/Type /Page\r\n\t/Parent 4 0 R\r\n"), std::string::npos);
    EXPECT_NE(text.find("4 0 obj\r\n\t<<\r\n\t/Type /Pages\r\n\t/Kids[\r\n\t\t23 0 R\r\n\t\t7 0 R\r\n\t]\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("5 0 obj\r\n<<\r\n    /CreationDate (D:20240301102030+01'00')\r\n    /Creator (Firmware)\r\n"
                        "    /Producer (Scanner 2.1)\r\n    /ModDate (D:"),
              std::string::npos);
    const std::string update = text.substr(static_cast<size_t>(LastStartxref(text)));
    EXPECT_TRUE(StartsWith(update, "xref\r\n4 1\r\n")) << update;
    EXPECT_NE(update.find("\r\n5 1\r\n"), std::string::npos);
    EXPECT_NE(update.find("\r\n21 3\r\n"), std::string::npos);
    EXPECT_NE(update.find("/Size 23\r\n    /Root 1 0 R\r\n    /Info 5 0 R\r\n    /Prev "), std::string::npos);

    // Extended once, it opens again by the same route: the new Pages and
    // Info objects are in the new last section. A file that ends in CR LF
    // is not changed by the open.
    const std::string extended = ReadFile(pdf);
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_APPEND_FIRMWARE);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(PellucidAppendCloseForKestrelFirmRoute(-1), PELLUCID_E_NOTHING_APPENDED);
    EXPECT_EQ(ReadFile(pdf), extended);
}

// Pages handed over as bytes make the update their files make, on both
// routes, with the same refusals.
TEST_F(Append, PagesHandedAsBytesMakeTheUpdateTheirFilesMake) {
    const std::string jpeg = ReadFile(jpeg_);
    const auto without_mod_date = [](std::string text) {
        for (size_t at = text.find("/ModDate (D:"); at != std::string::npos; at = text.find("/ModDate (D:", at + 1))
            text.erase(at + 12, text.find(')', at) - (at + 12));
        return text;
    };
    struct Case {
        const char* name;
        std::string original;
        int32_t route;
    };
    const Case cases[] = {
        {"fast route", ReadFile(LibraryPdf("library.pdf", 2)), PELLUCID_APPEND_FAST},
        {"firmware route", BuildPdf({{FirmwareObjects(), "<< /Size 20 /Root 1 0 R /Info 5 0 R >>"}}),
         PELLUCID_APPEND_FIRMWARE},
    };
    for (const Case& c : cases) {
        const bool fast = c.route == PELLUCID_APPEND_FAST;
        std::string results[2];
        for (int as_bytes = 0; as_bytes < 2; ++as_bytes) {
            const std::string pdf = ScratchPath(std::string(as_bytes ? "bytes-" : "file-") + c.name + ".pdf");
            WriteFile(pdf, c.original);
            int32_t count = 0;
            ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), c.route) << c.name;
            for (int page = 0; page < 2; ++page) {
                const uint32_t size = static_cast<uint32_t>(jpeg.size());
                const int32_t r =
                    as_bytes ? (fast ? PellucidMemoryAppendWrite(jpeg.data(), size, &page_)
                                     : PellucidMemoryAppendWriteForKestrelFirmRoute(jpeg.data(), size, &page_))
                             : (fast ? PellucidFileAppendWrite(jpeg_.c_str(), &page_)
                                     : PellucidFileAppendWriteForKestrelFirmRoute(jpeg_.c_str(), &page_));
                ASSERT_EQ(r, 1) << c.name << (as_bytes ? " from bytes" : " from the file");
            }
            ASSERT_EQ(fast ? PellucidAppendClose(1) : PellucidAppendCloseForKestrelFirmRoute(1), 1) << c.name;
            results[as_bytes] = without_mod_date(ReadFile(pdf));
        }
        EXPECT_TRUE(results[1] == results[0]) << c.name;
    }

    // The refusals, in the order of their checks; the file stays as it was.
    const std::string pdf = LibraryPdf("refusals.pdf", 1);
    const std::string before = ReadFile(pdf);
    EXPECT_EQ(PellucidMemoryAppendWrite(jpeg.data(), 10, &page_), PELLUCID_E_NOT_OPEN);
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_APPEND_FAST);
    EXPECT_EQ(PellucidMemoryAppendWrite(nullptr, 10, &page_), PELLUCID_E_NULL_PATH);
    EXPECT_EQ(PellucidMemoryAppendWrite(jpeg.data(), static_cast<uint32_t>(jpeg.size()), nullptr), PELLUCID_E_BAD_PAGE);
    EXPECT_EQ(PellucidMemoryAppendWrite("not a JPEG", 10, &page_), PELLUCID_E_WRITE_IMAGE);
    EXPECT_EQ(PellucidMemoryAppendWriteForKestrelFirmRoute(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &page_),
              PELLUCID_E_WRITE_PAGE);
    EXPECT_EQ(PellucidAppendClose(-2), PELLUCID_E_NOTHING_APPENDED);  // no page was written
    EXPECT_EQ(ReadFile(pdf), before);
}

TEST_F(Append, InfoTextsGoBackByteForByteEvenWhenEmpty) {
    std::vector<PdfObject> objects = FirmwareObjects();
    objects[2].body = "<< /CreationDate (D:2024\\x) /Creator () /Producer (P1) >>";
    const std::string pdf = ScratchPath("texts.pdf");
    WriteFile(pdf, BuildPdf({{objects, kFirmwareTrailer}}));
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_APPEND_FIRMWARE);
    ASSERT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(jpeg_.c_str(), &page_), 1);
    ASSERT_EQ(PellucidAppendCloseForKestrelFirmRoute(-1), 1);
    const std::string text = ReadFile(pdf);
    // No escape is decoded.
    EXPECT_NE(text.find("    /CreationDate (D:2024\\x)\r\n    /Creator ()\r\n    /Producer (P1)\r\n    /ModDate (D:"),
              std::string::npos);
}

// Info values the old scan cut short or lost (an escaped parenthesis, nested
// ones, a hex string, further entries) are kept token for token in the new
// Info, whose /ModDate is new.
TEST_F(Append, EveryInfoEntryIsKeptTokenForToken) {
    const std::string entries[] = {
        "/CreationDate (D:20240301102030+01'00')",
        "/Creator <FEFF00C9>",
        "/Producer (itext-paulo-155 \\(itextpdf.sf.net - lowagie.com\\))",
        "/Title (a (nested) title \\\\ with a backslash)",
        "/Author (one\\\ntwo)",
        "/Keywords [(not) (a string)]",
        "/Custom#20Key /Name",
    };
    std::string body = "<<";
    for (const std::string& e : entries) body += " " + e;
    body += " /ModDate (D:19990101000000Z) >>";
    std::vector<PdfObject> objects = FirmwareObjects();
    objects[2].body = body;
    const std::string pdf = ScratchPath("info.pdf");
    WriteFile(pdf, BuildPdf({{objects, kFirmwareTrailer}}));
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_APPEND_FIRMWARE);
    ASSERT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(jpeg_.c_str(), &page_), 1);
    ASSERT_EQ(PellucidAppendCloseForKestrelFirmRoute(-1), 1);
    const std::string text = ReadFile(pdf);
    const size_t info = text.rfind("5 0 obj");
    ASSERT_NE(info, std::string::npos);
    const std::string update = text.substr(info, text.find("endobj", info) - info);
    for (const std::string& e : entries) EXPECT_NE(update.find(e), std::string::npos) << e;
    EXPECT_EQ(update.find("D:19990101000000Z"), std::string::npos);
    EXPECT_NE(update.find("/ModDate (D:"), std::string::npos);
}

TEST_F(Append, ACatalogInAnOlderSectionIsFoundThroughPrev) {
    const std::vector<PdfObject> all = FirmwareObjects();
    const std::string bytes =
        BuildPdf({{all, kFirmwareTrailer}, {{all[1], all[2]}, "<< /Size 8 /Root 1 0 R /Info 5 0 R /Prev {prev} >>"}});
    const std::string pdf = ScratchPath("chain.pdf");
    WriteFile(pdf, bytes);
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_APPEND_FIRMWARE);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(PellucidAppendCloseForKestrelFirmRoute(-1), PELLUCID_E_NOTHING_APPENDED);
    EXPECT_EQ(ReadFile(pdf), bytes);
}

TEST_F(Append, NativeAndAppendDocumentsRefuseEachOthersCalls) {
    // A native document: the append page write and close leave it alone.
    const std::string native = ScratchPath("native.pdf");
    ASSERT_EQ(PellucidOpenOverWrite(native.c_str(), 1), 1);
    ASSERT_EQ(PellucidSetupId(0, nullptr, &kDate, 1), 1);
    ASSERT_EQ(PellucidFileWrite(jpeg_.c_str(), &page_), 1);
    EXPECT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), PELLUCID_E_NOT_OPEN);
    EXPECT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(jpeg_.c_str(), &page_), PELLUCID_E_NOT_OPEN);
    EXPECT_EQ(PellucidAppendClose(-1), PELLUCID_E_NOT_OPEN);
    EXPECT_EQ(PellucidAppendCloseForKestrelFirmRoute(-1), PELLUCID_E_NOT_OPEN);
    int32_t count = 0;
    EXPECT_EQ(PellucidAppendWriteOpen(native.c_str(), &count), PELLUCID_E_BUSY);
    ASSERT_EQ(PellucidFileWrite(jpeg_.c_str(), &page_), 1);
    ASSERT_EQ(PellucidClose(), 1);  // both pages, as if nothing had come between
    const std::string text = ReadFile(native);
    EXPECT_NE(text.find("/Count 2"), std::string::npos);

    // A document open for append: the native page write, set-up and close
    // refuse it, and the append goes on.
    ASSERT_EQ(PellucidAppendWriteOpen(native.c_str(), &count), 1);
    EXPECT_EQ(PellucidFileWrite(jpeg_.c_str(), &page_), 0);
    EXPECT_EQ(PellucidSetupId(0, nullptr, &kDate, 1), 0);
    EXPECT_EQ(PellucidClose(), 0);
    EXPECT_EQ(PellucidOpenOverWrite(ScratchPath("new.pdf").c_str(), 1), 0);
    EXPECT_EQ(ReadFile(native), text);
    ASSERT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), 1);
    ASSERT_EQ(PellucidAppendClose(-1), 1);
    EXPECT_EQ(LastKids(ReadFile(native)), (std::vector<int>{6, 9, 12}));
}

#ifndef _WIN32
// A PDF of 4 GiB or more (made sparse here) is named as too large, not as
// too short, by the append open and the page order query, and is left as
// it was.
TEST(HugeFiles, AFileOf4GiBOrMoreIsTooLarge) {
    const std::string pdf = ScratchPath("huge.pdf");
    WriteFile(pdf, "%PDF-1.4\r\n");
    ASSERT_EQ(::truncate(pdf.c_str(), (int64_t{1} << 32) + 10), 0);
    int32_t count = -1;
    EXPECT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_E_TOO_LARGE);
    EXPECT_EQ(count, -1);
    const std::u16string wide(pdf.begin(), pdf.end());
    int32_t out[1] = {-1};
    EXPECT_EQ(PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(wide.c_str()), 1, out),
              PELLUCID_E_TOO_LARGE);
    struct stat st;
    ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, (int64_t{1} << 32) + 10);
    ::unlink(pdf.c_str());
}
#endif
