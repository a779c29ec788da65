// SPDX-License-Identifier: Apache-2.0
// The command-line tool's pieces on their own: the UTF-8 to UTF-16
// conversion, option parsing, where an output may go, putting an appended
// file back to its old length, the TIFF probe's facts and messages, and the
// page checks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_options.h"
#include "head_byte_source.h"
#include "input_file.h"
#include "commands.h"
#include "image_probe.h"
#include "output_file.h"
#include "progress.h"
#include "support/memory_source.h"
#include "support/test_files.h"
#include "support/tiff_builder.h"
#include "tiff_probe.h"
#include "wide_path.h"

using namespace pellucid_tool;
using pellucid_test::ReadFile;
using pellucid_test::ScratchPath;
using pellucid_test::WriteFile;

namespace {

// Each row is converted whole and compared as a string of UTF-16 units, so the test covers both
// the values and their number. Code points above U+FFFF become two units: U+1D11E less 0x10000 is
// 0xD11E, whose upper ten bits give 0xD834 and lower ten 0xDD1E.
TEST(ToolUtf16, WellFormedTextConvertsUnitForUnit) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // A literal is split, as in "\x9E" "b", where the next character is a hex digit: a \x escape
    // takes every hex digit after it, so "\x9Eb" would be one escape too large for a char.
    const Case cases[] = {
        {"empty", "", u""},
        {"ASCII", "scan-01.pdf", u"scan-01.pdf"},
        {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
        {"three bytes", "\xE2\x82\xAC 5", u"\u20AC 5"},
        {"last of the BMP", "\xEF\xBF\xBD", u"\uFFFD"},
        {"four bytes: a surrogate pair", "a\xF0\x9D\x84\x9E" "b", u"a\U0001D11Eb"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        // The output starts with old text, so a converter that appended to *out instead of
        // replacing it would fail, on the empty row too.
        std::u16string out = u"left over";
        ASSERT_TRUE(Utf8ToUtf16(c.utf8, &out)) << c.name;
        EXPECT_EQ(out, c.utf16) << c.name;
    }
}

TEST(ToolUtf16, IllFormedTextIsRefused) {
    struct Case {
        const char* name;
        std::string utf8;
    };
    // The overlong rows both carry the bits of 0x2F, a slash, in more bytes than it needs; a
    // lenient decoder would let a path separator through. ED A0 80 would decode to U+D800, half a
    // surrogate pair, and F4 90 80 80 to 0x110000, one past the highest code point.
    const Case cases[] = {
        {"Latin-1 byte", "caf\xE9.pdf"},
        {"lone continuation byte", "a\x80" "b"},
        {"cut two-byte sequence at the end", "abc\xC3"},
        {"cut four-byte sequence", "\xF0\x9D\x84"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong three bytes", "\xE0\x80\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"0xFF", "\xFF"},
    };
    for (const Case& c : cases) {
        // Only the refusal is tested. What a failed conversion leaves in out is not pinned down,
        // so callers should not read it.
        std::u16string out;
        EXPECT_FALSE(Utf8ToUtf16(c.utf8, &out)) << c.name;
    }
}

// The parsers complain on standard error; the tests read what they said.
struct Parsed {
    // What the parser returned: -1 when the arguments were accepted and the command may go on, 2
    // when they were refused.
    int status;
    std::string said;
};

// Runs ParseCreate with both output streams captured. Both captures end before the return, since
// googletest allows one capture per stream at a time and the next call starts new ones. Standard
// output is thrown away; only standard error is handed back.
Parsed Create(const Args& args, CreateOptions* o) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = ParseCreate(args, o);
    testing::internal::GetCapturedStdout();
    return {status, testing::internal::GetCapturedStderr()};
}

TEST(ToolOptions, CreateTakesBothValueFormsAndOptionsAnywhere) {
    {
        // Each block parses into fresh options, so a value left by an earlier command line cannot
        // make a later check pass.
        CreateOptions o;
        // Once the options and their values are taken out, the words left keep their order: the
        // first is the output and the others are the images. --dpi takes its value after '=' and
        // --date as the next word.
        ASSERT_EQ(Create({"--dpi=300", "out.pdf", "a.jpg", "--date", "2024-01-02", "b.tif", "--overwrite"}, &o).status,
                  -1);
        EXPECT_EQ(o.resolution.dpi, 300);
        EXPECT_TRUE(o.has_date);
        EXPECT_EQ(o.date.year, 2024);
        EXPECT_TRUE(o.overwrite);
        EXPECT_EQ(o.output, "out.pdf");
        EXPECT_EQ(o.images, (std::vector<std::string>{"a.jpg", "b.tif"}));
    }
    {
        CreateOptions o;
        // A lone "-" counts as an operand, not as an option, and stays in output as it is.
        ASSERT_EQ(Create({"--default-dpi", "150", "-q", "-", "a.jpg"}, &o).status, -1);
        EXPECT_EQ(o.resolution.default_dpi, 150);
        // Zero stands for a --dpi that was not given; --default-dpi must not fill it in.
        EXPECT_EQ(o.resolution.dpi, 0);
        EXPECT_TRUE(o.quiet);
        // One -q has to reach both flags, the command's own and the one inside the resolution
        // options.
        EXPECT_TRUE(o.resolution.quiet);
        EXPECT_EQ(o.output, "-");
    }
    {
        // "--" ends the options; a unique beginning stands for the name.
        CreateOptions o;
        // After "--" even words that begin with a dash are operands, so "--odd.pdf" is the output
        // and "-a.jpg" an image.
        ASSERT_EQ(Create({"--over", "--", "--odd.pdf", "-a.jpg"}, &o).status, -1);
        EXPECT_TRUE(o.overwrite);
        EXPECT_EQ(o.output, "--odd.pdf");
        EXPECT_EQ(o.images, std::vector<std::string>{"-a.jpg"});
    }
}

TEST(ToolOptions, EncryptMeansAesAndRc4OnlyByName) {
    struct Case {
        Args args;
        Encryption encryption;
        int mode;
        std::string output;
    };
    // AES encryption moves the mode to secure without --mode being given, while rc4-40 leaves it
    // plain. Naming secure as well as --encrypt is allowed, because the two agree.
    const Case cases[] = {
        {{"--encrypt", "out.pdf", "a.jpg"}, Encryption::kAes256, PELLUCID_MODE_SECURE, "out.pdf"},
        {{"--encrypt=aes-256", "out.pdf", "a.jpg"}, Encryption::kAes256, PELLUCID_MODE_SECURE, "out.pdf"},
        {{"--encrypt=rc4-40", "out.pdf", "a.jpg"}, Encryption::kRc4_40, PELLUCID_MODE_PLAIN, "out.pdf"},
        // The kind is only ever taken after '=': the next word stays an operand.
        {{"--encrypt", "rc4-40", "a.jpg"}, Encryption::kAes256, PELLUCID_MODE_SECURE, "rc4-40"},
        {{"--mode", "secure", "--encrypt", "out.pdf", "a.jpg"}, Encryption::kAes256, PELLUCID_MODE_SECURE, "out.pdf"},
        {{"--mode=compact", "out.pdf", "a.jpg"}, Encryption::kNone, PELLUCID_MODE_HIGH_COMPRESSION, "out.pdf"},
    };
    for (const Case& c : cases) {
        CreateOptions o;
        const Parsed p = Create(c.args, &o);
        ASSERT_EQ(p.status, -1) << c.args[0] << ": " << p.said;
        EXPECT_EQ(o.password.encryption, c.encryption) << c.args[0];
        EXPECT_EQ(o.engine.mode, c.mode) << c.args[0];
        EXPECT_EQ(o.output, c.output) << c.args[0];
    }
}

TEST(ToolOptions, MisusesAreRefusedWithTheirReason) {
    struct Case {
        Args args;
        std::string message;
    };
    // Most rows hold only a part of the message, enough to tell which rule refused the arguments.
    // The password is refused in both value forms, after '=' and as the next word, and also under
    // the shortened name --pass.
    const Case cases[] = {
        {{"--dpi=0", "o.pdf", "a.jpg"}, "--dpi needs a whole number of pixels per inch from 1 to 65535, not '0'"},
        {{"--default-dpi", "x", "o.pdf", "a.jpg"}, "--default-dpi needs a whole number"},
        {{"o.pdf", "a.jpg", "--dpi"}, "--dpi needs a value (see 'pellucid create --help')"},
        {{"--overwrite=yes", "o.pdf", "a.jpg"}, "--overwrite takes no value"},
        {{"--frobnicate=1", "o.pdf", "a.jpg"}, "unknown option '--frobnicate'"},
        {{"-z", "o.pdf", "a.jpg"}, "unknown option '-z'"},
        {{"--dpi", "200", "--default-dpi", "100", "o.pdf", "a.jpg"}, "not both"},
        {{"--encrypt=des", "o.pdf", "a.jpg"}, "--encrypt takes aes-256 (the default) or rc4-40, not 'des'"},
        {{"--encrypt", "--mode", "pdfa", "o.pdf", "a.jpg"}, "--encrypt does not go with --mode compact or pdfa"},
        {{"--encrypt=rc4-40", "--mode", "secure", "o.pdf", "a.jpg"}, "--encrypt=rc4-40 does not go with --mode"},
        {{"--encrypt=rc4-40", "--date", "2024-01-02", "o.pdf", "a.jpg"}, "carries no date"},
        {{"--password=secret", "o.pdf", "a.jpg"}, "never taken from the command line"},
        {{"--pass", "secret", "o.pdf", "a.jpg"}, "never taken from the command line"},
        {{"--password-stdin", "o.pdf", "a.jpg"}, "only applies with --encrypt or --mode secure"},
        {{"o.pdf"}, "create needs an output file and at least one image"},
    };
    for (const Case& c : cases) {
        CreateOptions o;
        const Parsed p = Create(c.args, &o);
        EXPECT_EQ(p.status, 2) << c.message;
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the tool's name.
        EXPECT_EQ(p.said.rfind("pellucid: ", 0), 0u) << p.said;
        EXPECT_NE(p.said.find(c.message), std::string::npos) << c.message << " -- said: " << p.said;
        // Runs for every row, though only the two password rows contain the word. "secure", which
        // some arguments and messages do contain, does not match it.
        EXPECT_EQ(p.said.find("secret"), std::string::npos) << "repeated a password: " << p.said;
    }
}

TEST(ToolOptions, AppendAndOrderOptions) {
    // One capture spans all the parses below, so the messages of both refusals are looked up
    // together at the end. The Create helper cannot be used inside it, as it would start a second
    // capture of the same stream.
    testing::internal::CaptureStderr();
    AppendOptions a;
    EXPECT_EQ(ParseAppend({"--at=2", "f.pdf", "--default-dpi=200", "x.jpg"}, &a), -1);
    EXPECT_EQ(a.at, 2);
    EXPECT_EQ(a.resolution.default_dpi, 200);
    EXPECT_EQ(a.file, "f.pdf");
    AppendOptions bad;
    // -1 is a value --at accepts, so -2 is the first number below the range.
    EXPECT_EQ(ParseAppend({"--at=-2", "f.pdf", "x.jpg"}, &bad), 2);
    OrderOptions o;
    EXPECT_EQ(ParseOrder({"--count=7", "--quiet", "f.pdf"}, &o), -1);
    EXPECT_EQ(o.count, 7);
    EXPECT_TRUE(o.quiet);
    OrderOptions two;
    EXPECT_EQ(ParseOrder({"a.pdf", "b.pdf"}, &two), 2);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("--at needs -1 or a page index from 0, not '-2'"), std::string::npos) << said;
    EXPECT_NE(said.find("order takes one PDF file"), std::string::npos) << said;
}

