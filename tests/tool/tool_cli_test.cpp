// SPDX-License-Identifier: Apache-2.0
// The pellucid program run as a user runs it: standard output, symlinks,
// devices and FIFOs, files that must not be replaced, interrupts at chosen
// moments, resolutions, encryption, long and non-UTF-8 names, documents too
// large for the format, and the progress line on a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/malformed_pdfs.h"
#include "support/readers.h"
#include "support/test_files.h"
#include "tool/tool_runner.h"

using namespace pellucid_test;
using namespace pellucid_tool_test;

namespace {

// The fixed date keeps the clock out of the document, so two create runs over the same images can
// be compared byte for byte, as the piped and the written document are below.
const char kDate[] = "--date=2024-02-03T04:05:06Z";

// Lists the folder's direct entries by bare name, hidden ones too, so a leftover temporary file
// beginning with a dot makes a comparison with the expected set fail. Being a set, the result does
// not depend on the order in which the folder is read.
std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Follows symlinks and keeps the permission, set-id and sticky bits. When stat fails the answer is
// 0xFFFFFFFF, which no value masked with 07777 can equal, so a missing file fails a mode
// comparison instead of matching by chance.
uint32_t ModeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFF;
}

// Uses lstat, which looks at the link itself: the answer is true for a link whose target does not
// exist, and false once the link has been replaced by an ordinary file.
bool IsSymlink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}


TEST(ToolOutput, DashSendsTheFinishedDocumentToStandardOutput) {
    const std::string dir = ScratchDir();
    const std::string image = FixtureCopy("rgb.jpg"), file = ScratchPath("file.pdf");
    const std::string tmp = ScratchPath("tmp");
    std::filesystem::create_directory(tmp);
    ASSERT_EQ(RunTool({"create", kDate, file, image}).status, 0);
    // TMPDIR names an empty folder of the test's own, so that a working file left there by the run
    // would show up in the listing below.
    const ToolResult piped = RunTool({"create", kDate, "-", image}, {"TMPDIR=" + tmp});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, ReadFile(file));
    EXPECT_TRUE(Names(tmp).empty());
    EXPECT_EQ(Names(dir), (std::set<std::string>{"file.pdf", "fixture-rgb.jpg", "tmp"}));

    // A failing job sends nothing at all.
    const ToolResult failed = RunTool({"create", kDate, "-", image, ScratchPath("missing.jpg")}, {"TMPDIR=" + tmp});
    EXPECT_EQ(failed.status, 1);
    // The first image is good and only the second is missing, so empty output shows that the tool
    // does not start sending the document before it has got through all its images.
    EXPECT_EQ(failed.out, "");
    EXPECT_TRUE(Names(tmp).empty());

    // Not to a terminal.
    ToolRequest on_terminal;
    on_terminal.args = {"create", "-", image};
    on_terminal.terminal = true;
    const ToolResult t = RunTool(on_terminal);
    EXPECT_EQ(t.status, 1);
    // In a terminal run the complaint is looked for in out, not err. The check for %PDF beside it
    // shows that the refusal came before any of the document was sent.
    EXPECT_NE(t.out.find("- (standard output) is a terminal"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("%PDF"), std::string::npos);
    EXPECT_FALSE(Exists(ScratchPath("-")));
}

