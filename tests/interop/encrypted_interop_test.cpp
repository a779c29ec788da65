// SPDX-License-Identifier: Apache-2.0
// Encrypted documents checked by real readers: qpdf verifies the key
// computation and decrypts, poppler, MuPDF and Ghostscript render with the
// password and refuse without it; the tool's three ways of taking a
// password.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};
// It contains a space, so each command line that carries it must pass it through Quote; unquoted,
// the shell would split it in two.
const char kPassword[] = "s3cret pass";

struct Page {
    const char* file;
    ImageInfo info;
};
// Array order is page order: entry i becomes page i + 1. ExpectOpensWith compares page 1 with
// rgb.jpg, and the rendering test gives index 2, the CMYK page, looser limits, so a new order or a
// new entry means changing those places and the page counts of 3 as well.
const Page kPages[] = {
    {"rgb.jpg", {1, 240, 320, 100, 100}},
    {"gray.jpg", {1, 240, 320, 150, 150}},
    {"cmyk.jpg", {1, 240, 320, 100, 100}},
};

// Only name has to be given: {"encrypted.pdf"} means an encrypted document with kPassword. The
// password is a borrowed pointer, so its text must live until WriteDocument returns.
struct DocumentRequest {
    std::string name;
    int32_t mode = PELLUCID_MODE_ENCRYPTED;
    const char* password = kPassword;
};

// A copy of a fixture in the test's own folder: the library opens image
// files without sharing, so tests running in parallel must not share one.
std::string OwnCopy(const std::string& fixture) {
    const std::string path = ScratchPath("own-" + fixture);
    if (!Exists(path)) WriteFile(path, ReadFile(Fixture(fixture)));
    return path;
}

// The library calls carry no document handle, so the order is fixed: open, set up, pages, close.
// The checks are EXPECT because gtest's ASSERT cannot be used in a function that returns a value;
// after a failure the run goes on to PellucidClose, and the path is returned either way.
std::string WriteDocument(const DocumentRequest& r) {
    const std::string pdf = ScratchPath(r.name);
    EXPECT_EQ(PellucidOpen(pdf.c_str()), 1);
    EXPECT_EQ(PellucidSetupId(r.mode, r.password, &kDate, 1), 1);
    for (const Page& p : kPages) EXPECT_EQ(PellucidFileWrite(OwnCopy(p.file).c_str(), &p.info), 1) << p.file;
    EXPECT_EQ(PellucidClose(), 1);
    return pdf;
}

// MuPDF finds the end of a stream by searching for "endstream" when the
// byte after the data is not a line end, and here a tab precedes it: in an
// encrypted content stream it then decrypts those three bytes too, renders
// the page correctly and reports a syntax error after the final Q. So its
// exit status is not used; the rendered pixels decide.
Raster RenderWithMuPdf(const std::string& pdf, int page, int width, int height, const std::string& password) {
    const std::string out = pdf + ".mupdf-" + std::to_string(page) + ".ppm";
    std::string log;
    // The old picture is removed first: with the exit status ignored, a file left by an earlier
    // render of the same page would be read back as the result of this one.
    pellucid_test::Run("rm -f " + Quote(out) + "; mutool draw -q -F ppm -o " + Quote(out) + " -w " + std::to_string(width) + " -h " +
            std::to_string(height) + (password.empty() ? "" : " -p " + Quote(password)) + " " + Quote(pdf) + " " +
            std::to_string(page),
        &log);
    if (log.find("cannot authenticate password") != std::string::npos) return Raster{};
    return ReadPpm(out);
}

bool IsExactlyEqual(const Raster& a, const Raster& b) {
    const RasterDifference d = Compare(a, b, 0);
    return d.same_size && d.mean == 0 && d.share_over == 0;
}