// While the library holds the file, an append left unfinished goes back to
// exactly its old bytes, but only when the file still holds them; from the
// commit on, the tool leaves the file alone.
TEST(ToolAppendGuard, CutsBackOnlyItsOwnBytesAndOnlyBeforeTheCommit) {
    const std::string file = ScratchPath("doc.pdf");
    const std::string old = "%PDF-1.4\r\nold bytes\r\n%%EOF\r\n";
    struct Case {
        const char* name;
        std::string after;     // the file's bytes when the guard goes
        bool commit;           // the guard went through BeginCommit / EndCommit
        std::string expected;  // then
    };
    // Differs from the old bytes in one place, the F of %%EOF at offset 25, and is longer: 42
    // bytes against 28. A guard that compared only lengths would take it for an unfinished append
    // and cut it to 28 bytes.
    const std::string changed = "%PDF-1.4\r\nold bytes\r\n%%EOX\r\nsomeone else's";
    const Case cases[] = {
        {"unfinished", old + "1 0 obj half a page", false, old},
        {"old bytes changed", changed, false, changed},
        {"shorter than at the open", old.substr(0, 10), false, old.substr(0, 10)},
        {"committed", old + "new", true, old + "new"},
    };
    for (const Case& c : cases) {
        // Every case leaves the file in another state, so it is put back before the next guard
        // looks at it.
        WriteFile(file, old);
        {
            // The guard restores the file in its destructor. The inner scope ends its life before
            // the file is read back below.
            AppendGuard guard;
            std::string problem;
            // Begin comes first, while the file still has its old bytes, then Opened, and only
            // after both does the file change. The old length is already known after Begin.
            ASSERT_TRUE(guard.Begin(file, &problem)) << problem;
            EXPECT_EQ(guard.old_length(), old.size());
            ASSERT_TRUE(guard.Opened(&problem)) << problem;
            // Plays the part of the library writing to the file. "r+b" with ftruncate rewrites the
            // same file in place, and fclose flushes the buffered bytes before the guard goes;
            // without it the guard would look at an empty file.
            std::FILE* f = std::fopen(file.c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(::ftruncate(fileno(f), 0), 0);
            std::fwrite(c.after.data(), 1, c.after.size(), f);
            std::fclose(f);
            if (c.commit) {
                guard.BeginCommit(nullptr);
                // No signal arrives in this test, so the commit is not reported as interrupted.
                EXPECT_FALSE(guard.Interrupted());
                guard.EndCommit();
            }
        }
        EXPECT_EQ(ReadFile(file), c.expected) << c.name;
    }
}

TEST(ToolAppendGuard, RefusesWhatIsNotARegularFile) {
    const std::string fifo = ScratchPath("pipe");
    // Begin has to find out the kind of file without a plain open for reading: on a FIFO with no
    // writer that open waits, and the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string file, message;
    };
    const Case cases[] = {
        {"-", "is standard input or output"},
        {pellucid_test::ScratchDir(), "is a directory, not a PDF file"},
        {fifo, "is a FIFO (named pipe), not a PDF file"},
        {"/dev/null", "is a character device, not a PDF file"},
        {ScratchPath("none.pdf"), "does not exist"},
    };
    for (const Case& c : cases) {
        AppendGuard guard;
        std::string problem;
        EXPECT_FALSE(guard.Begin(c.file, &problem)) << c.file;
        EXPECT_EQ(problem.rfind(c.message, 0), 0u) << c.file << ": " << problem;
    }
}