TEST(ToolOutput, SymlinksAreWrittenThroughAndTheTargetKeepsItsMode) {
    const std::string dir = ScratchDir();
    const std::string image = FixtureCopy("rgb.jpg");
    const std::string doc = ScratchPath("doc.pdf"), link = ScratchPath("link.pdf");
    // The old content has to begin with %PDF-, because create --overwrite refuses to replace a
    // file that does not, and the test would then end at that refusal.
    WriteFile(doc, "%PDF-1.4 old\n");
    ::chmod(doc.c_str(), 0600);
    // The link's target is relative, so it is resolved from the link's own folder and not from the
    // folder the tool runs in.
    ASSERT_EQ(::symlink("doc.pdf", link.c_str()), 0);
    const ToolResult r = RunTool({"create", "--overwrite", link, image});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(IsSymlink(link));
    EXPECT_EQ(ReadFile(doc).substr(0, 8), "%PDF-1.4");
    // Both the old and the new document begin with %PDF-1.4, so the check before this one would
    // pass on an untouched file. This inequality is what shows that the target was rewritten.
    EXPECT_NE(ReadFile(doc), "%PDF-1.4 old\n");
    EXPECT_EQ(ModeOf(doc), 0600u);
    EXPECT_TRUE(QpdfCheckPasses(doc));

    // A link to a file not there yet makes that file.
    const std::string dangling = ScratchPath("dangling.pdf");
    // The link names a file that does not exist. The tool has to create made.pdf beside the link
    // and leave the link a link, which the listing of the folder then confirms along with the
    // absence of temporary files.
    ASSERT_EQ(::symlink("made.pdf", dangling.c_str()), 0);
    ASSERT_EQ(RunTool({"create", dangling, image}).status, 0);
    EXPECT_TRUE(IsSymlink(dangling));
    EXPECT_TRUE(QpdfCheckPasses(ScratchPath("made.pdf")));
    EXPECT_EQ(Names(dir), (std::set<std::string>{"doc.pdf", "link.pdf", "dangling.pdf", "made.pdf", "fixture-rgb.jpg"}));

    // Other modes are kept too, and the owner where the tool may give the
    // file away (as root).
    ::chmod(doc.c_str(), 0640);
    // Giving a file to another owner normally needs root, so the result is remembered and the
    // owner is checked only where the change took effect. The mode is checked in either case.
    const bool may_chown = ::chown(doc.c_str(), 4321, 4322) == 0;
    ASSERT_EQ(RunTool({"create", "--overwrite", doc, image}).status, 0);
    EXPECT_EQ(ModeOf(doc), 0640u);
    if (may_chown) {
        struct stat st;
        ASSERT_EQ(::stat(doc.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
}

// Each output here must be refused although --overwrite is given, and for a reason that fits its
// kind. The contents, the folder's listing and the state of /dev/null are compared after all the
// runs, so damage done by any one of them is seen.
TEST(ToolOutput, DevicesFoldersFifosNonPdfsAndReadOnlyFilesAreNeverReplaced) {
    const std::string dir = ScratchDir();
    const std::string image = FixtureCopy("rgb.jpg");
    const std::string fifo = ScratchPath("pipe.pdf"), scan = FixtureCopy("gray.jpg"), ro = ScratchPath("ro.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteFile(ro, "%PDF-1.4 read-only\n");
    ::chmod(ro.c_str(), 0444);
    const std::string null_link = ScratchPath("null.pdf");
    ASSERT_EQ(::symlink("/dev/null", null_link.c_str()), 0);
    struct Case {
        std::string output, message;
    };
    // The /dev/stdout row expects a FIFO because the tool's standard output is a pipe when the
    // runner captures it. The symlink row expects the message to name both the link's kind of
    // target and the target's path, and the scan row uses an image as the output by mistake.
    const Case cases[] = {
        {"/dev/null", "/dev/null is a character device, not a file a document can be written to"},
        {"/dev/stdout", "/dev/stdout is a FIFO (named pipe), not a file a document can be written to"},
        {null_link, "is a character device (the file its symlink names, /dev/null)"},
        {dir, "is a directory"},
        {fifo, "is a FIFO (named pipe)"},
        {scan, "gray.jpg exists and is not a PDF file (it does not begin with %PDF-); it is left alone"},
        {ro, "ro.pdf is read-only"},
    };
    const std::string scan_bytes = ReadFile(scan);
    for (const Case& c : cases) {
        // Opening a FIFO for writing normally waits until something opens it for reading. The time
        // limit, counted anew for each case, catches a run that was held up by such an open before
        // it answered.
        const auto started = std::chrono::steady_clock::now();
        // The scan itself among the images, as "create --overwrite *.jpg" does.
        const ToolResult r = RunTool({"create", "--overwrite", c.output, scan, image});
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.output;
        EXPECT_EQ(r.status, 1) << c.output;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.output << ": " << r.err;
        // The flag was already given and cannot help with any of these outputs, so advice to use
        // it would mislead the user.
        EXPECT_EQ(r.err.find("--overwrite"), std::string::npos) << c.output << ": " << r.err;
    }
    EXPECT_EQ(ReadFile(scan), scan_bytes);
    EXPECT_EQ(ReadFile(ro), "%PDF-1.4 read-only\n");
    // A tool running as root could really replace /dev/null or change its mode. Its read and write
    // bits for everyone and its character device type are therefore both checked after the runs
    // that named it.
    EXPECT_EQ(ModeOf("/dev/null") & 0666, 0666u);
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(Names(dir), (std::set<std::string>{"pipe.pdf", "fixture-gray.jpg", "ro.pdf", "null.pdf", "fixture-rgb.jpg"}));

    // Without --overwrite a non-PDF is not offered the flag either.
    const ToolResult plain = RunTool({"create", scan, image});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err.find("--overwrite"), std::string::npos) << plain.err;
    // An existing PDF is.
    const std::string pdf = ScratchPath("old.pdf");
    WriteFile(pdf, "%PDF-1.4 old\n");
    // Only here would --overwrite work, as the existing file begins with %PDF- and is writable, so
    // this is the one refusal that has to name the flag.
    EXPECT_NE(RunTool({"create", pdf, image}).err.find("old.pdf already exists (use --overwrite to replace it)"),
              std::string::npos);
}

TEST(ToolInput, FifosAndDevicesAsInputsAreRefusedWithoutWaiting) {
    const std::string fifo = ScratchPath("image.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string pdf = FixtureCopy("append-library.pdf");
    const std::string pdf_bytes = ReadFile(pdf);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The same FIFO is tried as an image, as the document to append to and as the file to order,
    // because the wording depends on its part: "not a PDF file" for the document of an append,
    // "not a regular file" elsewhere. /dev/zero stands for input that never ends, which no command
    // may try to read through.
    const Case cases[] = {
        {{"create", ScratchPath("out.pdf"), fifo}, "image.jpg is a FIFO (named pipe), not a regular file"},
        {{"append", pdf, fifo}, "image.jpg is a FIFO (named pipe), not a regular file"},
        {{"append", fifo, FixtureCopy("rgb.jpg")}, "image.jpg is a FIFO (named pipe), not a PDF file"},
        {{"order", fifo}, "image.jpg is a FIFO (named pipe), not a regular file"},
        {{"create", ScratchPath("out.pdf"), "/dev/zero"}, "/dev/zero is a character device"},
        {{"append", "-", FixtureCopy("gray.jpg")}, "- is standard input or output, which cannot be appended to"},
    };
    for (const Case& c : cases) {
        const ToolResult r = RunTool(c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Two of the rows concern this document or the output path of a create, so unchanged bytes and
    // a missing out.pdf together show that the inputs are refused before anything is written.
    EXPECT_EQ(ReadFile(pdf), pdf_bytes);
    EXPECT_FALSE(Exists(ScratchPath("out.pdf")));
}

// A JPEG with no scan data after its frame would be a page that draws
// nothing, which the library refuses: the tool says so before writing.
TEST(ToolInput, AJpegWithoutScanDataIsRefusedInPlainWords) {
    const std::string tiny = TinyJpeg(16, 16, 3);
    const std::string image = ScratchPath("empty-scan.jpg");
    // Cuts the tiny JPEG just before its scan header (FF DA) and closes it with an end-of-image
    // marker (FF D9). The marker matters: without it the file would also be truncated, and the
    // test could meet that refusal instead of the one it is about.
    WriteFile(image, tiny.substr(0, tiny.find("\xFF\xDA")) + "\xFF\xD9");
    const std::string pdf = ScratchPath("out.pdf");
    const ToolResult r = RunTool({"create", pdf, image});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("empty-scan.jpg: JPEG file with no image data after its frame header"), std::string::npos)
        << r.err;
    EXPECT_FALSE(Exists(pdf));
    const std::string sound = ScratchPath("sound.jpg");
    // The same tiny JPEG with its scan is accepted, which ties the refusal above to the missing
    // scan data and not to the file's size or its frame. No --overwrite is needed, since the
    // refused run made no file.
    WriteFile(sound, tiny);
    EXPECT_EQ(RunTool({"create", pdf, sound}).status, 0);
}

// A JPEG cut short before its end-of-image marker would be copied as a
// broken image: refused in plain words, by the route of the fifteen
// functions and by the image-file route (a page option) alike, and nothing
// is written. Padding after the marker is taken.
TEST(ToolInput, ATruncatedJpegIsRefusedInPlainWords) {
    const std::string gray = ReadFile(Fixture("gray.jpg"));
    struct Case {
        const char* what;
        std::string bytes;
        bool whole;
    };
    // The marker is the two bytes FF D9 at the end of the file. Taking 1500 bytes away ends it in
    // the coded data, while taking one away leaves a lone FF, which must not pass for the marker.
    // The 3000 zero bytes show that the marker need not be the last thing in the file.
    const Case cases[] = {
        {"whole", gray, true},
        {"zero padding", gray + std::string(3000, '\0'), true},
        {"cut in the coded data", gray.substr(0, gray.size() - 1500), false},
        {"cut after the marker's FF", gray.substr(0, gray.size() - 1), false},
    };
    const std::string image = ScratchPath("page.jpg"), pdf = ScratchPath("out.pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(image, c.bytes);
        const std::vector<std::vector<std::string>> commands = {
            {"create", "--overwrite", pdf, image},
            {"create", "--overwrite", "--rotate=90", pdf, image},
        };
        for (const auto& args : commands) {
            // Any document from the run before is removed first. Otherwise the check that a
            // refused run leaves no file could fail on a document made by an earlier, accepted
            // one.
            std::remove(pdf.c_str());
            const ToolResult r = RunTool(args);
            if (c.whole) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(PdfInfo(pdf)["Pages"], "1");
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_NE(r.err.find(image + " is a truncated JPEG (no end-of-image marker)"), std::string::npos)
                    << r.err;
                EXPECT_FALSE(Exists(pdf));
            }
        }
        // A copy is taken for each case because the accepted ones grow it by a page. Its bytes are
        // read before the append runs, so that a refused append can be compared with exactly what
        // it started from.
        const std::string doc = FixtureCopy("append-library.pdf"), old = ReadFile(doc);
        const ToolResult appended = RunTool({"append", doc, image});
        EXPECT_EQ(appended.status, c.whole ? 0 : 1) << appended.err;
        if (!c.whole) {
            EXPECT_NE(appended.err.find("is a truncated JPEG (no end-of-image marker)"), std::string::npos)
                << appended.err;
            EXPECT_EQ(ReadFile(doc), old);
        }
    }
}

// Image lists: names ended by NUL bytes with -0/--null (standard input or
// a file, for create and append alike), and a NUL byte in a list of lines
// refused with its line, where it used to cut the name and drop pages.
TEST(ToolInput, ListsOfNulEndedNamesAndNulBytesInLines) {
    const std::string dir = ScratchDir();
    const std::string a = FixtureCopy("rgb.jpg"), b = FixtureCopy("gray.jpg");
    // A name that holds a line end is one name in a NUL list.
    const std::string odd = dir + "/two\nlines.jpg";
    // The odd name gets the bytes of a real image, so that a list naming it correctly gives one
    // more page, and splitting the name at its line end would give two names of files that do not
    // exist.
    WriteFile(odd, ReadFile(a));
    const std::string list = dir + "/list0";
    struct Case {
        const char* what;
        std::vector<std::string> options;  // before the output and the list
        std::string bytes;                 // the list
        bool from_stdin;
        int pages;                         // 0: refused
        std::string words;                 // in the complaint
    };
    // Built from a count and a character on purpose: a literal "\0" converted to std::string ends
    // at its first NUL and would be empty, so the separators would vanish from the lists below.
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"NUL-ended names", {"-0"}, a + nul + odd + nul + b + nul, true, 3, ""},
        {"the long name, from a file", {"--null"}, a + nul + b + nul, false, 2, ""},
        {"the last name without its NUL", {"-0"}, a + nul + b, true, 2, ""},
        {"empty names are skipped", {"-0"}, nul + a + nul + nul + b + nul + nul, true, 2, ""},
        {"a NUL in a line", {}, a + "\n" + a + nul + b + "\n", true, 0,
         "the image list on standard input holds a NUL byte on line 2; for names ended by NUL bytes "
         "(find -print0) give --null or -0"},
        {"a NUL list without -0", {}, a + nul + b + nul, false, 0, "the image list " + list + " holds a NUL byte on line 1"},
        {"only empty names", {"-0"}, nul + nul, true, 0, "the lists named none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(list, c.bytes);
        for (const char* command : {"create", "append"}) {
            SCOPED_TRACE(command);
            const std::string pdf = dir + "/listed.pdf";
            const bool append = std::string(command) == "append";
            std::remove(pdf.c_str());
            // An append needs a document to start from, so one page is created first. A create
            // must find no file there, since it is run without --overwrite.
            if (append) {
                ASSERT_EQ(RunTool({"create", kDate, pdf, b}).status, 0);
            }
            const std::string before = append ? ReadFile(pdf) : "";
            ToolRequest request;
            request.args = {command, "-q"};
            if (!append) request.args.push_back(kDate);
            request.args.insert(request.args.end(), c.options.begin(), c.options.end());
            // The list's place is "-" when the bytes are sent on standard input. The file is
            // written in either case but named only in the other, so the complaint has to tell the
            // two sources apart.
            request.args.insert(request.args.end(), {"--from-file", c.from_stdin ? "-" : list, pdf});
            if (c.from_stdin) request.input = c.bytes;
            const ToolResult r = RunTool(request);
            if (c.pages > 0) {
                ASSERT_EQ(r.status, 0) << r.err;
                // The append starts from the one page made above: three listed names give 3 pages
                // after a create and 1 + 3 = 4 after an append.
                const int old_pages = append ? 1 : 0;
                EXPECT_EQ(PdfInfo(pdf)["Pages"], std::to_string(old_pages + c.pages));
                std::string report;
                EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
            } else {
                EXPECT_NE(r.status, 0);
                EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
                if (!append) {
                    EXPECT_FALSE(Exists(pdf));
                } else {
                    EXPECT_EQ(ReadFile(pdf), before);
                }
            }
        }
    }
}

// The moment: the process stops itself before its Nth write to a regular
// file; the signal arrives while it is stopped.
// Every signal that ends a process and can be caught, whatever sends it: a
// user, a shell's timeout, the kernel at a file size or CPU limit, a closed
// pipe.
const int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGXFSZ,   SIGXCPU,
                              SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGVTALRM, SIGPROF};

// Tries 12 signals at each of the first four writes, 48 runs over one folder. Every run has to
// leave the old document and the same set of names, which is also the starting point the next run
// relies on.
TEST(ToolInterrupts, CreateLeavesNothingAndTheOldDocumentStays) {
    const std::string dir = ScratchDir();
    const std::string a = FixtureCopy("rgb.jpg"), b = FixtureCopy("gray.jpg"), c = FixtureCopy("fax-g3.tif");
    const std::string pdf = ScratchPath("doc.pdf");
    WriteFile(pdf, "%PDF-1.4 the old document\n");
    const std::set<std::string> before = Names(dir);
    for (int sig : kEndingSignals) {
        for (int at : {1, 2, 3, 4}) {
            ToolRequest request;
            request.args = {"create", "--overwrite", pdf, a, b, c};
            request.stop_at_write = at;
            request.signal = sig;
            const ToolResult r = RunTool(request);
            // Shows that the run really got as far as the chosen write. A job with fewer writes
            // would finish without being interrupted, and the case would test nothing.
            EXPECT_TRUE(r.stopped) << "no write " << at;
            // The tool is expected to end by the very signal it was sent, not by an exit status of
            // its own, so that a shell or a script that started it can tell it was interrupted.
            EXPECT_EQ(r.signal, sig) << "signal " << sig << " at write " << at << ": " << r.err;
            EXPECT_EQ(Names(dir), before) << "signal " << sig << " at write " << at;
            EXPECT_EQ(ReadFile(pdf), "%PDF-1.4 the old document\n");
        }
    }
}

// Unlike create, an append works on the document itself, so an interrupted one has to undo what it
// wrote. All 48 runs use the same file and compare it with bytes read once at the start, so a
// remnant from one run would still be seen in the ones after it.
TEST(ToolInterrupts, AppendIsCutBackToItsOldBytes) {
    const std::string dir = ScratchDir();
    const std::string pdf = FixtureCopy("append-library.pdf");
    const std::string a = FixtureCopy("rgb.jpg"), b = FixtureCopy("fax-g3.tif");
    const std::string old = ReadFile(pdf);
    const std::set<std::string> before = Names(dir);
    for (int sig : kEndingSignals) {
        for (int at : {1, 2, 3, 4}) {
            ToolRequest request;
            request.args = {"append", pdf, a, b};
            request.stop_at_write = at;
            request.signal = sig;
            const ToolResult r = RunTool(request);
            EXPECT_TRUE(r.stopped) << "no write " << at;
            EXPECT_EQ(r.signal, sig) << "signal " << sig << " at write " << at << ": " << r.err;
            EXPECT_EQ(ReadFile(pdf), old) << "signal " << sig << " at write " << at;
            EXPECT_EQ(Names(dir), before);
        }
    }
}

// Two appends to one file: the first is held at the flush of its update
// (stopped there, as a slow disk would hold it) while the second runs, then
// interrupted or its flush fails. Whatever each answers, a page whose
// append answered success is in the file, and one whose append failed is
// not: the first never cuts the file once the second could have taken it.
struct RaceSeen {
    std::string pdf, image;
    ToolResult second;
};

// The runner calls this while the first append is stopped. It runs the second append to its end
// and stores the result through context, which must point to a RaceSeen that outlives the first
// run.
void AppendMeanwhile(int /*pid*/, void* context) {
    auto* seen = static_cast<RaceSeen*>(context);
    seen->second = RunTool({"append", seen->pdf, seen->image});
}

TEST(ToolInterrupts, AnAppendHeldAtItsFlushNeverTakesAnotherOnesPages) {
    const std::string a = FixtureCopy("rgb.jpg"), b = FixtureCopy("gray.jpg");
    struct Case {
        const char* name;
        int signal;             // sent to the first while it is held
        bool flush_fails;       // or its flush fails
    };
    for (const Case c : {Case{"SIGTERM", SIGTERM, false}, Case{"SIGINT", SIGINT, false},
                         Case{"failed flush", 0, true}}) {
        const std::string pdf = FixtureCopy("append-library.pdf");
        const std::string old = ReadFile(pdf);
        const int old_pages = QpdfCheckedPages(pdf);
        ASSERT_GT(old_pages, 0);
        // The second result starts out empty and is filled in by AppendMeanwhile. The request
        // keeps only the address of seen, so seen has to stay alive until RunTool has returned.
        RaceSeen seen{pdf, b, {}};
        ToolRequest first;
        first.args = {"append", pdf, a};
        // Stops the first append at its first fsync, when its update has been written but is not
        // yet known to be on disk. This is the moment when another program could find the new
        // bytes in the file.
        first.stop_at_fsync = 1;
        first.signal = c.signal;
        if (c.flush_fails)
            first.env = {"PELLUCID_TOOL_FAULT=fsync", "PELLUCID_TOOL_FAULT_NTH=1", "PELLUCID_TOOL_FAULT_ONCE=1"};
        first.while_waiting = AppendMeanwhile;
        first.context = &seen;
        const ToolResult r = RunTool(first);
        ASSERT_TRUE(r.stopped) << c.name << ": " << r.err;
        // Counts the appends that claimed success, and the page count must grow by exactly that
        // many. This holds whichever of the two wins; the checks after it then pin down the
        // outcome, which is that neither does and the page count stays the same.
        const int appended = (r.status == 0 ? 1 : 0) + (seen.second.status == 0 ? 1 : 0);
        std::string report;
        EXPECT_EQ(QpdfCheckedPages(pdf, &report), old_pages + appended)
            << c.name << ": the first said " << r.status << "/" << r.signal << " " << r.err << "; the second "
            << seen.second.status << " " << seen.second.err << report;
        // The first held the file all along: the second was refused, and
        // the first's update was undone under its lock.
        EXPECT_NE(seen.second.status, 0) << c.name;
        // Ties the refusal to the lock. A second append that failed for another reason, such as
        // meeting a half-written update, would also have a nonzero status.
        EXPECT_NE(seen.second.err.find("in use by another program"), std::string::npos) << seen.second.err;
        if (c.signal != 0) {
            EXPECT_EQ(r.signal, c.signal) << c.name << ": " << r.err;
        }
        if (c.flush_fails) {
            EXPECT_EQ(r.status, 1) << c.name;
            EXPECT_NE(r.err.find("the update could not be put on disk (Input/output error); it is cut back"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_EQ(ReadFile(pdf), old) << c.name;
        // Let go: the next append goes in.
        EXPECT_EQ(RunTool({"append", pdf, b}).status, 0) << c.name;
        // The page count rises by one from the original, so the failed pair left neither a held
        // lock nor bytes that hinder a later append.
        EXPECT_EQ(QpdfCheckedPages(pdf), old_pages + 1) << c.name;
    }
}

// An interrupt while the update is on its way to disk cancels it: the
// library undoes it before it lets go of the file.
TEST(ToolInterrupts, AnInterruptDuringTheFlushLeavesTheFileAsItWas) {
    const std::string dir = ScratchDir();
    const std::string a = FixtureCopy("rgb.jpg");
    // Runs once on a document of the library's own and once on one from qpdf, so that the undo is
    // also tried on a file whose last revision another program wrote.
    for (const std::string name : {"append-library.pdf", "append-qpdf.pdf"}) {
        const std::string pdf = FixtureCopy(name);
        const std::string old = ReadFile(pdf);
        ToolRequest request;
        request.args = {"append", pdf, a};
        request.stop_at_fsync = 1;
        request.signal = SIGTERM;
        const ToolResult r = RunTool(request);
        EXPECT_TRUE(r.stopped) << name;
        EXPECT_EQ(r.signal, SIGTERM) << name << ": " << r.err;
        EXPECT_EQ(ReadFile(pdf), old) << name;
    }
}

// A SIGKILL or a power cut leaves a temporary file behind: the next create
// in that folder removes it, but only when nothing may still be writing it.
TEST(ToolOutput, TemporaryFilesThatKilledRunsLeftAreRemovedByTheNextRun) {
    const std::string dir = ScratchDir();
    const std::string image = FixtureCopy("gray.jpg");
    // The two times lie on either side of the tool's start. An hour ago is old enough for a file
    // to be an abandoned one, while a minute ahead is later than the start of the run, as for a
    // file that someone is still writing.
    const auto hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    const auto in_a_minute = std::filesystem::file_time_type::clock::now() + std::chrono::minutes(1);
    // On Linux, flock locks and fcntl locks do not see each other on a local file system, so a
    // file held by either kind needs its own case: a tool that tested only one of them would
    // remove a file held by the other.
    enum class Hold { kNone, kFlock, kOwnLock };
    // The defaults describe a file an hour old, without a lock, that has to stay. A row therefore
    // spells out only what sets it apart, and a file that is to go must say so in its last field.
    struct Case {
        std::string name;
        bool old = true;
        Hold hold = Hold::kNone;
        bool directory = false;
        bool removed = false;
    };
    // The names to be removed have a leading dot and exactly six characters after the hyphen,
    // small letters or digits. The near misses each break one rule: capitals, five characters,
    // seven characters, no leading dot, and a folder in place of a file.
    const Case cases[] = {
        {".pellucid-ab12cd", true, Hold::kNone, false, true},
        {".pellucid-zz9999", true, Hold::kNone, false, true},
        {".pellucid-flock1", true, Hold::kFlock},    // the library is writing it
        {".pellucid-ownlk1", true, Hold::kOwnLock},  // a run between its close and its rename
        {".pellucid-fresh1", false},                 // changed since this run began
        {".pellucid-ABCDEF", true},                  // not a name the tool gives
        {".pellucid-abc12", true},
        {".pellucid-abc1234", true},
        {"pellucid-abc123", true},
        {".pellucid-dir123", true, Hold::kNone, true},
    };
    for (const bool quiet : {false, true}) {
        std::vector<int> held;
        for (const Case& c : cases) {
            const std::string path = dir + "/" + c.name;
            if (c.directory) {
                std::filesystem::create_directory(path);
            } else {
                WriteFile(path, "%PDF-1.4 half a document");
            }
            // The time is set after the file is written, because writing would set it to now. The
            // folder gets an old time as well, so that only its being a folder can be what keeps
            // it.
            std::filesystem::last_write_time(path, c.old ? hour_ago : in_a_minute);
            if (c.hold == Hold::kNone) continue;
            // Opening for reading is enough for both kinds of lock: flock does not depend on the
            // open mode, and the fcntl lock taken below is a read lock.
            const int fd = ::open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            if (c.hold == Hold::kFlock) {
                ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            } else {
                // The empty braces zero the start, the length and the process id. A length of zero
                // covers the file to its end, and F_OFD_SETLK requires the process id to be zero.
                // Such a lock belongs to this open of the file, so closing another descriptor of
                // the same file in this process does not drop it.
                struct flock lock {};
                lock.l_type = F_RDLCK;
                lock.l_whence = SEEK_SET;
                ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
            }
            // The descriptors stay open until after the tool has run, because closing them would
            // release the locks and leave the files looking abandoned.
            held.push_back(fd);
        }
        const std::string pdf = dir + "/out.pdf";
        // The second pass of the loop creates the document again without --overwrite, so the one
        // from the first pass has to go.
        std::filesystem::remove(pdf);
        std::vector<std::string> args = {"create", pdf, image};
        if (quiet) args.push_back("--quiet");
        const ToolResult r = RunTool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const Case& c : cases) {
            const std::string path = dir + "/" + c.name;
            EXPECT_EQ(std::filesystem::exists(path), !c.removed) << c.name;
            // The size in the note is that of the text written above: "%PDF-1.4 half a document"
            // is 24 bytes long.
            const bool noted = r.err.find("removed " + path + " (24 bytes)") != std::string::npos;
            // With --quiet the files are still removed and only the notes are left out, so removal
            // and note are checked separately.
            EXPECT_EQ(noted, c.removed && !quiet) << c.name << ": " << r.err;
        }
        for (int fd : held) ::close(fd);
        // Clears away the files that were meant to stay, so that the second pass builds the same
        // starting state. It comes after the descriptors are closed and uses remove_all because
        // one of the cases is a folder.
        for (const Case& c : cases) std::filesystem::remove_all(dir + "/" + c.name);
    }
}

// The rename reaches the disk with the folder: when the folder's flush
// fails, the document is in place, but the command says it may not be on
// disk and fails.
TEST(ToolOutput, AFailedFolderFlushFailsTheCreate) {
    const std::string pdf = ScratchPath("flushed.pdf");
    // The first fsync is the document's, the second its folder's.
    const ToolResult r = RunTool({"create", pdf, FixtureCopy("gray.jpg")},
                                 {ShimPreload(), "PELLUCID_TOOL_FAULT=fsync", "PELLUCID_TOOL_FAULT_NTH=2",
                                  "PELLUCID_TOOL_FAULT_ONCE=1"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("could not be flushed to disk"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("may not survive a crash"), std::string::npos) << r.err;
    // Status 1 here does not mean that there is no document: the rename has already happened, and
    // what is under the final name must be a whole file that qpdf can read.
    EXPECT_GT(QpdfCheckedPages(pdf), 0);
}

// Where the library fails, the command says the library's cause (here the
// system's, for a full disk) after its own words naming its file, and
// never the temporary name it wrote to.
TEST(ToolMessages, FailuresOfTheLibraryAreToldInItsWords) {
    const std::string dir = ScratchDir();
    const std::string a = FixtureCopy("rgb.jpg"), b = FixtureCopy("fax-g3.tif");
    const std::string pdf = ScratchPath("out.pdf"), doc = FixtureCopy("append-library.pdf"), old = ReadFile(doc);
    // The counts go one level above the scratch folder, because the listing at the end of each
    // case allows only the three fixture copies.
    const std::string counts = ScratchPath("../write-counts");
    // The writes of a run without faults: the last one is the close's.
    const auto writes = [&](const std::vector<std::string>& args) {
        // The create commands here have no --overwrite, so the output of an earlier counting run
        // has to be removed before the next.
        std::filesystem::remove(pdf);
        EXPECT_EQ(RunTool(args, {ShimPreload(), "PELLUCID_TOOL_FAULT_COUNTS=" + counts}).status, 0);
        // The counts file is read as pairs of a kind and a number, and reading stops at the pair
        // for write, which leaves its number in n.
        std::istringstream in(ReadFile(counts));
        std::string kind;
        long n = 0;
        while (in >> kind >> n)
            if (kind == "write") break;
        // A counting run of the append succeeds and so changes the document. Its old bytes are put
        // back here, so that the failing runs start from the same file and the count still fits
        // them.
        WriteFile(doc, old);
        return n;
    };
    const std::vector<std::string> plain = {"create", pdf, a, b}, rotated = {"create", "--rotate=90", pdf, a, b},
                                   append = {"append", doc, a, b};
    struct Case {
        const char* what;
        std::vector<std::string> args;
        long write;  // the write that fails
        std::string says;
    };
    // The counting runs take place while this table is being filled, before any fault is set. If a
    // run makes N writes, failing write N hits the close, while failing write 1 or 2 hits the
    // start or a page. The page option in the rotated command makes create use its other route.
    const Case cases[] = {
        {"create, its start", plain, 1,
         "pellucid: cannot start " + pdf +
             ": No space left on device (the document information; the document is closed)\n"},
        {"create, its close", plain, writes(plain),
         "pellucid: cannot finish " + pdf +
             ": No space left on device (the document's closing pieces, its trailer with them)\n"},
        {"create, an image file's page", rotated, 2,
         "pellucid: " + a + " page 1 could not be added to " + pdf + ": No space left on device; nothing was written\n"},
        {"append, a page", append, 1,
         "pellucid: " + a + " could not be appended to " + doc + ": No space left on device; " + doc +
             " is unchanged\n"},
        {"append, its close", append, writes(append),
         "pellucid: " + doc + ": No space left on device (the trailer; the file is cut back to what it was); it is "
                              "unchanged\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(pdf);
        const ToolResult r = RunTool(c.args, {ShimPreload(), "PELLUCID_TOOL_FAULT=write",
                                              "PELLUCID_TOOL_FAULT_NTH=" + std::to_string(c.write),
                                              "PELLUCID_TOOL_FAULT_ONCE=1"});
        EXPECT_EQ(r.status, 1) << c.what;
        // The whole of standard error is compared, not a part of it, so a second message, a
        // temporary name or a changed cause would fail the case.
        EXPECT_EQ(r.err, c.says) << c.what;
        EXPECT_FALSE(Exists(pdf)) << c.what;
        EXPECT_EQ(ReadFile(doc), old) << c.what;
        EXPECT_EQ(Names(dir), (std::set<std::string>{"fixture-rgb.jpg", "fixture-fax-g3.tif",
                                                     "fixture-append-library.pdf"}))
            << c.what;
    }
}

TEST(ToolInterrupts, CtrlCOnTheTerminal) {
    const std::string dir = ScratchDir();
    const std::string a = FixtureCopy("rgb.jpg"), pdf = FixtureCopy("append-library.pdf");
    const std::string old = ReadFile(pdf);
    for (const std::string command : {"create", "append"}) {
        ToolRequest request;
        request.args = {command, command == "create" ? ScratchPath("new.pdf") : pdf, a};
        request.terminal = true;
        request.stop_at_write = 2;  // and then Ctrl-C is typed
        const ToolResult r = RunTool(request);
        EXPECT_TRUE(r.stopped) << command;
        // Checked apart from the final signal, to tell a terminal that never delivered its SIGINT
        // from a tool that received one and did not act on it.
        EXPECT_TRUE(r.interrupt_pending) << command << ": the terminal's SIGINT never came";
        EXPECT_TRUE(r.interrupt_taken) << command;
        EXPECT_EQ(r.signal, SIGINT) << command << ": " << r.out;
    }
    EXPECT_EQ(ReadFile(pdf), old);
    // The interrupted create may leave neither new.pdf nor a temporary file, so only the two
    // fixture copies remain.
    EXPECT_EQ(Names(dir), (std::set<std::string>{"fixture-rgb.jpg", "fixture-append-library.pdf"}));
}

TEST(ToolResolution, DefaultsOverridesAndTheNote) {
    const std::string none = FixtureCopy("no-density.jpg"), stated = FixtureCopy("rgb.jpg");  // 240 x 320, 100 dpi
    struct Case {
        std::vector<std::string> options;
        std::string first_size, second_size;
        bool note;
    };
    // A size in points is pixels / dpi * 72. At its own 100 dpi the second image gives 240 / 100 *
    // 72 = 172.8 by 230.4. At the assumed 96 dpi the first is 2.5 inches or 180 points wide, and
    // its height of 320 / 96 = 3.333 inches is expected as 3.33 * 72 = 239.76. --default-dpi
    // changes only the image that states nothing, --dpi changes both.
    const Case cases[] = {
        {{}, "180 x 239.76 pts", "172.8 x 230.4 pts", true},  // 96 dpi assumed
        {{"--default-dpi=200"}, "86.4 x 115.2 pts", "172.8 x 230.4 pts", false},
        {{"--dpi", "50"}, "345.6 x 460.8 pts", "345.6 x 460.8 pts", false},  // every image
        {{"--quiet"}, "180 x 239.76 pts", "172.8 x 230.4 pts", false},
    };
    for (const Case& c : cases) {
        const std::string pdf = ScratchPath("out.pdf");
        std::vector<std::string> args{"create", "--overwrite"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {pdf, none, stated});
        std::filesystem::remove(pdf);
        const ToolResult r = RunTool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto info = PdfInfo(pdf, "-f 1 -l 2");
        EXPECT_EQ(info.at("Page    1 size"), c.first_size);
        EXPECT_EQ(info.at("Page    2 size"), c.second_size);
        if (c.note) {
            // An exact comparison: there is one note, and it names only the image without a
            // resolution. The image that states 100 dpi must not be mentioned.
            EXPECT_EQ(r.err, "pellucid: note: " + none +
                                 " states no resolution; taken as 96 dpi (--default-dpi N or --dpi N chooses "
                                 "another)\n");
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(ToolResolution, PagesPast200InchesAreWarnedAbout) {
    const std::string pdf = ScratchPath("huge.pdf");
    // At 1 dpi the image of 240 x 320 pixels becomes a page of 240 x 320 inches, past the limit in
    // both directions. It is only a warning, so the command still succeeds.
    const ToolResult r = RunTool({"create", "--dpi=1", pdf, FixtureCopy("rgb.jpg")});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("warning: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("makes a page larger than 200 inches (240 x 320 in at 1 x 1 dpi)"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("give its resolution with --dpi N"), std::string::npos) << r.err;
    // The same image at the 100 dpi it states is 2.4 x 3.2 inches, and nothing at all may be said
    // about it.
    EXPECT_EQ(RunTool({"create", "--overwrite", pdf, FixtureCopy("rgb.jpg")}).err, "");
}

TEST(ToolEncryption, EncryptIsAes256AndRc4OnlyByName) {
    const std::string image = FixtureCopy("rgb.jpg");
    const std::string aes = ScratchPath("aes.pdf"), rc4 = ScratchPath("rc4.pdf");
    ToolRequest request;
    request.args = {"create", "--encrypt", "--password-stdin", aes, image};
    // The line end closes the password and is not part of it: the document is opened below with
    // the same text without it.
    request.input = "s3cret-Words\n";
    const ToolResult a = RunTool(request);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.err, "");
    // In a PDF's encryption dictionary /V 5 goes with AES with a 256-bit key and /V 1 with RC4
    // with a 40-bit key. Looking for the number in the file shows which one was really used,
    // whatever the messages say.
    EXPECT_NE(ReadFile(aes).find("/V 5"), std::string::npos);
    EXPECT_TRUE(QpdfCheckPassesWithPassword(aes, "s3cret-Words"));

    request.args = {"create", "--encrypt=rc4-40", "--password-stdin", rc4, image};
    const ToolResult r = RunTool(request);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: RC4 40-bit encryption is for old readers only"), std::string::npos) << r.err;
    EXPECT_NE(ReadFile(rc4).find("/V 1"), std::string::npos);
    EXPECT_TRUE(QpdfCheckPassesWithPassword(rc4, "s3cret-Words"));
}

struct LimitsSeen {
    std::string limits;
};

// Reads the limits of the running tool from /proc while the runner holds it at a known point, and
// keeps the line about core files. Afterwards would be too late, since the entry goes away with
// the process.
void ReadLimits(int pid, void* context) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Max core file size", 0) == 0) static_cast<LimitsSeen*>(context)->limits = line;
}

TEST(ToolEncryption, NoCoreImageWhileItHoldsAPassword) {
    LimitsSeen seen;
    ToolRequest request;
    request.args = {"create", "--encrypt", ScratchPath("p.pdf"), FixtureCopy("rgb.jpg")};
    request.terminal = true;
    // The password is given twice because it is typed at a terminal, where the tool asks for it
    // and then asks for it again.
    request.answers = {"s3cret-Words", "s3cret-Words"};
    request.while_waiting = ReadLimits;
    request.context = &seen;
    const ToolResult r = RunTool(request);
    EXPECT_EQ(r.status, 0) << r.out;
    // "Max core file size  0  0  bytes"
    std::istringstream fields(seen.limits.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0") << seen.limits;
    // The hard limit has to be zero as well as the soft one, because a process may raise its soft
    // limit again as far as the hard one.
    EXPECT_EQ(hard, "0") << seen.limits;
}

// The process turns itself undumpable before it reads the password, in
// every mode that takes one.
TEST(ToolEncryption, UndumpableBeforeThePasswordIsRead) {
    const std::string image = FixtureCopy("rgb.jpg");
    for (const std::string kind : {"--encrypt", "--encrypt=rc4-40", "--mode=secure"}) {
        const std::string trace = ScratchPath("trace.txt"), pdf = ScratchPath("t.pdf");
        std::filesystem::remove(pdf);
        // strace writes the calls to its own file in the order in which they happen, so positions
        // in that file can stand for moments in time. The filter keeps just the calls that the
        // test looks for and the reads.
        const std::string command = "printf 's3cret-Words\\n' | strace -f -o " + Quote(trace) +
                                    " -e trace=prctl,prlimit64,setrlimit,read " + ProgramCommand(PELLUCID_TOOL) +
                                    " create " + kind + " --password-stdin " + Quote(pdf) + " " + Quote(image);
        std::string out;
        ASSERT_EQ(pellucid_test::Run(command, &out), 0) << out;
        const std::string calls = ReadFile(trace);
        const size_t dumpable = calls.find("prctl(PR_SET_DUMPABLE, SUID_DUMP_DISABLE)");
        const size_t core = calls.find("RLIMIT_CORE, {rlim_cur=0, rlim_max=0}");
        // Finds the read from standard input whose data begins with the password's first letter.
        // That is the moment from which the process holds the secret.
        const size_t password = calls.find("read(0, \"s");
        EXPECT_NE(dumpable, std::string::npos) << kind << ": " << calls;
        EXPECT_NE(core, std::string::npos) << kind;
        // This one has to be an assertion: find answers npos when there is no match, which is the
        // largest size_t, and the two order checks below would then pass for a password that was
        // never seen.
        ASSERT_NE(password, std::string::npos) << kind;
        EXPECT_LT(dumpable, password) << kind;
        EXPECT_LT(core, password) << kind;
    }
}

// An append to an encrypted file holds its password and the file's keys:
// a signal that dumps core, sent while it writes, leaves no core image. The
// same append without a password does (so the test sees a core when there
// is one), and the file is put back in both.
TEST(ToolEncryption, AnAppendWithAPasswordLeavesNoCoreImage) {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &saved), 0);
    struct rlimit raised = saved;
    // The soft limit is often zero by default, which would prevent every core image and make the
    // test pass without showing anything. It is raised as far as the hard limit allows, which
    // needs no special rights.
    raised.rlim_cur = saved.rlim_max;  // the children inherit it
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &raised), 0);
    const std::string cwd = std::filesystem::current_path().string();
    const auto remove_cores = [&] {
        for (const auto& e : std::filesystem::directory_iterator(cwd))
            if (e.path().filename().string().rfind("core", 0) == 0 && e.is_regular_file()) std::filesystem::remove(e);
    };
    const std::string image = FixtureCopy("gray.jpg"), secret = ScratchPath("password.txt");
    WriteFile(secret, "s3cret-Words\n");
    const std::string encrypted = ScratchPath("encrypted.pdf");
    ASSERT_EQ(RunTool({"create", "--encrypt", "--password-file", secret, encrypted, FixtureCopy("rgb.jpg")}).status, 0);
    const std::string plain = FixtureCopy("append-library.pdf");
    struct Case {
        std::vector<std::string> args;
        std::string pdf;
        bool holds_a_secret;
    };
    const Case cases[] = {
        {{"append", "--password-file", secret, encrypted, image}, encrypted, true},
        {{"append", plain, image}, plain, false},
    };
    bool saw_a_core = false;
    for (const Case& c : cases) {
        const std::string old = ReadFile(c.pdf);
        // Old core files are cleared before each run, so that one left by an earlier case cannot
        // get in the way of the next.
        remove_cores();
        ToolRequest request;
        request.args = c.args;
        request.stop_at_write = 1;
        // SIGQUIT is chosen because its default action is to dump core as well as to end the
        // process.
        request.signal = SIGQUIT;
        const ToolResult r = RunTool(request);
        EXPECT_TRUE(r.stopped) << c.pdf;
        EXPECT_EQ(r.signal, SIGQUIT) << c.pdf << ": " << r.err;
        if (c.holds_a_secret) {
            EXPECT_FALSE(r.core_dumped) << c.pdf;
        } else {
            // The append without a password is the control: it is not required to dump core, but
            // whether it did decides if the other result means anything.
            saw_a_core = r.core_dumped;
        }
        EXPECT_EQ(ReadFile(c.pdf), old) << c.pdf;
    }
    remove_cores();
    ::setrlimit(RLIMIT_CORE, &saved);
    // If even the control left no core image, the absence of one in the password case proves
    // nothing, so the test reports itself as skipped. The saved limit has been put back by then
    // for the tests that follow.
    if (!saw_a_core) GTEST_SKIP() << "this system writes no core image even for an ordinary process";
}

TEST(ToolHelp, EveryCommandNamesItsInputKindsAndOptions) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {{"--help"}, {"JPEG", "Group 3 fax TIFF", "--option=VALUE"}},
        {{"create", "--help"},
         {"JPEG", "CCITT Group 3", "single-strip", "'-' for standard output", "--default-dpi", "--encrypt=rc4-40",
          "rc4-40", "old readers only", "--quiet", "symlink", "%PDF-", "permissions"}},
        {{"append", "-h"}, {"JPEG", "Group 3", "--default-dpi", "cut", "--quiet"}},
        {{"order", "--help"}, {"--count", "--quiet", "Any name"}},
        {{"repair", "--help"}, {"%%EOF", "startxref", "complete revision", "pellucid append"}},
    };
    for (const Case& c : cases) {
        const ToolResult r = RunTool(c.args);
        EXPECT_EQ(r.status, 0);
        // Help counts as a success and is looked for on standard output, so that it can be piped
        // to a pager. A failed expectation names the command and the missing word.
        for (const std::string& w : c.words) EXPECT_NE(r.out.find(w), std::string::npos) << c.args[0] << ": " << w;
    }
}

TEST(ToolNames, LongAndNonUtf8NamesWorkInEveryCommand) {
    const std::string dir = ScratchDir();
    const std::string image = FixtureCopy("rgb.jpg");
    // 251 letters and the four bytes of ".pdf" make 255, the longest name that common Linux file
    // systems take. The name of 256 bytes tried next is just one past it and must be refused in
    // the tool's own words.
    const std::string longest = ScratchPath(std::string(251, 'n') + ".pdf");  // 255 bytes
    const ToolResult made = RunTool({"create", longest, image});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(QpdfCheckPasses(longest));
    const ToolResult too_long = RunTool({"create", ScratchPath(std::string(256, 'x')), image});
    EXPECT_EQ(too_long.status, 1);
    EXPECT_NE(too_long.err.find("has a name of 256 bytes; the folder's file system takes at most 255"),
              std::string::npos)
        << too_long.err;

    // The byte E9 is an accented e in Latin-1, but followed by a dot it is not valid UTF-8. The
    // tool has to pass such a name through as bytes.
    const std::string latin1 = ScratchPath("caf\xE9.pdf");
    ASSERT_EQ(RunTool({"create", latin1, image}).status, 0);
    ASSERT_EQ(RunTool({"append", "--at=0", latin1, FixtureCopy("gray.jpg")}).status, 0);
    const ToolResult order = RunTool({"order", latin1});
    EXPECT_EQ(order.status, 0) << order.err;
    // The appended page was placed first by --at=0, so the page that was created first now stands
    // at position 2 and the one added after it at position 1.
    EXPECT_EQ(order.out, "1\t2\n2\t1\n");
    const ToolResult long_order = RunTool({"order", longest});
    EXPECT_EQ(long_order.out, "1\t1\n");
    EXPECT_EQ(Names(dir).size(), 4u);  // the two documents and the two images
}

// A sparse file: a JPEG header, then nothing but its size, and the
// end-of-image marker that keeps it whole.
std::string SparseJpeg(const std::string& name, uint64_t size) {
    const std::string path = ScratchPath(name);
    WriteFile(path, TinyJpeg(100, 100, 3));
    // Extending a file with truncate leaves a hole that reads as zeros and takes up hardly any
    // disk space. It stops two bytes short, so that the two bytes of the marker appended next
    // bring the file to exactly the size asked for.
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size - 2)), 0);
    std::ofstream(path, std::ios::binary | std::ios::app) << "\xFF\xD9";
    return path;
}

TEST(ToolLimits, DocumentsPast4GiBAreRefusedBeforeAnythingIsWritten) {
    const std::string dir = ScratchDir();
    const uint64_t two_gib = 2ull << 30;
    // Each image is 2147483648 bytes and acceptable by itself; together they make 4294967296,
    // which is 2^32 and the first total past what fits in 32 bits. The refusal must therefore come
    // from the sum.
    const std::string a = SparseJpeg("a.jpg", two_gib), b = SparseJpeg("b.jpg", two_gib);
    const std::string pdf = ScratchPath("big.pdf");
    const auto started = std::chrono::steady_clock::now();
    const ToolResult r = RunTool({"create", "--dpi=100", pdf, a, b});
    // Reading or copying 4 GiB would take far longer than an answer based on the file sizes alone,
    // so the time limit helps to show that the check comes first.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the images add up to 4294967296 bytes, more than the 4 GiB"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(pdf));

    const std::string doc = FixtureCopy("append-library.pdf"), old = ReadFile(doc);
    const ToolResult appended = RunTool({"append", "--dpi=100", doc, a, b});
    EXPECT_EQ(appended.status, 1);
    EXPECT_NE(appended.err.find("more than the 4 GiB"), std::string::npos) << appended.err;
    EXPECT_EQ(ReadFile(doc), old);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"a.jpg", "b.jpg", "fixture-append-library.pdf"}));
}