// Every reader refuses the document without its password.
void ExpectRefusedWithout(const std::string& pdf, const std::string& wrong) {
    std::string out;
    for (const std::string& password : {std::string(), wrong}) {
        // An empty password leaves the option out altogether, so the first round shows what qpdf
        // does when no password is given.
        const std::string option = password.empty() ? "" : " --password=" + Quote(password);
        // qpdf exits with 2 for errors and 3 for warnings alone. The message is checked as well,
        // so that a document broken in some other way does not pass as a refused one.
        EXPECT_EQ(pellucid_test::Run("qpdf" + option + " --check " + Quote(pdf), &out), 2) << out;
        EXPECT_NE(out.find("invalid password"), std::string::npos) << out;
        EXPECT_TRUE(RenderPage(Renderer::kPoppler, pdf, 1, 60, 80, password).empty()) << "'" << password << "'";
        EXPECT_TRUE(RenderWithMuPdf(pdf, 1, 60, 80, password).empty()) << "'" << password << "'";
    }
    EXPECT_TRUE(PdfInfo(pdf).empty());
}

// Every reader opens the document with password and shows its pages.
void ExpectOpensWith(const std::string& pdf, const std::string& password) {
    std::string report;
    EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, password, &report)) << report;
    // Only page 1 is compared, and with rgb.jpg, so pdf must start with that image. Both
    // WriteDocument and ToolCreate put it first.
    const Raster source = DecodeImage(Fixture("rgb.jpg"));
    ASSERT_FALSE(source.empty());
    const Raster poppler = RenderPage(Renderer::kPoppler, pdf, 1, source.width, source.height, password);
    const Raster mupdf = RenderWithMuPdf(pdf, 1, source.width, source.height, password);
    for (const Raster* r : {&poppler, &mupdf}) {
        const RasterDifference d = Compare(*r, source, 48);
        EXPECT_TRUE(d.same_size);
        EXPECT_LT(d.mean, 6);
    }
}

}  // namespace

TEST(EncryptedInterop, QpdfDecryptsToPagesPixelEqualToThePlainDocument) {
    // Both documents carry the same pages and are rendered by the same reader, so JPEG decoding
    // and scaling cancel out and equality can be asked for, unlike in the comparisons with the
    // source images.
    const std::string encrypted = WriteDocument({"encrypted.pdf"});
    const std::string plain = WriteDocument({"plain.pdf", PELLUCID_MODE_PLAIN, nullptr});
    std::string report;
    EXPECT_TRUE(QpdfCheckPassesWithPassword(encrypted, kPassword, &report)) << report;

    const std::string decrypted = ScratchPath("decrypted.pdf");
    std::string out;
    const int status = pellucid_test::Run("qpdf --password=" + Quote(kPassword) + " --decrypt " + Quote(encrypted) + " " +
                               Quote(decrypted), &out);
    // qpdf returns 3 when it finished with warnings; the decrypted file is written then too, and
    // the next check judges it.
    EXPECT_TRUE(status == 0 || status == 3) << out;
    EXPECT_TRUE(QpdfCheckPasses(decrypted, &report)) << report;
    EXPECT_EQ(PdfInfo(decrypted)["Encrypted"], "no");

    for (int page = 1; page <= 3; ++page) {
        const Raster expected = RenderPage(Renderer::kPoppler, plain, page, 240, 320);
        ASSERT_FALSE(expected.empty()) << page;
        EXPECT_TRUE(IsExactlyEqual(RenderPage(Renderer::kPoppler, decrypted, page, 240, 320), expected)) << page;
        // Poppler decrypting by itself gives the same pixels.
        EXPECT_TRUE(IsExactlyEqual(RenderPage(Renderer::kPoppler, encrypted, page, 240, 320, kPassword), expected))
            << page;
    }
}

