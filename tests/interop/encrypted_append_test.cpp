// SPDX-License-Identifier: Apache-2.0
// Appends to encrypted documents of the library with their password: qpdf
// checks and decrypts the result, the old and new pages render as their
// sources; a wrong password or none leaves the file as it was.
#include <gtest/gtest.h>

#include <string>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

// Builds small PDFs through the C interface, appends one image page to them, and lets qpdf and
// Poppler judge the result. The answer of the append open selects the calls that follow:
// PELLUCID_APPEND_FIRMWARE goes with the write and close named ForKestrelFirmRoute,
// PELLUCID_APPEND_FAST with the plain pair. Those writes and closes take no handle, so each
// document is closed before the next one is opened. Refusals are checked by comparing the file's
// bytes before and after, and the last test repeats the main cases through the command line tool.
const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};
const char kPassword[] = "s3cret pass";

struct Page {
    const char* file;
    ImageInfo info;
};
// The order matters: expected page orders count these as pages 1 and 2. Both images are 240 by 320
// pixels but at different resolutions: 2.4 by 3.2 inches at 100 dpi, 1.6 by about 2.13 at 150.
const Page kOld[] = {{"rgb.jpg", {1, 240, 320, 100, 100}}, {"gray.jpg", {1, 240, 320, 150, 150}}};
const Page kNew = {"cmyk.jpg", {1, 240, 320, 100, 100}};

// The library opens images without sharing, so tests running side by side would collide on the
// fixture itself. The copy is written when it does not exist yet; later calls with the same name
// reuse it.
std::string OwnCopy(const std::string& fixture) {
    const std::string path = ScratchPath("own-" + fixture);
    if (!Exists(path)) WriteFile(path, ReadFile(Fixture(fixture)));
    return path;
}

// Leaves a closed two-page document behind. It uses EXPECT because gtest's ASSERT macros need a
// void function; a failure is therefore recorded, but the path is still returned and the caller
// goes on.
std::string WriteEncrypted(const std::string& name, const char* password) {
    const std::string pdf = ScratchPath(name);
    EXPECT_EQ(PellucidOpen(pdf.c_str()), 1);
    EXPECT_EQ(PellucidSetupId(PELLUCID_MODE_ENCRYPTED, password, &kDate, 1), 1);
    for (const Page& p : kOld) EXPECT_EQ(PellucidFileWrite(OwnCopy(p.file).c_str(), &p.info), 1) << p.file;
    EXPECT_EQ(PellucidClose(), 1);
    return pdf;
}

// The page of the decrypted file against the plain rendering of its source.
void ExpectPageShows(const std::string& pdf, int page, const std::string& fixture, int tolerance) {
    const Raster source = DecodeImage(Fixture(fixture));
    // ASSERT leaves this helper and not the calling test, so the caller's remaining pages are
    // still compared.
    ASSERT_FALSE(source.empty());
    // Rendered at the source's own pixel size, so the two rasters can be compared pixel by pixel.
    const Raster shown = RenderPage(Renderer::kPoppler, pdf, page, source.width, source.height);
    const RasterDifference d = Compare(shown, source, 48);
    EXPECT_TRUE(d.same_size) << "page " << page;
    EXPECT_LT(d.mean, tolerance) << "page " << page;
}

struct AppendCase {
    const char* name;
    // -1 puts the new page last; otherwise it is the number of old pages kept in front of it: 0
    // gives 3, 1, 2 and 1 gives 1, 3, 2.
    int32_t position;       // of the close
    const char* password;   // the file's
    const char* given;      // given to the open
    int expected_order[3];  // old pages 1 and 2, the new page 3, as shown
};

}  // namespace

