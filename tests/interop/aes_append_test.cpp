// SPDX-License-Identifier: Apache-2.0
// Appends to AES-256 (revision 6) documents with their password: the secure
// mode's own files and qpdf's (also with the page tree and Info in
// encrypted object streams, and so for RC4), with the user and with the
// owner password, at the front, in the middle and at the end. qpdf checks and decrypts the
// result, poppler and MuPDF render every page as its source; the old bytes
// stay a prefix; a wrong password or none leaves the file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};
const char kSecurePassword[] = "open sesame";
const char kUser[] = "user pw";
const char kOwner[] = "owner pw";

struct Page {
    const char* file;
    ImageInfo info;
};
const Page kOld[] = {{"rgb.jpg", {1, 240, 320, 100, 100}}, {"gray.jpg", {1, 240, 320, 150, 150}}};
const Page kNewJpeg = {"cmyk.jpg", {1, 240, 320, 100, 100}};
const char kNewPng[] = "images/rgb.png";

std::string Original(const std::string& fixture) { return std::string(PELLUCID_FIXTURES) + "/" + fixture; }

// A copy of the test's own: the library opens images without sharing.
std::string OwnCopy(const std::string& fixture) {
    std::string name = fixture;
    for (char& c : name)
        if (c == '/') c = '-';
    const std::string path = ScratchPath("own-" + name);
    if (!Exists(path)) WriteFile(path, ReadFile(Original(fixture)));
    return path;
}

bool Succeeded(int status) { return status == 0 || status == 3; }

// The two old pages in the given mode (the secure mode, or plain for qpdf
// to encrypt).
std::string WriteTwoPages(const std::string& name, int32_t mode, const char* password) {
    const std::string pdf = ScratchPath(name);
    EXPECT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    EXPECT_EQ(PellucidSetupId(mode, password, &kDate, 1), 1);
    for (const Page& p : kOld) EXPECT_EQ(PellucidFileWrite(OwnCopy(p.file).c_str(), &p.info), 1) << p.file;
    EXPECT_EQ(PellucidClose(), 1);
    return pdf;
}

enum class Source { kSecureMode, kQpdf, kQpdfObjectStreams, kQpdfRc4ObjectStreams };

// An encrypted document of two pages: the secure mode's (AES-256, one
// password), or qpdf's with distinct user and owner passwords (AES-256, or
// RC4 40-bit; with object streams the catalog, page tree and Info sit in
// encrypted object streams).
std::string MakeAesDocument(const std::string& name, Source source) {
    if (source == Source::kSecureMode) return WriteTwoPages(name, PELLUCID_MODE_SECURE, kSecurePassword);
    const std::string plain = WriteTwoPages("plain-" + name, PELLUCID_MODE_PLAIN, nullptr);
    const std::string pdf = ScratchPath(name);
    const std::string passwords = Quote(kUser) + " " + Quote(kOwner);
    std::string options = "--encrypt " + passwords + " 256 --";
    if (source == Source::kQpdfObjectStreams) options = "--object-streams=generate " + options;
    if (source == Source::kQpdfRc4ObjectStreams)
        options = "--allow-weak-crypto --object-streams=generate --encrypt " + passwords + " 40 --";
    std::string out;
    EXPECT_TRUE(Succeeded(pellucid_test::Run("qpdf " + options + " " + Quote(plain) + " " + Quote(pdf), &out)))
        << out;
    if (source != Source::kQpdf) {
        EXPECT_NE(ReadFile(pdf).find("/ObjStm"), std::string::npos) << name;
    }
    return pdf;
}

enum class Writer { kFirmwarePair, kPlainPair, kImageFile };

struct AesAppendCase {
    const char* name;
    Source source;
    const char* given;       // the password given to the open
    const char* reader_password;
    int32_t position;        // of the close
    Writer writer;
    int expected_order[3];   // old pages 1 and 2, the new page 3, as shown
};

