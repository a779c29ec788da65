// SPDX-License-Identifier: Apache-2.0
// The documents that the Windows library and tool wrote under Wine, checked
// on Linux by the real readers, and compared byte for byte with the Linux
// library's where they depend on neither the moment nor the machine.
// PELLUCID_WINE_OUTPUT names their folder (scripts/test-windows.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/readers.h"
#include "support/test_files.h"
#include "windows/cross_documents.h"

using namespace pellucid_test;

namespace {

// Walks the tables of cross_documents.h, so that a document added there is picked up by the tests
// that select on its mode or flags. The fixture fetches the output folder before each test. Most
// loops then check that a file exists, pass it through qpdf and render its pages against the
// fixtures; password-protected files are first decrypted into the scratch folder, since
// ExpectPagesLookLike takes no password. Where bytes must match, the same helper that wrote the
// Windows file runs here into the scratch folder and both results are read back. Comparisons of
// appended files also need UTC and a blanked modification date.
std::string WineOutput() {
    const char* folder = std::getenv("PELLUCID_WINE_OUTPUT");
    return folder != nullptr ? folder : "";
}

// Where two files first differ, for a message that stays short.
std::string FirstDifference(const std::string& a, const std::string& b) {
    // Ends as the length of the common prefix. If one file is a prefix of the other, that is the
    // shorter file's size.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "";
    // The offset is unsigned, so subtracting 40 near the start would wrap. A difference at 100
    // shows bytes 60 to 139 of each file.
    const size_t from = i < 40 ? 0 : i - 40;
    // from is at most i, which is at most either size, so neither substr can throw; each is cut
    // short at its file's end.
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i) + ":\n" + a.substr(from, 80) + "\n----\n" + b.substr(from, 80);
}

// Every page rendered by poppler looks like its source image. CMYK
// conversions differ more between tools than decoding does, and the hard
// black edges of a fax page land a pixel apart here and there.
void ExpectPagesLookLike(const std::string& pdf, const CrossDocument& doc) {
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        const Raster source = DecodeImage(Fixture(doc.pages[i].fixture));
        // A fatal failure here leaves only this helper: the remaining pages go unchecked, but the
        // calling test carries on.
        ASSERT_FALSE(source.empty()) << doc.pages[i].fixture;
        // The renderer counts pages from 1. The page is drawn at the source's pixel size because
        // the comparison is made pixel for pixel.
        const Raster page = RenderPage(Renderer::kPoppler, pdf, static_cast<int>(i) + 1, source.width, source.height);
        const RasterDifference d = Compare(page, source, 48);
        // The fixture name is a C string; without the std::string this would compare pointers, not
        // text.
        const bool cmyk = std::string(doc.pages[i].fixture) == "cmyk.jpg";
        EXPECT_TRUE(d.same_size) << pdf << " page " << i + 1;
        EXPECT_LT(d.mean, cmyk ? 24 : 6) << pdf << " page " << i + 1;
        // The kind comes from the table, not from the image file, so a fax page must carry that
        // kind in its info to get the wider limit.
        const bool fax = doc.pages[i].info.kind == PELLUCID_IMAGE_FAX;
        // The CMYK choice comes first: 0.25 for cmyk.jpg, 0.05 for a fax page, 0.02 for the rest.
        EXPECT_LT(d.share_over, cmyk ? 0.25 : fax ? 0.05 : 0.02) << pdf << " page " << i + 1;
    }
}

class WineOutput_ : public testing::Test {
protected:
    void SetUp() override {
        folder_ = WineOutput();
        // A fatal failure in SetUp keeps the test body from running, so the tests use folder_
        // without checking it again.
        if (folder_.empty()) GTEST_FAIL() << "PELLUCID_WINE_OUTPUT is not set; run scripts/test-windows.sh";
    }
    std::string folder_;
};

using WineDocuments = WineOutput_;

}  // namespace

