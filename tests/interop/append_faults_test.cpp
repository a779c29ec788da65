// SPDX-License-Identifier: Apache-2.0
// Files that the old open took by the wrong route, misread or damaged while
// reporting success: each now keeps every page, checked by real readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/pdf_builder.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

const ImageInfo kPage{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};

// One page appended at position on the route the open names; the route.
int32_t AppendOne(const std::string& pdf, int32_t position) {
    int32_t count = 0;
    const int32_t route = PellucidAppendWriteOpen(pdf.c_str(), &count);
    if (route != PELLUCID_APPEND_FAST && route != PELLUCID_APPEND_FIRMWARE) return route;
    const std::string image = Fixture("rgb.jpg");
    const bool fast = route == PELLUCID_APPEND_FAST;
    if ((fast ? PellucidFileAppendWrite(image.c_str(), &kPage)
              : PellucidFileAppendWriteForKestrelFirmRoute(image.c_str(), &kPage)) != 1)
        return -1;
    if ((fast ? PellucidAppendClose(position) : PellucidAppendCloseForKestrelFirmRoute(position)) != 1) return -2;
    return route;
}

// A trailer laid out as this library writes it, one entry a line, so that
// the old fast-route checks pass.
std::string LibraryStyleTrailer(int size, int root, int info) {
    char t[160];
    std::snprintf(t, sizeof t, "<<\r\n    /Size %d\r\n    /Root %d 0 R\r\n    /Info %d 0 R\r\n>>", size, root, info);
    return t;
}

}  // namespace

// Catalog 4, Pages 2, Info 3: the old fast route wrote /Root 1 0 R over it,
// leaving no page tree; and its own firmware update gave a trailer that the
// next fast-route open took.
TEST(AppendFaults, AFileWithOtherNumbersIsNotTakenForTheLibrarysOwn) {
    const std::string pdf = ScratchPath("catalog4.pdf");
    WriteFile(pdf, BuildPdf({{{{2, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>"},
                               {3, "<< /CreationDate (D:20240301) /Creator (c) /Producer (p) >>"},
                               {4, "<< /Type /Catalog /Pages 2 0 R >>"},
                               {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] >>"}},
                              LibraryStyleTrailer(6, 4, 3)}}));
    for (int round = 1; round <= 2; ++round) {
        EXPECT_EQ(AppendOne(pdf, -1), PELLUCID_APPEND_FIRMWARE) << round;
        std::string report;
        EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << round << "\n" << report;
        EXPECT_EQ(PdfInfo(pdf)["Pages"], std::to_string(1 + round)) << round;
    }
}

// The page order query's fast route took object 2's /Kids whatever object
// 2 was: here a form field, while the catalog names Pages 4.
TEST(AppendFaults, ThePageOrderQueryReadsTheCatalogsPages) {
    const std::string pdf = ScratchPath("field.pdf");
    WriteFile(pdf, BuildPdf({{{{1, "<< /Type /Catalog /Pages 4 0 R >>"},
                               {2, "<< /FT /Btn /T (group) /Kids [9 0 R 7 0 R] >>"},
                               {4, "<< /Type /Pages /Kids [8 0 R 6 0 R 7 0 R] /Count 3 >>"},
                               {6, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 72 72] >>"},
                               {7, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 72 72] >>"},
                               {8, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 72 72] >>"},
                               {9, "<< /FT /Btn /Parent 2 0 R >>"}},
                              "<< /Size 10 /Root 1 0 R >>"}}));
    const std::u16string wide = Utf16Path(pdf);
    int32_t out[3] = {-1, -1, -1};
    EXPECT_EQ(PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(wide.c_str()), 3, out),
              PELLUCID_APPEND_FIRMWARE);
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{1, 2, 0}));
    int32_t two[2];
    EXPECT_EQ(PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(wide.c_str()), 2, two),
              PELLUCID_E_COUNT_MISMATCH);
}