TEST(EncryptedAppend, AppendedWithTheUserPasswordQpdfChecksAndDecryptsAllPages) {
    // The names double as scratch file names, so they must stay distinct. The last case shows that
    // an empty password is a valid one, unlike a null one.
    const AppendCase cases[] = {
        {"end.pdf", -1, kPassword, kPassword, {1, 2, 3}},
        {"front.pdf", 0, kPassword, kPassword, {3, 1, 2}},
        {"middle.pdf", 1, kPassword, kPassword, {1, 3, 2}},
        {"empty-password.pdf", -1, "", "", {1, 2, 3}},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = WriteEncrypted(c.name, c.password);
        const std::string before = ReadFile(pdf);
        // Starts at a value no page count can have, so an open that leaves it unset fails the
        // check below.
        int32_t count = -1;
        // ASSERT, because the write and close below belong to this route and need an open
        // document.
        ASSERT_EQ(PellucidAppendWriteOpenWithPassword(pdf.c_str(), c.given, &count), PELLUCID_APPEND_FIRMWARE);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(OwnCopy(kNew.file).c_str(), &kNew.info), 1);
        ASSERT_EQ(PellucidAppendCloseForKestrelFirmRoute(c.position), 1);
        const std::string after = ReadFile(pdf);
        // Without this check, a close that wrote nothing would also pass the prefix comparison
        // below.
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the old bytes are a prefix";

        std::string report;
        EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, c.password, &report)) << report;
        const std::string decrypted = ScratchPath(std::string("decrypted-") + c.name);
        std::string out;
        const int status = pellucid_test::Run("qpdf --password=" + Quote(c.password) + " --decrypt " + Quote(pdf) + " " +
                                   Quote(decrypted),
                               &out);
        // qpdf exits with 3 when it succeeded with warnings; the decrypted file gets its own check
        // next.
        EXPECT_TRUE(status == 0 || status == 3) << out;
        EXPECT_TRUE(QpdfCheckPasses(decrypted, &report)) << report;
        EXPECT_EQ(PdfInfo(decrypted)["Pages"], "3");
        // The Info string written by the update decrypts to a PDF date.
        EXPECT_EQ(PdfInfo(decrypted)["ModDate"].empty(), false);
        const char* files[] = {kOld[0].file, kOld[1].file, kNew.file};
        for (int page = 1; page <= 3; ++page) {
            // Turns the one-based page number into an index of files. For front.pdf the order is
            // 3, 1, 2, so page 1 gives index 2, the new CMYK image, and page 2 gives index 0.
            // Index 2 gets the looser limit of 24, the old pages 6.
            const int source = c.expected_order[page - 1] - 1;
            ExpectPageShows(decrypted, page, files[source], source == 2 ? 24 : 6);
        }
        // Poppler decrypting by itself shows the new page too.
        EXPECT_FALSE(RenderPage(Renderer::kPoppler, pdf, 3, 60, 80, c.password).empty());
    }
}

TEST(EncryptedAppend, TheOwnerPasswordOpensToo) {
    // The library's owner password is its user password: the owner check
    // (O decrypted to the user password) finds it as well; a document made
    // by qpdf with distinct passwords shows the owner route.
    const std::string plain = ScratchPath("owner-plain.pdf");
    ASSERT_EQ(PellucidOpen(plain.c_str()), 1);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &kDate, 1), 1);
    ASSERT_EQ(PellucidFileWrite(OwnCopy(kOld[0].file).c_str(), &kOld[0].info), 1);
    ASSERT_EQ(PellucidClose(), 1);
    const std::string pdf = ScratchPath("owner.pdf");
    std::string out;
    // Makes a 40-bit RC4 file, which recent qpdf versions write only when weak cryptography is
    // explicitly allowed.
    const int made = pellucid_test::Run(
        "qpdf --allow-weak-crypto --encrypt user-pw owner-pw 40 -- " + Quote(plain) + " " + Quote(pdf), &out);
    ASSERT_TRUE(made == 0 || made == 3) << out;
    for (const char* password : {"user-pw", "owner-pw"}) {
        SCOPED_TRACE(password);
        // The append changes the file in place, so each password needs a fresh copy; on a shared
        // file the second round would count two pages instead of one.
        const std::string copy = ScratchPath(std::string("owner-") + password + ".pdf");
        WriteFile(copy, ReadFile(pdf));
        int32_t count = -1;
        ASSERT_EQ(PellucidAppendWriteOpenWithPassword(copy.c_str(), password, &count), PELLUCID_APPEND_FIRMWARE);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(OwnCopy(kNew.file).c_str(), &kNew.info), 1);
        ASSERT_EQ(PellucidAppendCloseForKestrelFirmRoute(-1), 1);
        std::string report;
        // Checked with the user password even after opening with the owner's: both must lead to
        // the same file key, or the new objects would be unreadable to a user.
        EXPECT_TRUE(QpdfCheckPassesWithPassword(copy, "user-pw", &report)) << report;
        EXPECT_EQ(PdfInfo(copy, "-upw user-pw")["Pages"], "2");
        const Raster source = DecodeImage(Fixture(kNew.file));
        // The close at -1 put the new page behind the single old one, so it is page 2.
        const RasterDifference d =
            Compare(RenderPage(Renderer::kPoppler, copy, 2, source.width, source.height, "user-pw"), source, 48);
        EXPECT_TRUE(d.same_size);
        EXPECT_LT(d.mean, 24);
    }
}