// The page against the rendering of its source, at the source's size.
void ExpectPageShows(Renderer r, const std::string& pdf, int page, const std::string& fixture, double tolerance,
                     const std::string& password = "") {
    const Raster source = DecodeImage(OwnCopy(fixture));
    ASSERT_FALSE(source.empty());
    const Raster shown = RenderPage(r, pdf, page, source.width, source.height, password);
    const RasterDifference d = Compare(shown, source, 48);
    EXPECT_TRUE(d.same_size) << RendererName(r) << " page " << page;
    EXPECT_LT(d.mean, tolerance) << RendererName(r) << " page " << page << " (" << fixture << ")";
}

}  // namespace

TEST(AesAppend, AppendedWithTheUserOrOwnerPasswordEveryReaderShowsAllPages) {
    const AesAppendCase cases[] = {
        {"secure-end.pdf", Source::kSecureMode, kSecurePassword, kSecurePassword, -1, Writer::kFirmwarePair, {1, 2, 3}},
        {"secure-front.pdf", Source::kSecureMode, kSecurePassword, kSecurePassword, 0, Writer::kPlainPair, {3, 1, 2}},
        {"secure-middle.pdf", Source::kSecureMode, kSecurePassword, kSecurePassword, 1, Writer::kImageFile, {1, 3, 2}},
        {"qpdf-user-end.pdf", Source::kQpdf, kUser, kUser, -1, Writer::kImageFile, {1, 2, 3}},
        {"qpdf-owner-front.pdf", Source::kQpdf, kOwner, kUser, 0, Writer::kFirmwarePair, {3, 1, 2}},
        {"qpdf-owner-middle.pdf", Source::kQpdf, kOwner, kOwner, 1, Writer::kPlainPair, {1, 3, 2}},
        {"packed-user-front.pdf", Source::kQpdfObjectStreams, kUser, kUser, 0, Writer::kFirmwarePair, {3, 1, 2}},
        {"packed-owner-end.pdf", Source::kQpdfObjectStreams, kOwner, kUser, -1, Writer::kImageFile, {1, 2, 3}},
        {"packed-rc4-middle.pdf", Source::kQpdfRc4ObjectStreams, kUser, kUser, 1, Writer::kPlainPair, {1, 3, 2}},
        {"packed-rc4-owner-end.pdf", Source::kQpdfRc4ObjectStreams, kOwner, kUser, -1, Writer::kImageFile, {1, 2, 3}},
    };
    for (const AesAppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = MakeAesDocument(c.name, c.source);
        const std::string before = ReadFile(pdf);
        const char* user = c.source == Source::kSecureMode ? kSecurePassword : kUser;
        std::map<std::string, std::string> old_info = PdfInfo(pdf, "-upw " + Quote(user));
        ASSERT_FALSE(old_info["Producer"].empty());
        int32_t count = -1;
        ASSERT_EQ(PellucidAppendWriteOpenWithPassword(pdf.c_str(), c.given, &count), PELLUCID_APPEND_FIRMWARE);
        EXPECT_EQ(count, 2);
        std::string new_source = kNewJpeg.file;
        switch (c.writer) {
            case Writer::kFirmwarePair:
                EXPECT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(OwnCopy(kNewJpeg.file).c_str(), &kNewJpeg.info), 1);
                ASSERT_EQ(PellucidAppendCloseForKestrelFirmRoute(c.position), 1);
                break;
            case Writer::kPlainPair:
                EXPECT_EQ(PellucidFileAppendWrite(OwnCopy(kNewJpeg.file).c_str(), &kNewJpeg.info), 1);
                ASSERT_EQ(PellucidAppendClose(c.position), 1);
                break;
            case Writer::kImageFile:
                new_source = kNewPng;
                EXPECT_EQ(PellucidImageFileAppendWrite(OwnCopy(kNewPng).c_str(), 0, nullptr), PELLUCID_APPEND_FAST);
                ASSERT_EQ(PellucidAppendCloseForKestrelFirmRoute(c.position), 1);
                break;
        }
        const std::string after = ReadFile(pdf);
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the old bytes are a prefix";
        // The update keeps the handler: no second Encrypt dictionary, the
        // new streams AESV3 (no plain JPEG marker in the update).
        const std::string update = after.substr(before.size());
        EXPECT_EQ(update.find("/Filter /Standard"), std::string::npos);
        EXPECT_EQ(update.find("\xFF\xD8\xFF"), std::string::npos) << "an unencrypted JPEG in the update";

        std::string report;
        EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, c.reader_password, &report)) << report;
        EXPECT_NE(report.find("No syntax or stream encoding errors"), std::string::npos) << report;
        const std::string decrypted = ScratchPath(std::string("decrypted-") + c.name);
        std::string out;
        EXPECT_TRUE(Succeeded(pellucid_test::Run("qpdf --password=" + Quote(c.reader_password) + " --decrypt " +
                                                     Quote(pdf) + " " + Quote(decrypted),
                                                 &out)))
            << out;
        EXPECT_TRUE(QpdfCheckPasses(decrypted, &report)) << report;
        std::map<std::string, std::string> info = PdfInfo(decrypted);
        EXPECT_EQ(info["Pages"], "3");
        // The Info string the update wrote decrypts to a date, the old ones
        // to what they were (also where they were read plain from an
        // encrypted object stream).
        EXPECT_FALSE(info["ModDate"].empty());
        EXPECT_EQ(info["Producer"], old_info["Producer"]);
        EXPECT_EQ(info["Creator"], old_info["Creator"]);
        EXPECT_EQ(info["CreationDate"], old_info["CreationDate"]);
        const std::string files[] = {kOld[0].file, kOld[1].file, new_source};
        for (int page = 1; page <= 3; ++page) {
            const int source = c.expected_order[page - 1] - 1;
            const double tolerance = source == 2 && c.writer != Writer::kImageFile ? 24 : 8;
            ExpectPageShows(Renderer::kPoppler, decrypted, page, files[source], tolerance);
            // Poppler and MuPDF decrypting by themselves (pdftoppm -upw
            // takes the user password only).
            ExpectPageShows(Renderer::kPoppler, pdf, page, files[source], tolerance, user);
            ExpectPageShows(Renderer::kMuPdf, pdf, page, files[source], tolerance, c.reader_password);
        }
    }
}