// A nested tree: the old update counted the root's kids as the pages and
// left the rest unreachable. Positions count real pages, and pages and
// nodes of generations other than 0 keep their references.
TEST(AppendFaults, NestedTreesKeepEveryPageAtEveryPosition) {
    for (int32_t position : {-1, 0, 1, 2, 3, 4, 5}) {
        const std::string pdf = ScratchPath("nested-" + std::to_string(position) + ".pdf");
        WriteFile(pdf, ReadFile(PELLUCID_FIXTURES "/reader/nested.pdf"));
        ASSERT_EQ(AppendOne(pdf, position), PELLUCID_APPEND_FIRMWARE) << position;
        std::string report;
        EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << position << "\n" << report;
        EXPECT_EQ(PdfInfo(pdf)["Pages"], "6") << position;
        std::string gs;
        EXPECT_EQ(pellucid_test::Run("gs -q -dNODISPLAY -dNOSAFER -c '(" + pdf + ") (r) file runpdfbegin pdfpagecount = quit'", &gs), 0);
        EXPECT_NE(gs.find('6'), std::string::npos) << gs;
        const std::u16string wide = Utf16Path(pdf);
        int32_t count = 0;
        EXPECT_EQ(PellucidGetPageCount(reinterpret_cast<const PellucidWChar*>(wide.c_str()), &count),
                  PELLUCID_APPEND_FIRMWARE);
        EXPECT_EQ(count, 6);
    }
    const std::string pdf = ScratchPath("nested-7.pdf");
    WriteFile(pdf, ReadFile(PELLUCID_FIXTURES "/reader/nested.pdf"));
    EXPECT_EQ(AppendOne(pdf, 6), -2);  // past the end: refused at the close
}

// A file of the library's layout whose last line has no line end: the
// update began on the %%EOF line.
TEST(AppendFaults, AnUpdateNeverStartsOnTheEofLine) {
    std::string text = ReadFile(PELLUCID_FIXTURES "/reader/library.pdf");
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    text.resize(text.size() - 2);
    const std::string pdf = ScratchPath("no-eol.pdf");
    WriteFile(pdf, text);
    EXPECT_EQ(AppendOne(pdf, -1), PELLUCID_APPEND_FAST);
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_EQ(report.find("WARNING: " + pdf + ": file is damaged"), std::string::npos) << report;
    EXPECT_EQ(PdfInfo(pdf)["Pages"], "6");
    EXPECT_EQ(ReadFile(pdf).compare(0, text.size() + 2, text + "\r\n"), 0);
}

// A file of 4 GiB and more (sparse, a hole of NULs, which are white space):
// its tail lies beyond 32-bit offsets. The query and the count read it; the
// append open says it is too large for the update, not that it is too short.
TEST(AppendFaults, FilesOfFourGibibytesAreReadNotMistakenForShortOnes) {
    const std::string pdf = ScratchPath("big.pdf");
    std::string head = "%PDF-1.4\n";
    const size_t catalog = head.size();
    head += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const size_t pages = head.size();
    head += "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
    const size_t page = head.size();
    head += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] >>\nendobj\n";
    const unsigned long long xref = 4'400'000'000ull;
    char tail[512];
    std::snprintf(tail, sizeof tail,
                  "xref\n0 4\n0000000000 65535 f \n%010zu 00000 n \n%010zu 00000 n \n%010zu 00000 n \n"
                  "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n%llu\n%%%%EOF\n",
                  catalog, pages, page, xref);
    {
        std::FILE* f = std::fopen(pdf.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(head.data(), 1, head.size(), f);
        ASSERT_EQ(fseeko(f, static_cast<off_t>(xref), SEEK_SET), 0);
        std::fwrite(tail, 1, std::strlen(tail), f);
        std::fclose(f);
    }
    const std::u16string wide = Utf16Path(pdf);
    int32_t count = 0;
    EXPECT_EQ(PellucidGetPageCount(reinterpret_cast<const PellucidWChar*>(wide.c_str()), &count),
              PELLUCID_APPEND_FIRMWARE);
    EXPECT_EQ(count, 1);
    int32_t out[1] = {-1};
    EXPECT_EQ(PellucidGetPageOrderReadOnly(reinterpret_cast<const PellucidWChar*>(wide.c_str()), 1, out),
              PELLUCID_APPEND_FIRMWARE);
    EXPECT_EQ(out[0], 0);
    int32_t opened = 0;
    EXPECT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &opened), PELLUCID_E_TOO_LARGE);
    std::remove(pdf.c_str());
}