TEST(ToolLimits, AnImageOf4GiBOrMoreIsNamedAsTooLarge) {
    // Exactly 2^32 bytes, the smallest size that has to be refused. Held in 32 bits it would
    // become 0, and the tool would be judging the wrong size.
    const std::string huge = SparseJpeg("huge.jpg", 4ull << 30);
    const std::string pdf = ScratchPath("huge.pdf");
    const ToolResult r = RunTool({"create", "--dpi=100", pdf, huge});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("huge.jpg is larger than 4 GiB"), std::string::npos) << r.err;
    // The complaint must be about the size. Telling the user that the file changed would send them
    // looking for another program that does not exist.
    EXPECT_EQ(r.err.find("changed"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(pdf));
}

TEST(ToolProgress, OnATerminalOnlyAndNotWithQuiet) {
    const std::string a = FixtureCopy("rgb.jpg"), b = FixtureCopy("gray.jpg"), c = FixtureCopy("fax-g3.tif");
    struct Case {
        std::vector<std::string> args;
        bool terminal;
        std::string line;  // empty: none
    };
    const std::string pdf = ScratchPath("p.pdf"), compact = ScratchPath("c.pdf"), doc = FixtureCopy("append-library.pdf");
    // The later rows write to the path that the first row created, which is why they carry
    // --overwrite. Between them they show that -q silences the progress line on a terminal and
    // that without a terminal there is none to silence.
    const Case cases[] = {
        {{"create", pdf, a, b, c}, true, "pellucid: writing " + pdf + ": page 3 of 3"},
        {{"create", "--mode=compact", compact, a, b, c}, true, "pellucid: writing " + compact + ": page 3 of 3"},
        {{"append", doc, a, b}, true, "pellucid: appending to " + doc + ": page 2 of 2"},
        {{"create", "--overwrite", "-q", pdf, a, b, c}, true, ""},
        {{"create", "--overwrite", pdf, a, b, c}, false, ""},
    };
    for (const Case& k : cases) {
        ToolRequest request;
        request.args = k.args;
        request.terminal = k.terminal;
        const ToolResult r = RunTool(request);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        if (k.line.empty()) {
            EXPECT_EQ(r.out.find("page "), std::string::npos) << r.out;
            EXPECT_EQ(r.err, "");
        } else {
            // The carriage return in front shows that the line is drawn over itself instead of
            // filling the screen with one line per page. Only its last state, with all the pages
            // counted, is looked for.
            EXPECT_NE(r.out.find("\r" + k.line), std::string::npos) << r.out;
        }
    }
}

}  // namespace