TEST_F(WineDocuments, PassQpdfAndRenderLikeTheirSources) {
    for (const CrossDocument& doc : CrossDocuments()) {
        // The other modes have tests of their own below, since they need a password or promise a
        // particular structure.
        if (doc.mode != PELLUCID_MODE_PLAIN) continue;
        const std::string pdf = folder_ + "/" + doc.file;
        // A missing file ends the whole test, so the documents after it in the table are not
        // reported.
        ASSERT_TRUE(Exists(pdf)) << pdf;
        std::string report;
        EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << doc.file << "\n" << report;
        EXPECT_EQ(PdfInfo(pdf)["Pages"], std::to_string(doc.pages.size())) << doc.file;
        ExpectPagesLookLike(pdf, doc);
    }
}

TEST_F(WineDocuments, PlainDocumentsWithAFixedDateAreTheLinuxLibrarysBytes) {
    for (const CrossDocument& doc : CrossDocuments()) {
        // The flag is set only on plain documents with a fixed date; the others hold random values
        // or the time of writing.
        if (!doc.same_bytes_everywhere) continue;
        ASSERT_TRUE(WriteCrossDocument(doc, ScratchDir())) << doc.file;
        const std::string windows = ReadFile(folder_ + "/" + doc.file);
        const std::string from_linux = ReadFile(ScratchPath(doc.file));
        // Two empty strings would compare equal, so an empty Windows file has to fail before the
        // comparison.
        ASSERT_FALSE(windows.empty()) << doc.file;
        // EXPECT_TRUE rather than EXPECT_EQ, which would print both PDFs in full on a mismatch;
        // FirstDifference gives a short excerpt instead.
        EXPECT_TRUE(windows == from_linux) << doc.file << ": " << FirstDifference(windows, from_linux);
    }
}

TEST_F(WineDocuments, CryptoApiEncryptedDocumentsOpenWithTheirPassword) {
    for (const CrossDocument& doc : CrossDocuments()) {
        if (doc.mode != PELLUCID_MODE_ENCRYPTED) continue;
        const std::string pdf = folder_ + "/" + doc.file;
        ASSERT_TRUE(Exists(pdf)) << pdf;
        const std::string password_file = ScratchPath("password");
        WriteFile(password_file, doc.password);
        // The trailing space lets each command below add its own options straight after this
        // prefix.
        const std::string with_password = "qpdf --password-file=" + Quote(password_file) + " ";
        std::string out;
        // Exit 3 carries the one warning of the /Size convention.
        const int shown = pellucid_test::Run(with_password + "--show-encryption " + Quote(pdf), &out);
        EXPECT_TRUE(shown == 0 || shown == 3) << out;
        EXPECT_NE(out.find("R = 2"), std::string::npos) << out;
        // In two's complement -4 has every bit set but the lowest two, which are reserved, so no
        // permission is withheld.
        EXPECT_NE(out.find("P = -4"), std::string::npos) << out;
        WriteFile(ScratchPath("wrong"), "not the password");
        // qpdf exits with 2 for errors and 3 for warnings alone, so 2 tells a refused password
        // from the tolerated warning.
        EXPECT_EQ(pellucid_test::Run("qpdf --password-file=" + Quote(ScratchPath("wrong")) + " --check " + Quote(pdf),
                                     &out),
                  2)
            << "a wrong password must not open it\n" << out;

        // qpdf says the same of the Linux library's document of these pages
        // (the file key differs with the document identifier, the layout not).
        ASSERT_TRUE(WriteCrossDocument(doc, ScratchDir())) << doc.file;
        std::string windows_report, linux_report;
        const int windows_status = pellucid_test::Run(with_password + "--check " + Quote(pdf), &windows_report);
        const int linux_status =
            pellucid_test::Run(with_password + "--check " + Quote(ScratchPath(doc.file)), &linux_report);
        // The two statuses are compared with each other, not with 0, because both documents may
        // carry the same warning.
        EXPECT_EQ(windows_status, linux_status);
        auto without_paths = [](std::string text, const std::string& path) {
            // The reports name different files, so each path becomes FILE before the comparison.
            // The search restarts from the beginning after each replacement, so it ends only if
            // path is not empty and does not occur in the replacement itself.
            for (size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), "FILE");
            return text;
        };
        EXPECT_EQ(without_paths(windows_report, pdf), without_paths(linux_report, ScratchPath(doc.file)));

        const std::string plain = ScratchPath(std::string("decrypted-") + doc.file);
        const int status = pellucid_test::Run(with_password + "--decrypt " + Quote(pdf) + " " + Quote(plain), &out);
        EXPECT_TRUE(status == 0 || status == 3) << out;
        // qpdf wrote this copy anew, so the warning allowed for the encrypted original is not
        // accepted here.
        EXPECT_EQ(pellucid_test::Run("qpdf --check " + Quote(plain), &out), 0) << out;
        EXPECT_EQ(PdfInfo(plain)["Pages"], std::to_string(doc.pages.size()));
        ExpectPagesLookLike(plain, doc);
    }
}