TEST(AesAppend, AWrongPasswordOrNoneIsRefusedAndTheFileUnchanged) {
    const std::string secure = MakeAesDocument("refused-secure.pdf", Source::kSecureMode);
    const std::string qpdf = MakeAesDocument("refused-qpdf.pdf", Source::kQpdf);
    struct Case {
        const std::string* pdf;
        const char* password;  // null: the open without a password
        int32_t expected;
    };
    const Case cases[] = {
        {&secure, "open sesamE", PELLUCID_E_BAD_PASSWORD},
        {&secure, "", PELLUCID_E_BAD_PASSWORD},
        {&secure, "open sesame and more", PELLUCID_E_BAD_PASSWORD},
        {&secure, nullptr, PELLUCID_E_ENCRYPTED},
        {&qpdf, "user", PELLUCID_E_BAD_PASSWORD},
        {&qpdf, "", PELLUCID_E_BAD_PASSWORD},
        {&qpdf, nullptr, PELLUCID_E_ENCRYPTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(*c.pdf) + " " + (c.password == nullptr ? "(no password)" : c.password));
        const std::string before = ReadFile(*c.pdf);
        int32_t count = -1;
        const int32_t result = c.password == nullptr
                                   ? PellucidAppendWriteOpen(c.pdf->c_str(), &count)
                                   : PellucidAppendWriteOpenWithPassword(c.pdf->c_str(), c.password, &count);
        EXPECT_EQ(result, c.expected);
        // Nothing stays open after a refusal.
        EXPECT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(OwnCopy(kNewJpeg.file).c_str(), &kNewJpeg.info),
                  PELLUCID_E_NOT_OPEN);
        EXPECT_EQ(ReadFile(*c.pdf), before);
    }
}