// The expected lines of 'pellucid order' for a mapping from object order to
// document position (both from 1).
std::string OrderLines(const std::vector<int>& positions) {
    // Each line holds the object order, a tab and the position, both counted from 1: {2, 1} gives
    // "1", tab, "2" on the first line and "2", tab, "1" on the second.
    std::string lines;
    for (size_t i = 0; i < positions.size(); ++i)
        lines += std::to_string(i + 1) + "\t" + std::to_string(positions[i]) + "\n";
    return lines;
}

TEST(ToolRefusals, MalformedFilesAreNamedByTheirCauseInOrderAndAppend) {
    const std::string image = FixtureCopy("rgb.jpg");
    for (const MalformedPdf& c : MalformedPdfs()) {
        const std::string pdf = ScratchPath(std::string("malformed-") + c.name + ".pdf");
        WriteFile(pdf, c.bytes);
        const std::string expected = pdf + " cannot be read as a PDF: " + c.message;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"order", pdf}, std::vector<std::string>{"append", "-q", pdf, image}}) {
            const ToolResult r = RunTool(args);
            EXPECT_EQ(r.status, 1) << c.name << " " << args[0];
            EXPECT_NE(r.err.find(expected), std::string::npos) << c.name << " " << args[0] << ": " << r.err;
            // These files are broken in other ways than by a cut tail, so the message must give
            // the cause in the table and not blame the startxref line.
            EXPECT_EQ(r.err.find("startxref"), std::string::npos) << c.name << " " << args[0] << ": " << r.err;
        }
        EXPECT_EQ(ReadFile(pdf), c.bytes) << c.name;
    }
}