// The read-only query serves a file without write permission, which the
// old query (opened for writing) refuses.
TEST(AppendFaults, TheReadOnlyQueriesServeAReadOnlyFile) {
    const std::string pdf = ScratchPath("readonly.pdf");
    WriteFile(pdf, ReadFile(PELLUCID_FIXTURES "/reader/qpdf-objstm.pdf"));
    MakeReadOnly(pdf);
    const std::u16string wide = Utf16Path(pdf);
    int32_t out[5];
    EXPECT_EQ(PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(wide.c_str()), 5, out),
              PELLUCID_E_OPEN_FILE);
    EXPECT_EQ(PellucidGetPageOrderReadOnly(reinterpret_cast<const PellucidWChar*>(wide.c_str()), 5, out),
              PELLUCID_APPEND_FIRMWARE);
    int32_t count = 0;
    EXPECT_EQ(PellucidGetPageCount(reinterpret_cast<const PellucidWChar*>(wide.c_str()), &count),
              PELLUCID_APPEND_FIRMWARE);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(PellucidGetPageCount(nullptr, &count), PELLUCID_E_NULL_PATH);
    EXPECT_EQ(PellucidGetPageCount(reinterpret_cast<const PellucidWChar*>(wide.c_str()), nullptr),
              PELLUCID_E_NULL_OUT);
}

// The library's PDF/A-1b file stays PDF/A-1b after an append: its XMP
// metadata takes the same modification date as Info, and the new page's
// streams end as the format says.
TEST(AppendFaults, APdfA1bFileStaysPdfA1b) {
    const std::string pdf = ScratchPath("pdfa.pdf");
    WriteFile(pdf, ReadFile(PELLUCID_FIXTURES "/reader/library-pdfa.pdf"));
    std::string report;
    ASSERT_TRUE(PreflightA1b(pdf, &report)) << report;
    for (int32_t position : {0, -1}) {
        EXPECT_EQ(AppendOne(pdf, position), PELLUCID_APPEND_FIRMWARE) << position;
        EXPECT_TRUE(PreflightA1b(pdf, &report)) << position << "\n" << report;
        EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << position << "\n" << report;
    }
    EXPECT_EQ(PdfInfo(pdf)["Pages"], "7");
}

// A document without pages (numbers up to 2 only) takes its first page;
// the inherited /Rotate does not turn it.
TEST(AppendFaults, AnEmptyPageTreeTakesItsFirstPage) {
    const std::string pdf = ScratchPath("empty.pdf");
    WriteFile(pdf, BuildPdf({{{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                               {2, "<< /Type /Pages /Kids [] /Count 0 /MediaBox [0 0 100 100] /Rotate 270 >>"}},
                              "<< /Size 3 /Root 1 0 R >>"}}));
    EXPECT_EQ(AppendOne(pdf, 0), PELLUCID_APPEND_FIRMWARE);
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    std::map<std::string, std::string> info = PdfInfo(pdf);
    EXPECT_EQ(info["Pages"], "1");
    EXPECT_EQ(info["Page rot"], "0");
    EXPECT_EQ(info["Page size"], "172.8 x 230.4 pts");
}