TEST(AesAppend, OtherAesFormsAreRefusedAndTheFileUnchanged) {
    const std::string plain = WriteTwoPages("other-plain.pdf", PELLUCID_MODE_PLAIN, nullptr);
    struct Case {
        const char* name;
        const char* qpdf_options;
    };
    const Case cases[] = {
        // Revision 5, the withdrawn AES-256 form.
        {"r5.pdf", "--encrypt u o 256 --force-R5 --"},
        // AES-128 (revision 4).
        {"aes128.pdf", "--encrypt u o 128 --use-aes=y --"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = ScratchPath(c.name);
        std::string out;
        ASSERT_TRUE(Succeeded(pellucid_test::Run(std::string("qpdf ") + c.qpdf_options + " " + Quote(plain) + " " +
                                                     Quote(pdf),
                                                 &out)))
            << out;
        const std::string before = ReadFile(pdf);
        int32_t count = -1;
        EXPECT_EQ(PellucidAppendWriteOpenWithPassword(pdf.c_str(), "u", &count), PELLUCID_E_ENCRYPTION_UNSUPPORTED);
        EXPECT_EQ(ReadFile(pdf), before);
    }
}

namespace {

// The value of an XMP property written as an element, or empty.
std::string XmpValue(const std::string& xmp, const std::string& property) {
    const std::string open = "<" + property + ">";
    const size_t at = xmp.rfind(open);
    if (at == std::string::npos) return "";
    const size_t end = xmp.find("</" + property + ">", at);
    return end == std::string::npos ? "" : xmp.substr(at + open.size(), end - at - open.size());
}

}  // namespace

TEST(AesAppend, TheEncryptedMetadataOfAnEncryptedFileTakesTheModificationDate) {
    // A PDF/A file of the engine (XMP metadata with the dates of kDate),
    // encrypted by qpdf: its metadata encrypted, or left plain.
    const std::string pdfa = ScratchPath("metadata-pdfa.pdf");
    const std::string profile = ReadFile("/usr/share/color/icc/ghostscript/srgb.icc");
    ASSERT_FALSE(profile.empty());
    ASSERT_EQ(PellucidOpenOverWrite(pdfa.c_str(), 1), 1);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PDFA, nullptr, &kDate, 1), 1);
    const ColorProfileInfo info{2, static_cast<uint32_t>(profile.size()), profile.data()};
    ASSERT_EQ(PellucidSetColorProfile(&info), 1);
    ASSERT_EQ(PellucidFileWrite(OwnCopy(kOld[0].file).c_str(), &kOld[0].info), 1);
    ASSERT_EQ(PellucidClose(), 1);
    std::string out;
    ASSERT_EQ(pellucid_test::Run("pdfinfo -meta " + Quote(pdfa), &out), 0) << out;
    const std::string old_date = XmpValue(out, "xmp:ModifyDate");
    ASSERT_FALSE(old_date.empty()) << out;

    struct Case {
        const char* name;
        const char* qpdf_options;
    };
    const Case cases[] = {
        {"metadata-aes256.pdf", "--encrypt u o 256 --"},
        {"metadata-aes256-cleartext.pdf", "--encrypt u o 256 --cleartext-metadata --"},
        {"metadata-rc4.pdf", "--allow-weak-crypto --encrypt u o 40 --"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = ScratchPath(c.name);
        ASSERT_TRUE(Succeeded(pellucid_test::Run(std::string("qpdf ") + c.qpdf_options + " " + Quote(pdfa) + " " +
                                                     Quote(pdf),
                                                 &out)))
            << out;
        int32_t count = -1;
        ASSERT_EQ(PellucidAppendWriteOpenWithPassword(pdf.c_str(), "o", &count), PELLUCID_APPEND_FIRMWARE);
        EXPECT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(OwnCopy(kNewJpeg.file).c_str(), &kNewJpeg.info), 1);
        ASSERT_EQ(PellucidAppendCloseForKestrelFirmRoute(-1), 1);
        std::string report;
        EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, "u", &report)) << report;
        // qpdf reads the new metadata (decrypting it where it is
        // encrypted) and finds the date of the append.
        const std::string bytes = ReadFile(pdf);
        const size_t ref = bytes.find("/Metadata ");
        ASSERT_NE(ref, std::string::npos);
        const std::string number = std::to_string(std::stoi(bytes.substr(ref + 10)));
        ASSERT_EQ(pellucid_test::Run("qpdf --password=u --show-object=" + number + " --filtered-stream-data " +
                                         Quote(pdf),
                                     &out),
                  0)
            << out;
        const std::string new_date = XmpValue(out, "xmp:ModifyDate");
        EXPECT_NE(new_date, old_date) << out;
        EXPECT_EQ(new_date.size(), old_date.size()) << new_date;
        EXPECT_EQ(PdfInfo(pdf, "-upw u")["Pages"], "2");
        // The update's metadata is encrypted exactly when the file's was;
        // poppler decrypts the encrypted one too (it misreads a plain one in
        // an AES-256 file, qpdf's own as well).
        const bool clear = std::string(c.name).find("cleartext") != std::string::npos;
        EXPECT_EQ(bytes.rfind("xmp:ModifyDate") != std::string::npos, clear);
        if (!clear) {
            ASSERT_EQ(pellucid_test::Run("pdfinfo -meta -upw u " + Quote(pdf), &out), 0) << out;
            EXPECT_EQ(XmpValue(out, "xmp:ModifyDate"), new_date) << out;
        }
    }
}