TEST(ToolRefusals, DocumentTextsThatAreNotUtf8AreRefusedByOptionBeforeAnythingIsWritten) {
    const std::string image = FixtureCopy("rgb.jpg");
    const std::string dir = ScratchPath("texts");
    // The output gets a folder of its own, away from the image copy, so that an empty listing
    // means that neither a document nor a temporary file was made.
    std::filesystem::create_directories(dir);
    const std::string pdf = dir + "/out.pdf";
    struct Case {
        const char* option;
        std::string value;
        const char* message;
    };
    // Bytes are counted from 1, and the one named begins the faulty sequence. E9 and C3 each
    // announce a continuation byte that does not follow, ED A0 80 would encode the surrogate D800,
    // and F4 90 80 80 would encode 110000 hex, just past the last code point, 10FFFF.
    const Case cases[] = {
        {"--title", "caf\xe9", "--title is not UTF-8 text: byte 4 is 0xE9"},
        {"--author", "\xc3", "--author is not UTF-8 text: byte 1 is 0xC3"},
        {"--subject", "a\xed\xa0\x80", "--subject is not UTF-8 text: byte 2 is 0xED"},
        {"--keywords", "\xf4\x90\x80\x80", "--keywords is not UTF-8 text: byte 1 is 0xF4"},
    };
    for (const Case& c : cases) {
        const ToolResult r = RunTool({"create", "-q", std::string(c.option) + "=" + c.value, pdf, image});
        // Status 2 marks a mistake in the command line, as opposed to 1 for a job that failed, so
        // the text has to be checked before any work begins.
        EXPECT_EQ(r.status, 2) << c.option;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.option << ": " << r.err;
        EXPECT_EQ(r.err.find("disk"), std::string::npos) << c.option << ": " << r.err;
        EXPECT_TRUE(Names(dir).empty()) << c.option;
    }
    // UTF-8 is written.
    ASSERT_EQ(RunTool({"create", "-q", "--title=caf\xc3\xa9", pdf, image}).status, 0);
    EXPECT_EQ(PdfInfo(pdf)["Title"], "caf\xc3\xa9");
}