TEST(ToolOutputPlan, FollowsLinksAndRefusesWhatIsNoPdfFile) {
    const std::string dir = pellucid_test::ScratchDir();
    const std::string pdf = ScratchPath("doc.pdf"), scan = ScratchPath("scan.jpg"), ro = ScratchPath("ro.pdf");
    WriteFile(pdf, "%PDF-1.4\n");
    WriteFile(scan, "\xFF\xD8\xFF\xE0 a scan");
    WriteFile(ro, "%PDF-1.4\n");
    ::chmod(pdf.c_str(), 0640);
    ::chmod(ro.c_str(), 0444);
    const std::string link = ScratchPath("link.pdf"), chain = ScratchPath("chain.pdf"),
                      dangling = ScratchPath("dangling.pdf"), loop = ScratchPath("loop.pdf");
    // The link targets are relative, so they count from the folder that holds the link and not
    // from the current directory. That is why the expected targets below are built from dir.
    // dangling.pdf points to a file that does not exist yet, and loop.pdf to itself.
    ASSERT_EQ(::symlink("doc.pdf", link.c_str()), 0);
    ASSERT_EQ(::symlink("link.pdf", chain.c_str()), 0);
    ASSERT_EQ(::symlink("new.pdf", dangling.c_str()), 0);
    ASSERT_EQ(::symlink("loop.pdf", loop.c_str()), 0);
    const std::string fifo = ScratchPath("pipe.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::string name;
        bool overwrite;
        bool ok;
        // For an accepted output, the full path that will be written; for a refused one, a part of
        // the message.
        std::string target_or_message;
    };
    // The file that is not a PDF is refused with and without overwrite, while the PDF is refused
    // only without it. The last two rows sit on either side of the 255-byte limit for one name:
    // 251 letters and ".pdf" make exactly 255, and 256 is one too many.
    const Case cases[] = {
        {pdf, true, true, pdf},
        {link, true, true, dir + "/doc.pdf"},
        {chain, true, true, dir + "/doc.pdf"},
        {dangling, false, true, dir + "/new.pdf"},
        {ScratchPath("fresh.pdf"), false, true, ScratchPath("fresh.pdf")},
        {pdf, false, false, "already exists (use --overwrite to replace it)"},
        {scan, true, false, "exists and is not a PDF file"},
        {scan, false, false, "exists and is not a PDF file"},
        {ro, true, false, "is read-only"},
        {dir, true, false, "is a directory"},
        {fifo, true, false, "is a FIFO (named pipe)"},
        {"/dev/null", true, false, "is a character device"},
        {loop, true, false, "is a symlink in a loop"},
        {ScratchPath("no/such/folder.pdf"), false, false, "cannot be written: its folder"},
        {ScratchPath(std::string(256, 'n')), false, false, "has a name of 256 bytes"},
        {ScratchPath(std::string(251, 'n') + ".pdf"), false, true, ScratchPath(std::string(251, 'n') + ".pdf")},
    };
    for (const Case& c : cases) {
        OutputPlan plan;
        std::string problem;
        const bool ok = PlanOutput(c.name, c.overwrite, &plan, &problem);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << problem;
        if (ok) {
            EXPECT_EQ(plan.target, c.target_or_message) << c.name;
        } else {
            EXPECT_NE(problem.find(c.target_or_message), std::string::npos) << c.name << ": " << problem;
            // Only for an existing PDF is --overwrite the way out.
            EXPECT_EQ(problem.find("--overwrite") != std::string::npos,
                      c.target_or_message.find("already exists") != std::string::npos)
                << c.name << ": " << problem;
        }
    }
    OutputPlan plan;
    std::string problem;
    // The plan made through the link must describe the file behind it: 0640 is the mode set on
    // doc.pdf, not that of the symlink.
    ASSERT_TRUE(PlanOutput(link, true, &plan, &problem));
    EXPECT_TRUE(plan.replaces);
    EXPECT_EQ(plan.mode, 0640u);
    EXPECT_EQ(plan.owner, static_cast<int64_t>(::getuid()));
}