TEST(EncryptedAppend, WrongPasswordOrNoneIsRefusedAndTheFileUnchanged) {
    const std::string pdf = WriteEncrypted("refused.pdf", kPassword);
    const std::string before = ReadFile(pdf);
    int32_t count = -1;
    // Differs from the right password only in the case of its last letter.
    EXPECT_EQ(PellucidAppendWriteOpenWithPassword(pdf.c_str(), "s3cret pasS", &count), PELLUCID_E_BAD_PASSWORD);
    EXPECT_EQ(PellucidAppendWriteOpenWithPassword(pdf.c_str(), "", &count), PELLUCID_E_BAD_PASSWORD);
    // A null password has its own error code, apart from an empty one that merely does not match.
    EXPECT_EQ(PellucidAppendWriteOpenWithPassword(pdf.c_str(), nullptr, &count), PELLUCID_E_NULL_PASSWORD);
    EXPECT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_E_ENCRYPTED);
    // Nothing stays open after a refusal.
    EXPECT_EQ(PellucidFileAppendWriteForKestrelFirmRoute(OwnCopy(kNew.file).c_str(), &kNew.info), PELLUCID_E_NOT_OPEN);
    EXPECT_EQ(ReadFile(pdf), before);
}

TEST(EncryptedAppend, OtherEncryptionIsRefusedAndAPlainFileAppendsAsBefore) {
    const std::string plain = ScratchPath("aes-plain.pdf");
    ASSERT_EQ(PellucidOpen(plain.c_str()), 1);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &kDate, 1), 1);
    ASSERT_EQ(PellucidFileWrite(OwnCopy(kOld[0].file).c_str(), &kOld[0].info), 1);
    ASSERT_EQ(PellucidClose(), 1);
    // AES-128 (revision 4); AES-256 files have tests of their own.
    const std::string aes = ScratchPath("aes.pdf");
    std::string out;
    const int made =
        pellucid_test::Run("qpdf --encrypt u o 128 --use-aes=y -- " + Quote(plain) + " " + Quote(aes), &out);
    ASSERT_TRUE(made == 0 || made == 3) << out;
    const std::string before = ReadFile(aes);
    int32_t count = -1;
    // The password is the right one, so the refusal concerns the kind of encryption.
    EXPECT_EQ(PellucidAppendWriteOpenWithPassword(aes.c_str(), "u", &count), PELLUCID_E_ENCRYPTION_UNSUPPORTED);
    EXPECT_EQ(ReadFile(aes), before);
    // RC4 files with the page tree in encrypted object streams are appended
    // to (aes_append_test.cpp).

    // An unencrypted file: the password is unused, the fast route as ever.
    ASSERT_EQ(PellucidAppendWriteOpenWithPassword(plain.c_str(), "any", &count), PELLUCID_APPEND_FAST);
    EXPECT_EQ(count, 1);
    // The fast answer calls for the plain write and close, not the pair used for encrypted files.
    EXPECT_EQ(PellucidFileAppendWrite(OwnCopy(kNew.file).c_str(), &kNew.info), 1);
    ASSERT_EQ(PellucidAppendClose(-1), 1);
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(plain, &report)) << report;
    EXPECT_EQ(PdfInfo(plain)["Pages"], "2");
}