TEST(ToolOrder, NeedsNoCountAndServesReadOnlyFilesOfEveryLayout) {
    const std::string image = FixtureCopy("rgb.jpg");
    // 300 pages, then one more placed first: object order 1..301 sits at
    // positions 2..301 and 1.
    const std::string many = ScratchPath("many.pdf");
    std::vector<std::string> create = {"create", many};
    for (int i = 0; i < 300; ++i) create.push_back(image);
    ASSERT_EQ(RunTool(create).status, 0);
    ASSERT_EQ(RunTool({"append", "--at=0", many, FixtureCopy("gray.jpg")}).status, 0);
    // The 300 pages of the create moved down by one, so objects 1 to 300 stand at 2 to 301. The
    // page appended last was placed first, and its 1 comes at the end.
    std::vector<int> expected;
    for (int i = 2; i <= 301; ++i) expected.push_back(i);
    expected.push_back(1);
    // The same document rewritten with cross-reference and object streams.
    const std::string streams = ScratchPath("streams.pdf");
    // (exit 3: qpdf notes the library's /Size, and writes the file all the same)
    const int rewritten = pellucid_test::Run("qpdf --object-streams=generate " + Quote(many) + " " + Quote(streams));
    ASSERT_TRUE(rewritten == 0 || rewritten == 3) << rewritten;
    // Both files lose their write permission before order sees them, as a command that only reads
    // must not open its input for writing.
    MakeReadOnly(many);
    MakeReadOnly(streams);
    for (const std::string& file : {many, streams}) {
        const ToolResult r = RunTool({"order", file});
        EXPECT_EQ(r.status, 0) << file << ": " << r.err;
        if (file == many) {
            EXPECT_EQ(r.out, OrderLines(expected)) << file;
        } else {  // qpdf numbers the objects anew: each position once
            std::istringstream lines(r.out);
            std::set<int> positions;
            int place = 0, position = 0, count = 0;
            while (lines >> place >> position) {
                EXPECT_EQ(place, ++count);
                positions.insert(position);
            }
            EXPECT_EQ(count, 301);
            // 301 different positions whose least is 1 and greatest is 301 must be each number in
            // between exactly once, so the output is a full ordering even though the order that
            // qpdf chose is not known here.
            EXPECT_EQ(positions.size(), 301u);
            EXPECT_EQ(*positions.begin(), 1);
            EXPECT_EQ(*positions.rbegin(), 301);
        }
        EXPECT_EQ(r.err, "") << file;
        const ToolResult counted = RunTool({"order", "--count=301", file});
        EXPECT_EQ(counted.status, 0) << counted.err;
        EXPECT_EQ(counted.out, r.out);
        const ToolResult wrong = RunTool({"order", "--count", "300", file});
        EXPECT_EQ(wrong.status, 1);
        // With a wrong --count nothing may reach standard output, so that a script reading the
        // lines never takes an ordering of the wrong length.
        EXPECT_EQ(wrong.out, "");
        EXPECT_NE(wrong.err.find("has 301 pages, not the 300 that --count says"), std::string::npos) << wrong.err;
    }
    // Files of other producers.
    for (const char* name : {"append-gs.pdf", "append-qpdf.pdf", "append-qpdf-lf.pdf"}) {
        const ToolResult r = RunTool({"order", "-q", Fixture(name)});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, OrderLines({1, 2})) << name;
    }
}