TEST(AesAppendTool, AFileOfCreateEncryptTakesPagesWithItsPassword) {
    const std::string tool = PELLUCID_TOOL;
    const std::string right = ScratchPath("right.txt"), wrong = ScratchPath("wrong.txt");
    WriteFile(right, "tool pässword\n");
    WriteFile(wrong, "tool password\n");
    const std::string pdf = ScratchPath("tool-aes.pdf");
    std::string out;
    ASSERT_EQ(pellucid_test::Run(tool + " create --encrypt --password-file " + Quote(right) + " " + Quote(pdf) + " " +
                                     Quote(OwnCopy(kOld[0].file)) + " " + Quote(OwnCopy(kOld[1].file)) + " --dpi 100",
                                 &out),
              0)
        << out;
    const std::string before = ReadFile(pdf);
    EXPECT_NE(before.find("/V 5 /R 6"), std::string::npos);

    // A wrong password: exit 1, a message, the file as it was.
    EXPECT_EQ(pellucid_test::Run(tool + " append --password-file " + Quote(wrong) + " " + Quote(pdf) + " " +
                                     Quote(OwnCopy(kNewJpeg.file)) + " --dpi 100",
                                 &out),
              1);
    EXPECT_NE(out.find("neither the file's user nor its owner password"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(pdf), before);

    ASSERT_EQ(pellucid_test::Run("printf '%s\\n' " + Quote("tool pässword") + " | " + tool +
                                     " append --password-stdin --at 1 " + Quote(pdf) + " " +
                                     Quote(OwnCopy(kNewJpeg.file)) + " --dpi 100",
                                 &out),
              0)
        << out;
    std::string report;
    EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, "tool pässword", &report)) << report;
    EXPECT_EQ(PdfInfo(pdf, "-upw " + Quote("tool pässword"))["Pages"], "3");
    ExpectPageShows(Renderer::kPoppler, pdf, 2, kNewJpeg.file, 24, "tool pässword");
    ExpectPageShows(Renderer::kMuPdf, pdf, 3, kOld[1].file, 8, "tool pässword");
}

namespace {

// The pages qpdf counts in an encrypted file.
int QpdfPages(const std::string& pdf, const std::string& password) {
    std::string out;
    // The library's own /Size convention makes qpdf warn (exit 3).
    if (!Succeeded(pellucid_test::Run("qpdf --show-npages --password=" + Quote(password) + " " + Quote(pdf), &out)))
        return -1;
    // The count is the one line of digits among the warnings.
    for (size_t at = 0; at < out.size();) {
        const size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return std::atoi(line.c_str());
        at = end + 1;
    }
    return -1;
}

std::u16string WidePath(const std::string& path) {
    std::u16string w;
    for (char c : path) w += static_cast<char16_t>(static_cast<unsigned char>(c));
    return w;
}

}  // namespace