TEST(EncryptedInterop, QpdfReportsRevision2With40BitKeyAndPMinus4) {
    const std::string pdf = WriteDocument({"encrypted.pdf"});
    std::string out;
    pellucid_test::Run("qpdf --password=" + Quote(kPassword) + " --show-encryption --show-encryption-key " + Quote(pdf), &out);
    EXPECT_NE(out.find("R = 2\n"), std::string::npos) << out;
    // -4 is FFFFFFFC in 32 bits: the permission bits are all set, and only the two lowest bits,
    // which PDF reserves as 0, are clear.
    EXPECT_NE(out.find("P = -4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Supplied password is owner password"), std::string::npos) << out;
    EXPECT_NE(out.find("Supplied password is user password"), std::string::npos) << out;
    const size_t key = out.find("Encryption key = ");
    ASSERT_NE(key, std::string::npos) << out;
    // The label is 17 characters long, so key + 17 is the first hex digit and the distance to the
    // line end is the digit count: 10 digits are 5 bytes, or 40 bits.
    EXPECT_EQ(out.find('\n', key) - (key + 17), 10u) << "a 5-byte key: " << out;

    pellucid_test::Run("qpdf --password=" + Quote(kPassword) + " --json --json-key=encrypt " + Quote(pdf) + " 2>/dev/null", &out);
    EXPECT_NE(out.find("\"bits\": 40"), std::string::npos) << out;
    EXPECT_NE(out.find("\"V\": 1"), std::string::npos) << out;
    EXPECT_NE(out.find("\"method\": \"RC4\""), std::string::npos) << out;
}

TEST(EncryptedInterop, WrongOrMissingPasswordIsRefused) {
    // The wrong password differs from kPassword only in the case of its last letter, so a check
    // that ignored case would be noticed.
    ExpectRefusedWithout(WriteDocument({"encrypted.pdf"}), "s3cret pasS");
}

TEST(EncryptedInterop, EmptyPasswordOpensWithNoPasswordAtAll) {
    const std::string pdf = WriteDocument({"empty.pdf", PELLUCID_MODE_ENCRYPTED, ""});
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_EQ(PdfInfo(pdf)["Encrypted"].substr(0, 3), "yes");
    ExpectOpensWith(pdf, "");
}

TEST(EncryptedInterop, ReadersRenderEveryPageWithThePassword) {
    const std::string pdf = WriteDocument({"encrypted.pdf"});
    EXPECT_EQ(PdfInfo(pdf, "-upw " + Quote(kPassword))["Pages"], "3");
    for (int i = 0; i < 3; ++i) {
        const Raster source = DecodeImage(Fixture(kPages[i].file));
        ASSERT_FALSE(source.empty());
        const Raster pages[] = {
            RenderPage(Renderer::kPoppler, pdf, i + 1, source.width, source.height, kPassword),
            RenderWithMuPdf(pdf, i + 1, source.width, source.height, kPassword),
            RenderPage(Renderer::kGhostscript, pdf, i + 1, source.width, source.height, kPassword),
        };
        for (const Raster& page : pages) {
            const RasterDifference d = Compare(page, source, 48);
            EXPECT_TRUE(d.same_size) << "page " << i + 1;
            // CMYK conversion differs between readers and ImageMagick more
            // than decoding does.
            EXPECT_LT(d.mean, i == 2 ? 24 : 6) << "page " << i + 1;
            EXPECT_LT(d.share_over, i == 2 ? 0.25 : 0.02) << "page " << i + 1;
        }
    }
}

// ---- the tool ---------------------------------------------------------

