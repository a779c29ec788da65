// SPDX-License-Identifier: Apache-2.0
// pellucid.exe under Wine: publishing the finished document with MoveFileEx
// keeps an existing file unless --overwrite replaces it, and a failure
// leaves no partial file behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/test_files.h"

using namespace pellucid_test;

namespace {

// The tests here judge the tool by what a user sees: its exit status comes back as the return
// value and its printed text in output. The tool's own path is quoted here, but arguments is
// passed on as it stands, so callers have to quote each path they put into it.
int RunTool(const std::string& arguments, std::string* output) {
    return pellucid_test::Run(Quote(NativePath(PELLUCID_TOOL)) + " " + arguments, output);
}

// The tool's temporary files: the older NAME.partial-PID-N and the short
// .pellucid-XXXXXX.
size_t PartialFilesIn(const std::string& folder) {
    size_t n = 0;
    // Only the folder itself is listed, not its subfolders, so this finds temporary files that lie
    // beside the finished document.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The older mark is searched for anywhere because the document's name stands before it, as
        // in out.pdf.partial-12-1. The newer one has to begin the name: rfind with position 0
        // tries that place alone.
        if (name.find(".partial-") != std::string::npos || name.rfind(".pellucid-", 0) == 0) ++n;
    }
    return n;
}

}  // namespace