// A signed file (podofosign) keeps a valid signature over its revision: the
// update only adds bytes after it, and poppler's pdfsig says so.
TEST(AppendFaults, ASignatureStillVerifiesOverItsRevision) {
    const std::string dir = ScratchDir();
    const std::string key = dir + "/key.pem", cert = dir + "/cert.pem", in = dir + "/in.pdf", pdf = dir + "/signed.pdf";
    WriteFile(in, ReadFile(PELLUCID_FIXTURES "/reader/qpdf-plain.pdf"));
    std::string out;
    ASSERT_EQ(pellucid_test::Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + Quote(key) + " -out " +
                                     Quote(cert) + " -days 3650 -subj /CN=Pellucid-Test",
                                 &out),
              0)
        << out;
    ASSERT_EQ(pellucid_test::Run("podofosign -in " + Quote(in) + " -out " + Quote(pdf) + " -cert " + Quote(cert) +
                                     " -pkey " + Quote(key),
                                 &out),
              0)
        << out;
    std::string before;
    pellucid_test::Run("pdfsig " + Quote(pdf), &before);
    ASSERT_NE(before.find("Signature is Valid."), std::string::npos) << before;
    const std::string signed_bytes = ReadFile(pdf);
    EXPECT_EQ(AppendOne(pdf, 2), PELLUCID_APPEND_FIRMWARE);
    EXPECT_EQ(ReadFile(pdf).compare(0, signed_bytes.size(), signed_bytes), 0);
    std::string after;
    pellucid_test::Run("pdfsig " + Quote(pdf), &after);
    EXPECT_NE(after.find("Signature is Valid."), std::string::npos) << after;
    EXPECT_NE(after.find("Not total document signed"), std::string::npos) << after;
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_EQ(PdfInfo(pdf)["Pages"], "6");
}

// The end of the last complete revision, on files of several producers and
// forms: the whole file when it ends with one (white space after %%EOF
// included) or with a readable one whose %%EOF is cut short, the end of that
// revision when an unfinished update follows (even one holding a "%%EOF" of
// its own in its data), and no answer at all for a file whose last revision
// is malformed, whose startxref line is cut, or that has no revision's end.
TEST(AppendFaults, TheCompleteLengthIsTheEndOfTheLastReadableRevision) {
    const std::string unfinished = "9 0 obj\n<< /Length 20 >>\nstream\nabc %%EOF def\n";
    struct Case {
        const char* fixture;
        std::string tail;  // added to the fixture's bytes
        int32_t result;
        bool cut;  // the answer is the fixture's own length
    };
    const Case cases[] = {
        {"reader/qpdf-objstm.pdf", "", PELLUCID_OK, false},
        {"reader/hybrid.pdf", "", PELLUCID_OK, false},
        {"reader/encrypted-qpdf.pdf", "", PELLUCID_OK, false},
        {"append-library.pdf", "\r\n\n  ", PELLUCID_OK, false},
        {"append-library.pdf", unfinished, PELLUCID_OK, true},
        {"reader/qpdf-objstm.pdf", unfinished, PELLUCID_OK, true},
        {"append-gs.pdf", "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n5\n%%EO",
         PELLUCID_OK, true},
        // A complete-looking end whose revision cannot be read: not cut.
        {"append-library.pdf", "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n5\n%%EOF\n",
         PELLUCID_E_CATALOG_NOT_FOUND, false},
    };
    for (const Case& c : cases) {
        const std::string base = ReadFile(std::string(PELLUCID_FIXTURES "/") + c.fixture);
        const std::string pdf = ScratchPath("complete.pdf");
        WriteFile(pdf, base + c.tail);
        MakeReadOnly(pdf);
        const std::u16string wide = Utf16Path(pdf);
        int64_t length = -1;
        EXPECT_EQ(PellucidFindCompleteLength(reinterpret_cast<const PellucidWChar*>(wide.c_str()), &length), c.result)
            << c.fixture << " + " << c.tail;
        if (c.result == PELLUCID_OK) {
            const size_t expected = c.cut ? base.size() : base.size() + c.tail.size();
            EXPECT_EQ(length, static_cast<int64_t>(expected)) << c.fixture << " + " << c.tail;
        } else {
            EXPECT_EQ(length, -1);
        }
        EXPECT_EQ(ReadFile(pdf), base + c.tail);
        std::remove(pdf.c_str());
    }
    const std::string text = ScratchPath("text.pdf"), no_eof = ScratchPath("no-eof.pdf");
    const std::string no_startxref = ScratchPath("no-startxref.pdf"), no_marker = ScratchPath("no-marker.pdf");
    WriteFile(text, "plain text, long enough to be read\n");
    const std::string library = ReadFile(PELLUCID_FIXTURES "/append-library.pdf");
    // Its objects only; the trailer without its startxref line; all but the
    // marker.
    WriteFile(no_eof, library.substr(0, library.rfind("\r\nxref\r\n") + 2));
    WriteFile(no_startxref, library.substr(0, library.rfind("startxref")));
    WriteFile(no_marker, library.substr(0, library.rfind("%%EOF")));
    int64_t length = -1;
    const std::u16string wide_text = Utf16Path(text), wide_no_eof = Utf16Path(no_eof), missing = Utf16Path(ScratchPath("none.pdf"));
    const std::u16string wide_no_startxref = Utf16Path(no_startxref), wide_no_marker = Utf16Path(no_marker);
    EXPECT_EQ(PellucidFindCompleteLength(reinterpret_cast<const PellucidWChar*>(wide_text.c_str()), &length),
              PELLUCID_E_NOT_PDF);
    EXPECT_EQ(PellucidFindCompleteLength(reinterpret_cast<const PellucidWChar*>(wide_no_eof.c_str()), &length),
              PELLUCID_E_NO_EOF);
    EXPECT_EQ(PellucidFindCompleteLength(reinterpret_cast<const PellucidWChar*>(wide_no_startxref.c_str()), &length),
              PELLUCID_E_NO_STARTXREF);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(PellucidFindCompleteLength(reinterpret_cast<const PellucidWChar*>(wide_no_marker.c_str()), &length),
              PELLUCID_OK);
    EXPECT_EQ(length, static_cast<int64_t>(library.rfind("%%EOF")));
    length = -1;
    EXPECT_EQ(PellucidFindCompleteLength(reinterpret_cast<const PellucidWChar*>(missing.c_str()), &length),
              PELLUCID_E_OPEN_FILE);
    EXPECT_EQ(PellucidFindCompleteLength(nullptr, &length), PELLUCID_E_NULL_PATH);
    EXPECT_EQ(PellucidFindCompleteLength(reinterpret_cast<const PellucidWChar*>(wide_text.c_str()), nullptr),
              PELLUCID_E_NULL_OUT);
    EXPECT_EQ(length, -1);
}