namespace {

const char kToolPassword[] = "t00l-Pa55";

// The options text goes into the command as it stands, so a caller quotes any path inside it.
// Plain --encrypt leaves the cipher to the tool, whose own message names aes-256 as the default.
std::string ToolCreate(const std::string& options, const std::string& out) {
    return std::string(PELLUCID_TOOL) + " create --encrypt " + options + " " + Quote(out) + " " +
           Quote(OwnCopy("rgb.jpg")) + " --dpi 100";
}

// No file in the test's folder holds the password in the clear.
void ExpectPasswordStoredNowhere(const std::string& password, const std::string& keep) {
    std::string out;
    const std::string dir = ScratchPath("");
    // The first grep lists the files that contain the password, the second removes the line that
    // is exactly keep. The pipeline returns the status of its last command, and grep gives 1 when
    // no line is left, so 1 is the good result. An empty keep matches only empty lines and so
    // excuses no file.
    EXPECT_EQ(pellucid_test::Run("grep -rlF -- " + Quote(password) + " " + Quote(dir) + " | grep -vxF -- " + Quote(keep), &out), 1)
        << out;
}

struct Terminal {
    int status = -1;
    std::string output;  // everything the tool wrote to the terminal
};

// Runs the tool on a pseudo-terminal of its own and types each answer once
// the tool has asked and turned echo off.
Terminal RunOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& answers) {
    Terminal t;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return t;
    const std::string slave = ::ptsname(master);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        // This works only after setsid: on Linux a session leader without a terminal gets the
        // first one it opens. Descriptors 0 to 2 follow, so the tool's prompts and messages reach
        // the master side.
        const int fd = ::open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
        ::dup2(fd, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        // The pointers refer to the strings in args, which stay alive until execv replaces the
        // process. execv does not search PATH, so args[0] must be a path. If it fails, the child
        // leaves with 127 through _exit, without running the test program's exit handlers.
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Waits up to wait_ms for the first bytes, then takes whatever is already there without
    // waiting again. Running out of time still returns true; false means the read ended or failed,
    // which on Linux happens once the tool's side of the terminal is closed.
    auto drain = [&](int wait_ms) {
        pollfd p{master, POLLIN, 0};
        char buffer[512];
        while (::poll(&p, 1, wait_ms) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) return false;
            t.output.append(buffer, static_cast<size_t>(n));
            wait_ms = 0;
        }
        return true;
    };
    // On Linux the master side reports the mode of the tool's side. An answer typed before echo is
    // off would be repeated by the terminal and land in output, where the prompt test looks for
    // the password.
    auto echo_off = [&]() {
        termios mode;
        return ::tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) == 0;
    };
    const std::string prompts[] = {"Password for", "again"};
    for (size_t i = 0; i < answers.size() && i < 2; ++i) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Both conditions are needed, since a prompt can be printed before echo is turned off.
        // After 20 seconds the answer is typed anyway.
        while ((t.output.find(prompts[i]) == std::string::npos || !echo_off()) &&
               std::chrono::steady_clock::now() < deadline)
            drain(20);
        const std::string line = answers[i] + "\n";
        if (::write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (drain(50) && std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(child, &t.status, WNOHANG) == child) break;
    }
    drain(0);
    // The loop can also end because drain saw the terminal close before the exit could be
    // collected. The status is still -1 then, and this call waits for it.
    if (t.status == -1) ::waitpid(child, &t.status, 0);
    ::close(master);
    t.status = WIFEXITED(t.status) ? WEXITSTATUS(t.status) : -1;
    return t;
}

}  // namespace

TEST(EncryptedTool, PasswordFileAndStandardInputMakeDocumentsReadersOpenOnlyWithIt) {
    const std::string file = ScratchPath("password.txt");
    WriteFile(file, std::string(kToolPassword) + "\r\n");  // a CR LF line end is not part of it
    struct Case {
        const char* name;
        std::string command;
    };
    const std::string from_file = ScratchPath("from-file.pdf"), from_stdin = ScratchPath("from-stdin.pdf");
    const Case cases[] = {
        {"--password-file", ToolCreate("--password-file " + Quote(file), from_file)},
        {"--password-stdin", "printf '%s\\n' " + Quote(kToolPassword) + " | " + ToolCreate("--password-stdin", from_stdin)},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(pellucid_test::Run(c.command, &out), 0) << c.name << ": " << out;
        EXPECT_EQ(out.find(kToolPassword), std::string::npos) << c.name << " printed the password";
    }
    for (const std::string& pdf : {from_file, from_stdin}) {
        SCOPED_TRACE(pdf);
        ExpectOpensWith(pdf, kToolPassword);
        // One character short of the real password: a tool that cut off one character too many
        // with the line end would make a document that opens with this.
        ExpectRefusedWithout(pdf, "t00l-Pa5");
    }
    ExpectPasswordStoredNowhere(kToolPassword, file);
}