TEST_F(WineDocuments, AppendsAndPageOrderAreTheLinuxLibrarysButForTheModificationTime) {
    ::setenv("TZ", "UTC0", 1);
    // The zone has to be UTC before the Linux append runs: blanking the date stops at the first
    // character that is not a digit, so a different zone suffix would remain and break the byte
    // comparison.
    for (const CrossAppend& a : CrossAppends()) {
        const std::string windows_pdf = folder_ + "/" + a.file;
        ASSERT_TRUE(Exists(windows_pdf)) << windows_pdf;
        std::string report;
        EXPECT_TRUE(QpdfCheckPasses(windows_pdf, &report)) << a.file << "\n" << report;

        ASSERT_TRUE(WriteCrossAppend(a, ScratchDir())) << a.file;
        // Only the digits of the last /ModDate are replaced, one for one, so the length and every
        // offset in the file stay as written.
        const std::string windows = WithoutModificationTime(ReadFile(windows_pdf));
        const std::string from_linux = WithoutModificationTime(ReadFile(ScratchPath(a.file)));
        EXPECT_TRUE(windows == from_linux) << a.file << ": " << FirstDifference(windows, from_linux);
        // These files hold one position per line, so this also compares what the page order query
        // answered on each side.
        EXPECT_EQ(ReadFile(folder_ + "/" + CrossOrderFile(a)), ReadFile(ScratchPath(CrossOrderFile(a)))) << a.file;
    }
    ::unsetenv("TZ");
}

TEST_F(WineDocuments, EncryptedAppendsOfTheWindowsLibraryOpenWithThePasswordAndShowEveryPage) {
    for (const CrossEncryptedAppend& a : CrossEncryptedAppends()) {
        SCOPED_TRACE(a.file);
        const std::string pdf = folder_ + "/" + a.file;
        ASSERT_TRUE(Exists(pdf)) << pdf;
        // The expected pages in their final order, with the base's password. For encrypted.pdf at
        // position 0 that is gray.jpg, rgb.jpg, cross-fax-lsb.tif and cmyk.jpg, so four pages.
        const CrossDocument after = AfterEncryptedAppend(a);
        const std::string base = ReadFile(folder_ + "/" + a.base_file);
        const std::string appended = ReadFile(pdf);
        ASSERT_GT(appended.size(), base.size());
        // An incremental update only adds bytes after the original file. The size check above
        // rules out a copy that was left unchanged.
        EXPECT_EQ(appended.compare(0, base.size(), base), 0) << "the old bytes are a prefix";
        std::string report;
        EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, after.password, &report)) << report;
        const std::string plain = ScratchPath(std::string("decrypted-") + a.file);
        std::string out;
        const int status = pellucid_test::Run("qpdf --password=" + Quote(after.password) + " --decrypt " +
                                                  Quote(pdf) + " " + Quote(plain),
                                              &out);
        EXPECT_TRUE(status == 0 || status == 3) << out;
        EXPECT_TRUE(QpdfCheckPasses(plain, &report)) << report;
        EXPECT_EQ(PdfInfo(plain)["Pages"], std::to_string(after.pages.size()));
        // The value is the time of the close under Wine, so only its presence can be checked.
        EXPECT_FALSE(PdfInfo(plain)["ModDate"].empty());
        ExpectPagesLookLike(plain, after);
    }
}