// Through the C interface alone, without the tool's search first: a last
// revision cut inside its %%EOF takes the update after its completed marker
// (and an abandoned append takes the completion away again); one whose
// startxref line is cut after its trailer is refused, as the revision
// before it is not the file's last, and the file is left as it is.
TEST(AppendFaults, TheOpenCompletesACutMarkerAndRefusesACutStartxrefLine) {
    const std::string whole = ReadFile(PELLUCID_FIXTURES "/revisions/mutool-pages.pdf");
    const std::string marked = whole.substr(0, whole.rfind("%%EOF") + 3);
    const std::string pdf = ScratchPath("cut.pdf");
    WriteFile(pdf, whole);
    const std::string pages = PdfInfo(pdf)["Pages"];
    ASSERT_FALSE(pages.empty());

    WriteFile(pdf, marked);
    EXPECT_EQ(AppendOne(pdf, -1), PELLUCID_APPEND_FIRMWARE);
    const std::string appended = ReadFile(pdf);
    EXPECT_EQ(appended.compare(0, whole.size(), whole), 0);
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_EQ(PdfInfo(pdf)["Pages"], std::to_string(std::stoi(pages) + 1));
    EXPECT_EQ(PdfInfo(pdf)["Title"], "Set by a later update");

    WriteFile(pdf, marked);
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_APPEND_FIRMWARE);
    EXPECT_EQ(std::to_string(count), pages);
    PellucidAppendCloseForKestrelFirmRoute(-2);
    EXPECT_EQ(ReadFile(pdf), marked);

    const std::string cut_line = whole.substr(0, whole.rfind("startxref") + 5);
    WriteFile(pdf, cut_line);
    EXPECT_EQ(AppendOne(pdf, -1), PELLUCID_E_NO_STARTXREF);
    EXPECT_EQ(ReadFile(pdf), cut_line);
}