// Also true for an empty text, which the repair test needs: a file cut exactly at the end of its
// original revision has no further bytes to judge.
bool OnlyWhiteSpace(const std::string& text) {
    return text.find_first_not_of(" \r\n\t\f", 0) == std::string::npos;
}

// An append cut off at every byte of its update, as a crash or a power cut
// leaves it. Before its trailer is whole, repair gives back the original
// revision (the update's bytes gone, at most white space after its %%EOF
// kept), and an append first does the same and then adds its page. From the
// end of its trailer to its startxref offset's line end, the update is whole
// but for where its section is: repair and append refuse the file and leave
// it as it is. From that line end on, the update is readable and kept:
// repair cuts nothing, and an append writes the rest of its %%EOF (the bytes
// as they were) and then its page.
TEST(ToolRepair, EveryTruncationOfAnUpdateGivesBackARevisionWithAllItsPages) {
    // A small update: an 8 x 8 JPEG that readers decode.
    const std::string image = ScratchPath("tiny.jpg");
    ASSERT_EQ(pellucid_test::Run("convert -size 8x8 xc:gray -quality 50 -strip " + Quote(image)), 0);
    const std::string own = ScratchPath("own.pdf");
    ASSERT_EQ(RunTool({"create", "--dpi=72", own, image}).status, 0);
    enum class Outcome { kCutBack, kRefused, kKept };
    for (const std::string& base : {own, FixtureCopy("append-qpdf.pdf")}) {
        SCOPED_TRACE(base);
        const std::string original = ReadFile(base);
        const int pages = QpdfCheckedPages(base);
        ASSERT_GT(pages, 0);
        const std::string updated = ScratchPath("updated.pdf");
        WriteFile(updated, original);
        ASSERT_EQ(RunTool({"append", "-q", updated, image}).status, 0);
        const std::string full = ReadFile(updated);
        // Everything below depends on the append leaving the original bytes in place and adding
        // its own after them. Only then is a shorter prefix of the full file what an interrupted
        // append would leave.
        ASSERT_EQ(full.compare(0, original.size(), original), 0);
        const size_t startxref = full.rfind("startxref");
        const size_t trailer_end = full.rfind(">>", startxref) + 2;
        // The search starts 11 bytes on, past the nine letters of startxref and the CR LF that
        // ends its line. The CR it finds is therefore the one after the offset's digits.
        const size_t offset_line_end = full.find('\r', startxref + 11);
        ASSERT_GT(trailer_end, original.size());
        const std::string cut = ScratchPath("cut.pdf"), grown = ScratchPath("grown.pdf");
        // Many cuts are repaired to the same bytes, and running qpdf on each of them would be
        // slow. A repaired form is checked with qpdf only when insert reports that it is new.
        std::set<std::string> checked;  // the repaired forms already checked
        int failures = 0;
        // Starts with none of the update's bytes and ends one byte short of the whole. After five
        // failures it stops, so that one defect does not fill the log with a message for each
        // length.
        for (size_t n = original.size(); n < full.size() && failures < 5; ++n) {
            const std::string bytes = full.substr(0, n);
            // n counts the bytes kept, so the byte at offset_line_end is included only when n is
            // greater than it. With n equal to it the digits are all there but their line end is
            // not, and the file is still refused, as a cut among the digits would look the same.
            const Outcome outcome = n > offset_line_end ? Outcome::kKept
                                    : n >= trailer_end  ? Outcome::kRefused
                                                        : Outcome::kCutBack;
            WriteFile(cut, bytes);
            const ToolResult repaired = RunTool({"repair", cut});
            const std::string after = ReadFile(cut);
            bool repair_ok = false;
            if (outcome == Outcome::kRefused) {
                repair_ok = repaired.status == 1 && after == bytes &&
                            repaired.err.find("startxref line is cut short") != std::string::npos;
            } else {
                const std::string& kept = outcome == Outcome::kKept ? bytes : original;
                // The kept bytes must come first, and at most white space may follow them. The
                // words "nothing was cut" have to appear exactly when the length has not changed,
                // so a silent cut fails, and so does a claimed one.
                repair_ok = repaired.status == 0 && after.compare(0, kept.size(), kept) == 0 &&
                            OnlyWhiteSpace(after.substr(kept.size())) &&
                            (repaired.out.find("nothing was cut") != std::string::npos) == (after.size() == n);
            }
            EXPECT_TRUE(repair_ok) << "cut at " << n << ": " << repaired.status << " " << repaired.out
                                   << repaired.err;
            if (outcome != Outcome::kRefused && checked.insert(after).second) {
                EXPECT_EQ(QpdfCheckedPages(cut), outcome == Outcome::kKept ? pages + 1 : pages) << "cut at " << n;
            }

            // The append gets its own copy with the same cut. Run on the file that repair has just
            // treated, it would not show that append can deal with the damage by itself.
            WriteFile(grown, bytes);
            const ToolResult appended = RunTool({"append", "-q", grown, image});
            const std::string result = ReadFile(grown);
            bool append_ok = false, grown_ok = true;
            if (outcome == Outcome::kRefused) {
                append_ok = appended.status == 1 && result == bytes;
            } else {
                // A kept update whose marker is cut is completed as it was
                // written: the whole update's bytes come first.
                const bool marker_whole = n >= full.rfind("%%EOF") + 5;
                // Picks the bytes that must stand at the front: the original revision if the
                // update is dropped, the bytes as they are if the marker is whole, and otherwise
                // the full update, including the part of its marker that was missing.
                const std::string& kept = outcome == Outcome::kCutBack ? original : marker_whole ? bytes : full;
                append_ok = appended.status == 0 && result.compare(0, kept.size(), kept) == 0 &&
                            (appended.err.find("cut off") != std::string::npos) ==
                                (outcome == Outcome::kCutBack && !OnlyWhiteSpace(bytes.substr(original.size())));
                // A kept update already has one page, so the new one makes pages + 2. Where the
                // update was cut back, only the new page is added to the original ones.
                grown_ok = QpdfCheckedPages(grown) == (outcome == Outcome::kKept ? pages + 2 : pages + 1);
            }
            EXPECT_TRUE(append_ok) << "cut at " << n << ": " << appended.status << " " << appended.err;
            EXPECT_TRUE(grown_ok) << "cut at " << n;
            if (!repair_ok || !append_ok || !grown_ok) ++failures;
        }
        EXPECT_EQ(failures, 0);
    }
}