TEST(EncryptedTool, PromptAsksTwiceWithoutEcho) {
    const std::string pdf = ScratchPath("prompted.pdf");
    const Terminal t = RunOnTerminal({PELLUCID_TOOL, "create", "--encrypt", "--dpi", "100", pdf, OwnCopy("rgb.jpg")},
                                     {kToolPassword, kToolPassword});
    EXPECT_EQ(t.status, 0) << t.output;
    EXPECT_NE(t.output.find("Password for " + pdf + ": "), std::string::npos) << t.output;
    EXPECT_EQ(t.output.find(kToolPassword), std::string::npos) << "echoed: " << t.output;
    ExpectOpensWith(pdf, kToolPassword);
    ExpectRefusedWithout(pdf, "");
    ExpectPasswordStoredNowhere(kToolPassword, "");
}

TEST(EncryptedTool, PromptRefusesTwoDifferentAnswers) {
    const std::string pdf = ScratchPath("mismatch.pdf");
    const Terminal t = RunOnTerminal({PELLUCID_TOOL, "create", "--encrypt", "--dpi", "100", pdf, OwnCopy("rgb.jpg")},
                                     {kToolPassword, "something else"});
    EXPECT_EQ(t.status, 1) << t.output;
    EXPECT_NE(t.output.find("the two passwords differ"), std::string::npos) << t.output;
    EXPECT_FALSE(Exists(pdf));
}

TEST(EncryptedTool, RefusesPasswordsOnTheCommandLineAndUnclearRequests) {
    struct Case {
        const char* what;
        std::string command;
        // 2 is expected where the options themselves are wrong, 1 where they are acceptable but no
        // password can be had.
        int status;
        const char* message;
    };
    const std::string pdf = ScratchPath("refused.pdf");
    const std::string empty = ScratchPath("empty.txt");
    WriteFile(empty, "\n");
    const std::string tool = std::string(PELLUCID_TOOL) + " create ";
    const std::string image = " " + Quote(OwnCopy("rgb.jpg")) + " --dpi 100";
    // The cases share one output path, which must not exist after any of them. In the case without
    // a terminal, setsid detaches the tool from the terminal the tests may have been started from,
    // and /dev/null replaces standard input; otherwise it could find a terminal and wait for an
    // answer.
    const Case cases[] = {
        {"--password=VALUE", tool + "--encrypt --password=" + kToolPassword + " " + Quote(pdf) + image, 2,
         "never taken from the command line"},
        {"--password VALUE", tool + "--encrypt --password " + kToolPassword + " " + Quote(pdf) + image, 2,
         "never taken from the command line"},
        {"no terminal", "setsid " + tool + "--encrypt " + Quote(pdf) + image + " </dev/null", 1, "no terminal"},
        {"empty file", tool + "--encrypt --password-file " + Quote(empty) + " " + Quote(pdf) + image, 1,
         "is empty"},
        {"missing file", tool + "--encrypt --password-file " + Quote(ScratchPath("none.txt")) + " " + Quote(pdf) + image,
         1, "cannot read the password file"},
        {"both sources", tool + "--encrypt --password-stdin --password-file " + Quote(empty) + " " + Quote(pdf) + image,
         2, "only one of"},
        {"without --encrypt", tool + "--password-stdin " + Quote(pdf) + image + " </dev/null", 2,
         "only applies with --encrypt"},
        {"RC4 with --date", tool + "--encrypt=rc4-40 --date 2024-01-02 --password-stdin " + Quote(pdf) + image +
         " </dev/null", 2, "carries no date"},
        {"unknown kind", tool + "--encrypt=des --password-stdin " + Quote(pdf) + image + " </dev/null", 2,
         "--encrypt takes aes-256 (the default) or rc4-40"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(pellucid_test::Run(c.command, &out), c.status) << c.what << ": " << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
        EXPECT_EQ(out.find(kToolPassword), std::string::npos) << c.what << " repeated the password: " << out;
        EXPECT_FALSE(Exists(pdf)) << c.what;
    }
}