TEST_F(WineDocuments, TheWindowsToolWritesTheLinuxToolsBytes) {
    const std::string windows_pdf = folder_ + "/" + kCrossToolFile;
    ASSERT_TRUE(Exists(windows_pdf));
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(windows_pdf, &report)) << report;

    const std::string linux_pdf = ScratchPath(kCrossToolFile);
    // The output path comes before the images, and the images follow in the table's order. The
    // fixed --date among the options is what lets the bytes be compared.
    std::string command = Quote(PELLUCID_TOOL) + " " + kCrossToolOptions + " " + Quote(linux_pdf);
    for (const std::string& image : CrossToolImages()) command += " " + Quote(Fixture(image));
    std::string out;
    ASSERT_EQ(pellucid_test::Run(command, &out), 0) << out;
    const std::string windows = ReadFile(windows_pdf);
    const std::string from_linux = ReadFile(linux_pdf);
    EXPECT_TRUE(windows == from_linux) << FirstDifference(windows, from_linux);
}

namespace {

// A handle document's pages as ExpectPagesLookLike takes them.
CrossDocument PagesOf(const CrossHandleDocument& doc) {
    // The two members left out, profile and color_kind, take their defaults. The strings are
    // borrowed from doc, not copied.
    CrossDocument pages{doc.file, nullptr, doc.mode, doc.password, doc.date, PELLUCID_CREATOR_DEFAULT, false, {}};
    // The described flag is dropped, so a page whose size is read from its file arrives with an
    // empty info and is judged by the limits for ordinary images.
    for (const CrossHandlePage& page : doc.pages) pages.pages.push_back({page.fixture, page.info});
    return pages;
}

}  // namespace

// Published whole at their names (an older file there replaced, no
// temporary file left), checked by qpdf and poppler, and the plain ones
// the Linux library's bytes through the same calls.
TEST_F(WineDocuments, HandleDocumentsStandWholeAtTheirNames) {
    for (const CrossHandleDocument& doc : CrossHandleDocuments()) {
        SCOPED_TRACE(doc.file);
        const std::string pdf = folder_ + "/" + doc.file;
        ASSERT_TRUE(Exists(pdf));
        const std::string windows = ReadFile(pdf);
        // rfind with position 0 can match only at the start, so this is a prefix test that never
        // scans the file.
        EXPECT_EQ(windows.rfind("%PDF-1.", 0), 0u);
        std::string report;
        EXPECT_TRUE(doc.password != nullptr ? QpdfCheckPassesWithPassword(pdf, doc.password, &report)
                                            : QpdfCheckPasses(pdf, &report))
            << report;
        // The checks below read this path: the document itself, or its decrypted copy when it has
        // a password.
        std::string plain = pdf;
        if (doc.password != nullptr) {
            plain = ScratchPath(std::string("decrypted-") + doc.file);
            std::string out;
            ASSERT_EQ(pellucid_test::Run("qpdf --password=" + Quote(doc.password) + " --decrypt " + Quote(pdf) + " " +
                                             Quote(plain),
                                         &out),
                      0)
                << out;
        }
        EXPECT_EQ(PdfInfo(plain)["Pages"], std::to_string(doc.pages.size()));
        // Rows with an empty info have a null title and nothing to compare. The parentheses in
        // "Scans (Wine)" are string delimiters in PDF, so reading it back also tests their
        // escaping.
        if (doc.info.title != nullptr) {
            EXPECT_EQ(PdfInfo(plain)["Title"], doc.info.title);
        }
        ExpectPagesLookLike(plain, PagesOf(doc));
        if (doc.same_bytes_everywhere) {
            // The helper first puts down the older file where the row asks for a replacement, so
            // the Linux side goes through the same steps.
            ASSERT_TRUE(WriteCrossHandleDocument(doc, ScratchDir()));
            const std::string from_linux = ReadFile(ScratchPath(doc.file));
            EXPECT_TRUE(windows == from_linux) << FirstDifference(windows, from_linux);
        }
    }
    // Looks at the whole folder once, after the loop, so a leftover from any document written
    // there is found.
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_NE(entry.path().filename().string().rfind(".pellucid-", 0), 0u) << entry.path();
}