TEST(ToolRepair, NonPdfsAndFilesWithoutACompleteRevisionAreLeftAsTheyAre) {
    const std::string pdf = FixtureCopy("append-library.pdf");
    const std::string whole = ReadFile(pdf);
    struct Case {
        std::string name, bytes, said;
    };
    // The second row ends just before the last cross-reference table, keeping the CR LF in front
    // of it, so no startxref line of that revision remains. The third keeps only the first five
    // letters of the keyword, "start", and so gets the other message.
    const Case cases[] = {
        {"text.pdf", "just some text, no PDF at all\n", "is not a PDF file"},
        {"no-eof.pdf", whole.substr(0, whole.rfind("\r\nxref\r\n") + 2), "has no %%EOF after a startxref line"},
        {"no-startxref.pdf", whole.substr(0, whole.rfind("startxref") + 5), "startxref line is cut short"},
        {"short.pdf", "%PDF-1.4", "too short"},
    };
    for (const Case& c : cases) {
        const std::string path = ScratchPath(c.name);
        WriteFile(path, c.bytes);
        const ToolResult r = RunTool({"repair", path});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("it is unchanged"), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(ReadFile(path), c.bytes) << c.name;
    }
    // Junk after a complete file goes; white space after it stays.
    const std::string spaced = ScratchPath("spaced.pdf"), junk = ScratchPath("junk.pdf");
    WriteFile(spaced, whole + "\r\n \n");
    WriteFile(junk, whole + "12 0 obj\n<< /Type /Page");
    const ToolResult kept = RunTool({"repair", spaced});
    EXPECT_EQ(kept.status, 0);
    EXPECT_NE(kept.out.find("nothing was cut"), std::string::npos) << kept.out;
    EXPECT_EQ(ReadFile(spaced), whole + "\r\n \n");
    const ToolResult cut = RunTool({"repair", junk});
    EXPECT_EQ(cut.status, 0) << cut.err;
    // The number must match what was added: "12 0 obj" is 8 bytes, the line end 1 and "<< /Type
    // /Page" 14, which makes 23.
    EXPECT_NE(cut.out.find("cut off 23 bytes"), std::string::npos) << cut.out;
    EXPECT_EQ(ReadFile(junk), whole);
    // A file another program is appending to (its lock held) is not cut.
    WriteFile(junk, whole + "12 0 obj\n<< /Type /Page");
    // The lock belongs to this open of the file, so the tool, opening it for itself, runs into it.
    // O_CLOEXEC keeps the descriptor from being passed on to the tool, and the lock is held until
    // the tool has finished.
    const int held = ::open(junk.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const ToolResult busy = RunTool({"repair", junk});
    ::close(held);
    EXPECT_EQ(busy.status, 1);
    EXPECT_NE(busy.err.find("it is unchanged"), std::string::npos) << busy.err;
    EXPECT_EQ(ReadFile(junk), whole + "12 0 obj\n<< /Type /Page");
    // repair takes exactly one file: none at all and two are both mistakes in the command line,
    // which have status 2 and not the 1 of a file that could not be repaired.
    EXPECT_EQ(RunTool({"repair"}).status, 2);
    EXPECT_EQ(RunTool({"repair", junk, spaced}).status, 2);
}