TEST(EncryptedPageCount, RightBeforeAndAfterAppendsWithThePasswordWhereTheTreeNeedsIt) {
    struct Case {
        const char* name;
        Source source;        // as MakeAesDocument makes it, unless rc4_library
        bool rc4_library;     // the library's own RC4 40-bit file instead
        const char* password;
        bool tree_in_object_streams;
    };
    const Case cases[] = {
        {"count-secure.pdf", Source::kSecureMode, false, kSecurePassword, false},
        {"count-rc4.pdf", Source::kSecureMode, true, kSecurePassword, false},
        {"count-qpdf.pdf", Source::kQpdf, false, kUser, false},
        {"count-qpdf-objstm.pdf", Source::kQpdfObjectStreams, false, kOwner, true},
        {"count-qpdf-rc4-objstm.pdf", Source::kQpdfRc4ObjectStreams, false, kUser, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = c.rc4_library ? WriteTwoPages(c.name, PELLUCID_MODE_ENCRYPTED, c.password)
                                              : MakeAesDocument(c.name, c.source);
        const std::u16string wide = WidePath(pdf);
        const auto* w = reinterpret_cast<const PellucidWChar*>(wide.c_str());
        // Two appends: the second puts its node under the first one's.
        for (int pages = 2; pages <= 6; pages += 2) {
            SCOPED_TRACE(pages);
            ASSERT_EQ(QpdfPages(pdf, c.password), pages);
            int32_t count = -1;
            const int32_t without = PellucidGetPageCount(w, &count);
            if (c.tree_in_object_streams) {
                EXPECT_EQ(without, PELLUCID_E_ENCRYPTED);
                EXPECT_NE(std::string(PellucidLastErrorMessage()).find("give its password"), std::string::npos);
                EXPECT_EQ(count, -1);
            } else {
                EXPECT_TRUE(without == PELLUCID_APPEND_FAST || without == PELLUCID_APPEND_FIRMWARE) << without;
                // The library's own RC4 layout stays the fast route's until an
                // append gives it a nested node.
                if (c.rc4_library) {
                    EXPECT_EQ(without, pages == 2 ? PELLUCID_APPEND_FAST : PELLUCID_APPEND_FIRMWARE);
                }
                EXPECT_EQ(count, pages);
            }
            count = -1;
            const int32_t with = PellucidGetPageCountWithPassword(w, c.password, &count);
            EXPECT_TRUE(with == PELLUCID_APPEND_FAST || with == PELLUCID_APPEND_FIRMWARE) << with;
            EXPECT_EQ(count, pages);
            // Appended at the end each time: the page order is the object order.
            std::vector<int32_t> order(static_cast<size_t>(pages), -7), expected(order.size());
            for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int32_t>(i);
            EXPECT_EQ(PellucidGetPageOrderWithPassword(w, c.password, pages, order.data()), with);
            EXPECT_EQ(order, expected);
            EXPECT_EQ(PellucidGetPageCountWithPassword(w, "not it", &count), PELLUCID_E_BAD_PASSWORD);
            if (pages == 6) break;
            ASSERT_EQ(PellucidAppendWriteOpenWithPassword(pdf.c_str(), c.password, &count), PELLUCID_APPEND_FIRMWARE);
            EXPECT_EQ(count, pages);
            const std::string image = OwnCopy(kNewJpeg.file);
            for (int k = 0; k < 2; ++k)
                ASSERT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(image.c_str(), &kNewJpeg.info), 1);
            ASSERT_EQ(PellucidAppendCloseForKestrelFirmRoute(-1), 1);
        }
    }
}

TEST(EncryptedPageCount, TheToolOrdersAnEncryptedFileWithItsPasswordAndSaysWhenOneIsNeeded) {
    const std::string tool = PELLUCID_TOOL;
    const std::string pdf = MakeAesDocument("order-objstm.pdf", Source::kQpdfObjectStreams);
    const std::string password = ScratchPath("order-password");
    WriteFile(password, std::string(kUser) + "\n");
    std::string out;
    EXPECT_EQ(pellucid_test::Run(tool + " order " + Quote(pdf), &out), 1);
    EXPECT_NE(out.find("is encrypted; give its password"), std::string::npos) << out;
    ASSERT_EQ(pellucid_test::Run(tool + " order --password-file " + Quote(password) + " " + Quote(pdf), &out), 0)
        << out;
    EXPECT_EQ(out, "1\t1\n2\t2\n");
    ASSERT_EQ(pellucid_test::Run("printf '%s\\n' " + Quote(kOwner) + " | " + tool + " order --password-stdin " +
                                     Quote(pdf),
                                 &out),
              0)
        << out;
    EXPECT_EQ(out, "1\t1\n2\t2\n");
}