TEST_F(WineDocuments, HandleAppendsAreTheLinuxLibrarysButForTheModificationTime) {
    ::setenv("TZ", "UTC0", 1);
    for (const CrossHandleAppend& a : CrossHandleAppends()) {
        SCOPED_TRACE(a.file);
        const std::string windows_pdf = folder_ + "/" + a.file;
        ASSERT_TRUE(Exists(windows_pdf));
        std::string report;
        EXPECT_TRUE(QpdfCheckPasses(windows_pdf, &report)) << report;
        ASSERT_TRUE(WriteCrossHandleAppend(a, ScratchDir()));
        const std::string windows = WithoutModificationTime(ReadFile(windows_pdf));
        const std::string from_linux = WithoutModificationTime(ReadFile(ScratchPath(a.file)));
        EXPECT_TRUE(windows == from_linux) << FirstDifference(windows, from_linux);
        const std::string counts = ReadFile(folder_ + "/" + CrossCountFile(a));
        EXPECT_EQ(counts, ReadFile(ScratchPath(CrossCountFile(a))));
        const size_t space = counts.find(' ');
        // Without a space, the position plus one would wrap to 0 and the line below would take the
        // wrong text.
        ASSERT_NE(space, std::string::npos) << counts;
        // The file holds the count before and after, then a line end. For "3 5\n" the space is at
        // 1 and the size is 4, so one character from position 2 is taken: "5".
        EXPECT_EQ(PdfInfo(windows_pdf)["Pages"], counts.substr(space + 1, counts.size() - space - 2));
    }
    ::unsetenv("TZ");
}

namespace {

// The documents of one engine mode in the shared table, each present.
std::vector<const CrossDocument*> EngineDocuments(const std::string& folder, int32_t mode) {
    // Pointers into the table stay valid because CrossDocuments() returns one static vector that
    // is not changed.
    std::vector<const CrossDocument*> found;
    for (const CrossDocument& doc : CrossDocuments()) {
        if (doc.mode != mode) continue;
        EXPECT_TRUE(Exists(folder + "/" + doc.file)) << doc.file;
        found.push_back(&doc);
    }
    // Without this, a mode that vanished from the table would leave the caller's loop empty and
    // its test passing.
    EXPECT_FALSE(found.empty()) << "no document of mode " << mode;
    return found;
}

}  // namespace

// Vornex.dll has no libtiff or libjpeg: its compact documents keep every
// image's bytes as they came, and only the plain objects are packed into an
// object stream with a cross-reference stream.
TEST_F(WineDocuments, CompactDocumentsOfVornexDllPackObjectsAndKeepImageBytes) {
    for (const CrossDocument* doc : EngineDocuments(folder_, PELLUCID_MODE_HIGH_COMPRESSION)) {
        const std::string pdf = folder_ + "/" + doc->file;
        std::string report;
        EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << doc->file << "\n" << report;
        const std::string bytes = ReadFile(pdf);
        // Object streams and cross-reference streams came with PDF 1.5, so the header must name at
        // least that version.
        EXPECT_EQ(bytes.rfind("%PDF-1.5\n", 0), 0u) << doc->file;
        EXPECT_NE(bytes.find("/Type /ObjStm"), std::string::npos) << doc->file;
        EXPECT_NE(bytes.find("/Type /XRef"), std::string::npos) << doc->file;
        for (const CrossPage& page : doc->pages) {
            if (page.info.kind != PELLUCID_IMAGE_JPEG) continue;
            // The whole JPEG file must appear as one unbroken run of bytes, which a re-encoded or
            // further compressed image would not give.
            EXPECT_NE(bytes.find(ReadFile(Fixture(page.fixture))), std::string::npos) << page.fixture;
        }
        // The fax strip stays Group 3 (K 0), not re-encoded as Group 4.
        EXPECT_NE(bytes.find("/K 0 "), std::string::npos) << doc->file;
        // A negative K means Group 4. Stream objects cannot be placed in an object stream, so the
        // image's dictionary stays readable in the raw bytes.
        EXPECT_EQ(bytes.find("/K -1"), std::string::npos) << doc->file;
        EXPECT_EQ(PdfInfo(pdf)["Pages"], std::to_string(doc->pages.size())) << doc->file;
        ExpectPagesLookLike(pdf, *doc);
    }
}