TEST(ToolUnderWine, KeepsAnExistingFileUnlessToldToReplaceIt) {
    const std::string pdf = ScratchPath("out.pdf");
    // The text begins with a PDF header on purpose. The tool does not replace a file that is not a
    // PDF, so without the header the last run of this test, with --overwrite, would be refused
    // too.
    WriteFile(pdf, "%PDF-1.4 precious");
    const std::string args = Quote(pdf) + " " + Quote(Fixture("rgb.jpg"));
    std::string output;
    EXPECT_EQ(RunTool("create " + args, &output), 1) << output;
    EXPECT_NE(output.find("already exists (use --overwrite to replace it)"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(pdf), "%PDF-1.4 precious");

    // A file that is not a PDF is never replaced, and --overwrite is not
    // offered for it; nor is a read-only one.
    const std::string scan = ScratchPath("scan.jpg");
    WriteFile(scan, ReadFile(Fixture("rgb.jpg")));
    EXPECT_EQ(RunTool("create --overwrite " + Quote(scan) + " " + Quote(Fixture("gray.jpg")), &output), 1);
    EXPECT_NE(output.find("exists and is not a PDF file"), std::string::npos) << output;
    // The first run's message did name --overwrite, so this check relies on each run replacing the
    // text in output instead of adding to it.
    EXPECT_EQ(output.find("--overwrite"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(scan), ReadFile(Fixture("rgb.jpg")));
    const std::string read_only = ScratchPath("read-only.pdf");
    WriteFile(read_only, "%PDF-1.4 kept");
    MakeReadOnly(read_only);
    EXPECT_EQ(RunTool("create --overwrite " + Quote(read_only) + " " + Quote(Fixture("gray.jpg")), &output), 1);
    EXPECT_NE(output.find("is read-only"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(read_only), "%PDF-1.4 kept");

    // These are the arguments of the first, refused run, so the option alone turns status 1 into
    // 0.
    EXPECT_EQ(RunTool("create --overwrite " + args, &output), 0) << output;
    EXPECT_EQ(ReadFile(pdf).substr(0, 8), "%PDF-1.4");
    EXPECT_EQ(PartialFilesIn(ScratchDir()), 0u);
}

TEST(ToolUnderWine, ABadImageLeavesNothingBehind) {
    const std::string pdf = ScratchPath("bad.pdf");
    const std::string not_an_image = ScratchPath("notes.jpg");
    WriteFile(not_an_image, "not a JPEG at all");
    std::string output;
    // The good image stands first, so the job fails on its second input and not at the start. The
    // list of images is otherwise valid, and the message has to name the one that was refused.
    EXPECT_NE(RunTool("create " + Quote(pdf) + " " + Quote(Fixture("rgb.jpg")) + " " + Quote(not_an_image), &output),
              0);
    EXPECT_NE(output.find("notes.jpg"), std::string::npos) << output;
    EXPECT_FALSE(Exists(pdf));
    EXPECT_EQ(PartialFilesIn(ScratchDir()), 0u);
}

TEST(ToolUnderWine, HelpAndUsageErrors) {
    std::string output;
    EXPECT_EQ(RunTool("create --help", &output), 0);
    EXPECT_NE(output.find("usage: pellucid create"), std::string::npos) << output;
    // Status 2 means a wrong command line, as opposed to 1 for a job that failed. The test creates
    // neither out.pdf nor x.jpg, so the 2 shows that the bad number is what gets reported.
    EXPECT_EQ(RunTool("create --dpi zero out.pdf x.jpg", &output), 2) << output;
}

// The engine modes from pellucid.exe, written by Vornex.dll.
TEST(ToolUnderWine, WritesEveryEngineModeThroughVornexDll) {
    const std::string password_file = ScratchPath("password.txt");
    WriteFile(password_file, "tool-engine-password\n");
    const std::string pages = Quote(Fixture("rgb.jpg")) + " " + Quote(Fixture("gray.jpg"));
    struct ModeCase {
        const char* options;
        const char* file;
        const char* header;
        const char* marker;  // a piece only that mode writes
    };
    // Each header is the PDF version its mode depends on: object streams came with 1.5, and
    // PDF/A-1 is built on 1.4. The markers are searched for as plain bytes, so they must lie
    // outside compressed or encrypted data.
    const ModeCase cases[] = {
        {"--mode compact", "compact.pdf", "%PDF-1.5", "/Type /ObjStm"},
        {"--mode secure --password-file", "secure.pdf", "%PDF-1.7", "/V 5 /R 6"},
        {"--mode pdfa --icc", "pdfa.pdf", "%PDF-1.4", "/S /GTS_PDFA1"},
    };
    for (const ModeCase& c : cases) {
        std::string options = c.options;
        // An entry that ends in an option with a missing value gets it here, because the scratch
        // path is known only at run time. A new mode with another such option needs its own line.
        if (options.ends_with("--password-file")) options += " " + Quote(password_file);
        if (options.ends_with("--icc")) options += " " + Quote(NativePath("/usr/share/color/icc/ghostscript/srgb.icc"));
        const std::string pdf = ScratchPath(c.file);
        std::string output;
        EXPECT_EQ(RunTool("create " + options + " " + Quote(pdf) + " " + pages, &output), 0) << c.options << "\n" << output;
        const std::string bytes = ReadFile(pdf);
        EXPECT_EQ(bytes.substr(0, 8), c.header) << c.options;
        EXPECT_NE(bytes.find(c.marker), std::string::npos) << c.options;
    }
    EXPECT_EQ(PartialFilesIn(ScratchDir()), 0u);
}

// Vornex.dll's workers are std::threads over winpthreads: the compact and
// PDF/A documents of one date are the same bytes on one thread and on
// eight, run after run.
TEST(ToolUnderWine, EngineDocumentsOfOneDateAreTheSameOnAnyNumberOfThreads) {
    const std::string pages = Quote(Fixture("rgb.jpg")) + " " + Quote(Fixture("gray.jpg")) + " " +
                              Quote(Fixture("cross-fax-msb.tif")) + " " + Quote(Fixture("rgb.jpg"));
    const std::string icc = Quote(NativePath("/usr/share/color/icc/ghostscript/srgb.icc"));
    for (const std::string& mode : std::vector<std::string>{"--mode compact", "--mode pdfa --icc " + icc}) {
        std::vector<std::string> runs;
        // One thread gives the reference. Eight threads run twice, so that a difference that
        // depends on timing has a second chance to show.
        for (const char* threads : {"VORNEX_THREADS=1", "VORNEX_THREADS=8", "VORNEX_THREADS=8"}) {
            // The variable is set in this process and reaches the tool through the environment
            // that a child process inherits.
            ASSERT_EQ(_putenv(threads), 0);
            // The number of finished runs names the file: threads-0, threads-1, threads-2. The
            // second mode uses the same names again, which is why the command has --overwrite.
            const std::string pdf = ScratchPath("threads-" + std::to_string(runs.size()) + ".pdf");
            std::string output;
            // The fixed date keeps the clock out of the document; without it two runs could differ
            // by their time stamps alone.
            EXPECT_EQ(RunTool("create --overwrite " + mode + " --date 2024-02-03T04:05:06Z " + Quote(pdf) + " " + pages,
                              &output),
                      0)
                << mode << "\n" << output;
            runs.push_back(ReadFile(pdf));
        }
        _putenv("VORNEX_THREADS=");
        ASSERT_FALSE(runs[0].empty()) << mode;
        // The comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both PDFs,
        // binary data included, when they differ.
        for (size_t i = 1; i < runs.size(); ++i) EXPECT_TRUE(runs[i] == runs[0]) << mode << ": run " << i << " differs";
    }
}