// ---- the tool ---------------------------------------------------------

TEST(EncryptedAppendTool, PasswordFromAFileOrStandardInputAndRefusals) {
    const std::string tool = PELLUCID_TOOL;
    const std::string image = OwnCopy(kNew.file);
    const std::string right = ScratchPath("right.txt"), wrong = ScratchPath("wrong.txt");
    // The line end is not part of the document's password, so the append below succeeds only if
    // the tool leaves it out.
    WriteFile(right, std::string(kPassword) + "\n");
    WriteFile(wrong, "not it\n");
    std::string out;

    const std::string from_file = WriteEncrypted("tool-file.pdf", kPassword);
    // With --at 0 the new page comes first, which is why page 1 of this file is rendered further
    // down.
    ASSERT_EQ(pellucid_test::Run(tool + " append --password-file " + Quote(right) + " --at 0 " + Quote(from_file) +
                                     " " + Quote(image) + " --dpi 100",
                                 &out),
              0)
        << out;
    const std::string from_stdin = WriteEncrypted("tool-stdin.pdf", kPassword);
    // The password is an argument of printf rather than its format, so a percent sign or backslash
    // in it would pass through unchanged.
    ASSERT_EQ(pellucid_test::Run("printf '%s\\n' " + Quote(kPassword) + " | " + tool + " append --password-stdin " +
                                     Quote(from_stdin) + " " + Quote(image) + " --dpi 100",
                                 &out),
              0)
        << out;
    for (const std::string& pdf : {from_file, from_stdin}) {
        std::string report;
        EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, kPassword, &report)) << report;
        // The password contains a space and has to be quoted for the shell. Two old pages and one
        // new make three.
        EXPECT_EQ(PdfInfo(pdf, "-upw " + Quote(kPassword))["Pages"], "3");
    }
    const Raster source = DecodeImage(Fixture(kNew.file));
    const RasterDifference d =
        Compare(RenderPage(Renderer::kPoppler, from_file, 1, source.width, source.height, kPassword), source, 48);
    EXPECT_TRUE(d.same_size);
    EXPECT_LT(d.mean, 24);

    // A wrong password and none: exit 1, a message, the file as it was.
    const std::string refused = WriteEncrypted("tool-refused.pdf", kPassword);
    const std::string before = ReadFile(refused);
    EXPECT_EQ(pellucid_test::Run(tool + " append --password-file " + Quote(wrong) + " " + Quote(refused) + " " +
                                     Quote(image) + " --dpi 100",
                                 &out),
              1);
    EXPECT_NE(out.find("neither the file's user nor its owner password"), std::string::npos) << out;
    EXPECT_EQ(pellucid_test::Run(tool + " append " + Quote(refused) + " " + Quote(image) + " --dpi 100", &out), 1);
    // The message must name the option that supplies a password, so the user learns how to go on.
    EXPECT_NE(out.find("--password-file"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(refused), before);
    // Both sources at once is a wrong command line.
    EXPECT_EQ(pellucid_test::Run(tool + " append --password-file " + Quote(right) + " --password-stdin " +
                                     Quote(refused) + " " + Quote(image) + " </dev/null",
                                 &out),
              2);
    // Exit code 2 sets a command line mistake apart from the 1 of a refused password. Standard
    // input was /dev/null, so a tool that did read it would meet its end at once instead of
    // waiting.
    EXPECT_EQ(ReadFile(refused), before);
}