TEST_F(WineDocuments, SecureDocumentsOfVornexDllOpenWithTheirPasswordOnly) {
    for (const CrossDocument* doc : EngineDocuments(folder_, PELLUCID_MODE_SECURE)) {
        const std::string pdf = folder_ + "/" + doc->file;
        std::string report;
        EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, doc->password, &report)) << doc->file << "\n" << report;
        std::string out;
        EXPECT_EQ(pellucid_test::Run("qpdf --password=" + Quote(doc->password) + " --show-encryption " + Quote(pdf), &out),
                  0)
            << out;
        // Revision 6 with AESv3 is the AES-256 form of the standard security handler.
        EXPECT_NE(out.find("R = 6"), std::string::npos) << out;
        EXPECT_NE(out.find("AESv3"), std::string::npos) << out;
        EXPECT_EQ(pellucid_test::Run("qpdf --password=" + Quote("not the password") + " --check " + Quote(pdf), &out), 2)
            << "a wrong password must not open it\n" << out;
        // With no password given, qpdf tries the empty one, so this also shows that the user
        // password is not empty.
        EXPECT_EQ(pellucid_test::Run("qpdf --check " + Quote(pdf), &out), 2) << "no password must not open it\n" << out;

        const std::string plain = ScratchPath(std::string("decrypted-") + doc->file);
        // Fatal on failure, because the checks after it read the decrypted copy.
        ASSERT_EQ(pellucid_test::Run("qpdf --password=" + Quote(doc->password) + " --decrypt " + Quote(pdf) + " " +
                                         Quote(plain),
                                     &out),
                  0)
            << out;
        EXPECT_EQ(PdfInfo(plain)["Pages"], std::to_string(doc->pages.size()));
        ExpectPagesLookLike(plain, *doc);
    }
}

TEST_F(WineDocuments, PdfaDocumentsOfVornexDllPassPreflightAndKeepTheProfile) {
    for (const CrossDocument* doc : EngineDocuments(folder_, PELLUCID_MODE_PDFA)) {
        const std::string pdf = folder_ + "/" + doc->file;
        std::string out;
        EXPECT_TRUE(QpdfCheckPasses(pdf, &out)) << doc->file << "\n" << out;
        // qpdf checks only the file's structure; conformance to PDF/A-1b is a separate question,
        // put to the preflight.
        EXPECT_TRUE(PreflightA1b(pdf, &out)) << doc->file << "\n" << out;
        // The profile's path is read below, so a table row without one must stop here.
        ASSERT_NE(doc->profile, nullptr);
        // Object 4 is the output intent's profile, stored unfiltered.
        ASSERT_EQ(pellucid_test::Run("qpdf --show-object=4 --raw-stream-data " + Quote(pdf), &out), 0);
        // The raw data is the stream before any filter is undone, so equality with the profile
        // file also shows that none was applied.
        EXPECT_TRUE(out == ReadFile(doc->profile)) << doc->file << ": the profile's bytes differ";
        EXPECT_NE(ReadFile(pdf).find("/S /GTS_PDFA1"), std::string::npos) << doc->file;
        EXPECT_EQ(PdfInfo(pdf)["Pages"], std::to_string(doc->pages.size())) << doc->file;
        ExpectPagesLookLike(pdf, *doc);
    }
}