TEST(ToolOutputPlan, PublishedFileKeepsTheModeAndNothingElseIsLeft) {
    const std::string dir = pellucid_test::ScratchDir();
    const std::string pdf = ScratchPath("doc.pdf");
    WriteFile(pdf, "%PDF-1.4 old\n");
    ::chmod(pdf.c_str(), 0600);
    OutputPlan plan;
    std::string problem;
    ASSERT_TRUE(PlanOutput(pdf, true, &plan, &problem)) << problem;
    {
        // The order is NextName, then creating the file under that name, then Created, then
        // Publish. The test creates the file itself, in place of the code that writes the
        // document.
        PendingOutput pending(plan);
        const std::string temp = pending.NextName();
        // The temporary file lies in the target's own folder, and so on the same file system,
        // which a rename from one to the other requires.
        EXPECT_EQ(pellucid_tool::FolderOf(temp), dir);
        // The temporary name has a fixed length of its own, so a target whose name already fills
        // the 255 bytes leaves room for it.
        EXPECT_EQ(LastPartOf(temp).size(), 16u) << temp;
        WriteFile(temp, "%PDF-1.4 new\n");
        ::chmod(temp.c_str(), 0644);
        ASSERT_TRUE(pending.Created(&problem)) << problem;
        ASSERT_TRUE(pending.Publish(&problem)) << problem;
    }
    EXPECT_EQ(ReadFile(pdf), "%PDF-1.4 new\n");
    struct stat st;
    ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
    // The temporary file was given 0644, so 0600 can only come from the mode of the file it
    // replaced. The mask drops the file type bits from st_mode.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The iterator leaves out "." and "..", so 1 means that doc.pdf is alone. The count relies on
    // the scratch folder holding nothing from other tests.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

    // Not published: the temporary file goes with the pending output.
    {
        PendingOutput pending(plan);
        // Created is not called here, so the clean-up has to work from the name that NextName
        // handed out.
        WriteFile(pending.NextName(), "%PDF-1.4 half");
    }
    EXPECT_EQ(ReadFile(pdf), "%PDF-1.4 new\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// The library's locator hands the probe the pixel size and resolutions.
TEST(ToolTiffProbe, SizeAndResolutionComeFromTheLocatorsFacts) {
    using namespace pellucid_test;
    TiffLayout t = AcceptedFaxLayout();
    SetEntry(&t, {256, kTiffShort, 1, 1728});
    SetEntry(&t, {257, kTiffLong, 1, 2200});
    // The two resolutions go right behind the built file, so its size is their offset. This holds
    // only as long as replacing entries 282 and 283 leaves that size unchanged; otherwise both
    // entries would point to the wrong bytes.
    const uint32_t rationals = static_cast<uint32_t>(BuildTiff(t).size());
    SetEntry(&t, {282, kTiffRational, 1, rationals});
    // A rational is two 32-bit numbers, the numerator first, so the second one starts 8 bytes
    // after the first.
    SetEntry(&t, {283, kTiffRational, 1, rationals + 8});
    std::string bytes = BuildTiff(t);
    PutLittle32(&bytes, 408);  // 204 dpi as 408/2
    PutLittle32(&bytes, 2);
    PutLittle32(&bytes, 196);
    PutLittle32(&bytes, 1);
    MemorySource source(bytes);
    ProbedImage image;
    std::string problem;
    ASSERT_TRUE(ProbeTiff(source, &image, &problem)) << problem;
    EXPECT_EQ(image.info.kind, PELLUCID_IMAGE_FAX);
    EXPECT_EQ(image.info.width, 1728);
    EXPECT_EQ(image.info.height, 2200);
    EXPECT_EQ(image.info.x_resolution, 204);
    EXPECT_EQ(image.info.y_resolution, 196);
    EXPECT_TRUE(image.has_resolution);
    EXPECT_EQ(image.data_bytes, 8u);

    // A resolution with no denominator counts as none stated.
    bytes.replace(rationals + 4, 4, std::string(4, '\0'));
    // The four bytes cleared are the denominator of the x resolution, which now reads 408/0 while
    // y is still 196/1. One bad value is enough to make the resolution unstated, yet the image is
    // still accepted.
    MemorySource no_denominator(bytes);
    ProbedImage unstated;
    ASSERT_TRUE(ProbeTiff(no_denominator, &unstated, &problem)) << problem;
    EXPECT_FALSE(unstated.has_resolution);
}

TEST(ToolTiffProbe, RefusalsAreExplainedInPlainWords) {
    using namespace pellucid_test;
    struct Case {
        const char* name;
        // Put into a layout that is otherwise accepted, so each refusal comes from this one entry.
        TiffEntry entry;
        std::string message;
    };
    // The strips row is refused for its count of 3; three LONG values do not fit in an entry's
    // four bytes, so its 8 is an offset. The page row does fit: two SHORT values packed as
    // 0x00050002, which in little-endian order are 2 and then 5.
    const Case cases[] = {
        {"Group 4", {259, kTiffShort, 1, 4}, "is compressed with CCITT Group 4 (Compression 4)"},
        {"strips", {273, kTiffLong, 3, 8}, "holds its image in 3 strips"},
        {"2-D coding", {292, kTiffLong, 1, 1}, "uses two-dimensional Group 3 coding (T4Options 1)"},
        {"black is zero", {262, kTiffShort, 1, 1}, "stores black as zero"},
        {"per centimetre", {296, kTiffShort, 1, 3}, "states its resolution per centimetre"},
        {"page of several", {297, kTiffShort, 2, 2u | 5u << 16}, "says it is page 2 of 5"},
        {"8 bits", {258, kTiffShort, 1, 8}, "has 8 bits per sample"},
    };
    for (const Case& c : cases) {
        TiffLayout t = AcceptedFaxLayout();
        SetEntry(&t, c.entry);
        MemorySource source(BuildTiff(t));
        ProbedImage image;
        std::string problem;
        EXPECT_FALSE(ProbeTiff(source, &image, &problem)) << c.name;
        EXPECT_EQ(problem.rfind(c.message, 0), 0u) << c.name << ": " << problem;
    }
    // With two tags gone, both must be named in one message, in the order of their tag numbers,
    // rather than only the first one found.
    TiffLayout missing = AcceptedFaxLayout();
    RemoveEntry(&missing, 278);
    RemoveEntry(&missing, 282);
    MemorySource source(BuildTiff(missing));
    ProbedImage image;
    std::string problem;
    EXPECT_FALSE(ProbeTiff(source, &image, &problem));
    EXPECT_EQ(problem, "lacks tags a fax TIFF must have: RowsPerStrip, XResolution");
}

TEST(ToolMessages, EveryResultCodeHasItsOwnWords) {
    // The list is kept by hand: a new result code is tested only once it is added here.
    const int32_t codes[] = {
        PELLUCID_E_NULL_PATH,        PELLUCID_E_NOT_OPEN,          PELLUCID_E_OPEN_FILE,
        PELLUCID_E_BUSY,             PELLUCID_E_NULL_OUT,          PELLUCID_E_TOO_SHORT,
        PELLUCID_E_NOT_PDF,          PELLUCID_E_NO_EOF,            PELLUCID_E_NO_STARTXREF,
        PELLUCID_E_NO_TRAILER,       PELLUCID_E_NO_SIZE,           PELLUCID_E_INFO_NOT_IN_XREF,
        PELLUCID_E_PAGES_NOT_IN_XREF, PELLUCID_E_INFO_TEXTS,       PELLUCID_E_KIDS,
        PELLUCID_E_NO_MEMORY,        PELLUCID_E_READ,              PELLUCID_E_NOTHING_APPENDED,
        PELLUCID_E_WRITE_PAGES,      PELLUCID_E_WRITE_INFO,        PELLUCID_E_WRITE_XREF,
        PELLUCID_E_WRITE_TRAILER,    PELLUCID_E_WRITE_IMAGE,       PELLUCID_E_WRITE_CONTENT,
        PELLUCID_E_WRITE_PAGE,       PELLUCID_E_BAD_PAGE,          PELLUCID_E_COUNT_MISMATCH,
        PELLUCID_E_NO_INFO_KEY,      PELLUCID_E_NO_ROOT,           PELLUCID_E_NO_PAGES_KEY,
        PELLUCID_E_CATALOG_NOT_FOUND, PELLUCID_E_ENCRYPTED,
    };
    std::vector<std::string> seen;
    for (int32_t code : codes) {
        const std::string words = DescribeResult(code);
        // "result code" belongs to the fallback wording checked below with 9999, so finding it
        // here means the code has no text of its own.
        EXPECT_EQ(words.find("result code"), std::string::npos) << code << ": " << words;
        // Comparing with all the earlier texts checks every pair once and catches two codes that
        // share a wording.
        for (const std::string& other : seen) EXPECT_NE(words, other) << code;
        seen.push_back(words);
    }
    EXPECT_EQ(DescribeResult(9999), "failed with result code 9999");
    EXPECT_EQ(DescribeResult(PELLUCID_E_ENCRYPTED), "is encrypted; pages cannot be appended to an encrypted PDF");
    EXPECT_EQ(DescribeResult(PELLUCID_E_NOT_PDF), "is not a PDF file (it does not begin with %PDF-1.)");
}

TEST(ToolPages, SizeLimitsAndTheProgressLine) {
    // 200 inches is the most: 2000 pixels at 10 dpi is exactly that.
    EXPECT_FALSE(PageTooLarge(ImageInfo{PELLUCID_IMAGE_JPEG, 2000, 100, 10, 10}));
    // 2001 pixels at 10 dpi are 200.1 inches, just over. The next row is 1 inch wide but 240
    // inches high at 1 dpi, so each side is measured with its own resolution and one side too long
    // is enough.
    EXPECT_TRUE(PageTooLarge(ImageInfo{PELLUCID_IMAGE_JPEG, 2001, 100, 10, 10}));
    EXPECT_TRUE(PageTooLarge(ImageInfo{PELLUCID_IMAGE_JPEG, 100, 240, 100, 1}));
    EXPECT_FALSE(PageTooLarge(ImageInfo{PELLUCID_IMAGE_FAX, 1728, 2200, 204, 196}));

    ProbedPages pages;
    pages.pages.assign(3, ImageInfo{});
    pages.data_bytes = 1000;
    // The estimate adds the bytes already in the file, the image data, 2064 for each page and
    // 65536 once: 500 + 1000 + 6192 + 65536 = 73228.
    EXPECT_EQ(EstimatedDocumentBytes(500, pages), 500u + 1000u + 3u * 2064u + 65536u);
    // Chosen so that the estimate for three pages lands exactly on the limit with no old bytes; a
    // single old byte then takes it over.
    pages.data_bytes = kMostDocumentBytes - 65536 - 3 * 2064;
    EXPECT_LE(EstimatedDocumentBytes(0, pages), kMostDocumentBytes);
    EXPECT_GT(EstimatedDocumentBytes(1, pages), kMostDocumentBytes);

    EXPECT_EQ(Progress::Line("writing out.pdf", 3, 20), "pellucid: writing out.pdf: page 3 of 20");
}

TEST(ToolNumbers, WholeNumbersAndDates) {
    int32_t v = 0;
    EXPECT_TRUE(ParseWholeNumber("65535", 1, 65535, &v));
    EXPECT_EQ(v, 65535);
    EXPECT_TRUE(ParseWholeNumber("-1", -1, 5, &v));
    EXPECT_EQ(v, -1);
    // "0" and "65536" are well formed and fail only on the range of 1 to 65535. The last has more
    // digits than an int32_t can hold, and must be refused rather than cut down. Spaces and a plus
    // sign are not skipped.
    for (const char* bad : {"", "-", "65536", "0", "1.5", " 5", "5 ", "+5", "99999999999"})
        EXPECT_FALSE(ParseWholeNumber(bad, 1, 65535, &v)) << bad;
    DocumentDate d{};
    ASSERT_TRUE(ParseDate("2023-04-05T06:07:08-02:30", &d));
    EXPECT_EQ(d.second, 8);
    // The minus sign covers the minutes as well as the hours: -02:30 is -9000 seconds, not -7200 +
    // 1800.
    EXPECT_EQ(d.utc_offset_seconds, -(2 * 3600 + 30 * 60));
    for (const char* bad : {"2023-4-05", "2023-04-05T6:07", "2023-04-05Z1", "2023-13-01", "2023-04-05T06:07+24:00"})
        EXPECT_FALSE(ParseDate(bad, &d)) << bad;
    // Of the right form, but no date: the problem names why.
    struct NoDate {
        const char* text;
        const char* problem;
    };
    // 1900 can be divided by 100 but not by 400, so it is no leap year, while 2000, accepted
    // below, is one. The April row shows that the day is checked even when a time follows.
    for (const NoDate c : {NoDate{"2026-02-30", "is not a calendar date (2026-02 has 28 days)"},
                           NoDate{"2025-02-29", "is not a calendar date (2025-02 has 28 days)"},
                           NoDate{"1900-02-29", "is not a calendar date (1900-02 has 28 days)"},
                           NoDate{"2026-04-31T10:00Z", "is not a calendar date (2026-04 has 30 days)"},
                           NoDate{"2016-12-31T23:59:60Z", "has a leap second, which a PDF date cannot say"}}) {
        std::string problem;
        EXPECT_FALSE(ParseDate(c.text, &d, &problem)) << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
    }
    for (const char* good : {"2024-02-29", "2000-02-29", "2026-01-31T23:59:59Z"}) {
        std::string problem;
        EXPECT_TRUE(ParseDate(good, &d, &problem)) << good << ": " << problem;
    }
}

}  // namespace

namespace {

// The probe's file reads against the same bytes in memory: inside the head,
// across its end, beyond it, at and past the end of the file, and for files
// shorter than, as long as and longer than the head.
TEST(ToolHeadByteSource, AnswersAsTheBytesInMemoryDo) {
    constexpr uint32_t kHead = HeadByteSource::kHeadBytes;
    // The sizes cover an empty file and lengths one below, at and one above the head. The largest
    // has room for the read that starts at 2 * kHead and ends at 3 * kHead + 9.
    for (const uint32_t size : {0u, 3u, 1500u, kHead - 1, kHead, kHead + 1, 3 * kHead + 17}) {
        std::string bytes(size, '\0');
        // i * 131 alone repeats every 256 bytes; adding i / 251 makes bytes that are 256 apart
        // differ. Byte 0 is 0 and byte 256 is 1, so a read from an offset wrong by 256 does not
        // pass.
        for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131u + i / 251u) & 0xFF);
        const std::string path = ScratchPath("head-source-" + std::to_string(size));
        WriteFile(path, bytes);
        InputFile file;
        std::string problem;
        // Check comes before Open and already sets the size.
        ASSERT_TRUE(file.Check(path, &problem)) << problem;
        ASSERT_EQ(file.size(), size);
        ASSERT_TRUE(file.Open(&problem)) << problem;
        HeadByteSource head(file);
        pellucid_test::MemorySource memory(bytes);
        // The offsets are unsigned, so for the empty file size - 1 is 0xFFFFFFFF, a read far past
        // the end. In the last row 0xFFFFFFF0 + 16 is exactly 2^32: an end worked out in 32 bits
        // would wrap to 0 and look as if it lay inside the file.
        const struct {
            uint32_t offset, length;
        } reads[] = {{0, 4},           {0, 0},        {size / 2, 8},         {kHead - 4, 4}, {kHead - 4, 8},
                     {kHead, 12},      {kHead + 5, 3}, {2 * kHead, kHead + 9}, {size, 0},      {size, 1},
                     {size - 1, 1},    {size - 1, 2}, {0, size},             {0, size + 1}, {0xFFFFFFF0u, 16}};
        for (const auto& r : reads) {
            // The two buffers start with different letters, so a read that reports success without
            // filling its buffer shows up in the comparison.
            std::string want(r.length, 'w'), got(r.length, 'g');
            // The source in memory sets the expected answer, refusals included; the table holds no
            // results of its own.
            const bool in_memory = memory.ReadAt(r.offset, want.data(), r.length);
            const bool from_file = head.ReadAt(r.offset, got.data(), r.length);
            EXPECT_EQ(from_file, in_memory) << size << " bytes, read " << r.length << " at " << r.offset;
            if (in_memory && from_file) {
                EXPECT_EQ(got, want) << size << " bytes, read " << r.length << " at " << r.offset;
            }
        }
        // Asking for bytes past the end gets a refusal but does not count as a failed read, so the
        // flag must still be clear after all of them.
        EXPECT_FALSE(head.failed());
        std::filesystem::remove(path);
    }
}

TEST(ToolHeadByteSource, AMissingOrUnreadableInputIsWordedAsBefore) {
    InputFile missing;
    std::string problem;
    EXPECT_FALSE(missing.Check(ScratchPath("no-such-image.tif"), &problem));
    EXPECT_EQ(problem, "does not exist");
    const std::string dir = ScratchPath("an-image-folder");
    std::filesystem::create_directories(dir);
    InputFile folder;
    EXPECT_FALSE(folder.Check(dir, &problem));
    // The ending names an image file, where AppendGuard says "not a PDF file" for the same
    // mistake, so each message fits the argument it is about.
    EXPECT_EQ(problem, "is a directory, not an image file");
    std::filesystem::remove(dir);
}

}  // namespace
