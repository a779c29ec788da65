// SPDX-License-Identifier: Apache-2.0
// The command-line tool's create command, run as a user would.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/reader_checks.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

struct ToolRun {
    int status;
    std::string output;
};

// The arguments are joined to the command as one string, so callers pass each path through Quote.
ToolRun Tool(const std::string& arguments) {
    ToolRun r;
    r.status = Run(ProgramCommand(PELLUCID_TOOL) + " " + arguments, &r.output);
    return r;
}

// No temporary file of the tool is left: neither the older NAME.partial-PID-N
// nor the short .pellucid-XXXXXX.
bool NoPartialFilesIn(const std::string& dir) {
    // Looks at the directory's own entries only, not into subdirectories, and throws if the
    // directory does not exist. The older form has the output's name in front, so ".partial-" may
    // stand anywhere, as in out.pdf.partial-12-0; the short form must start the name, which is
    // what rfind with position 0 tests.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".partial-") != std::string::npos || name.rfind(".pellucid-", 0) == 0) return false;
    }
    return true;
}

}  // namespace

// Page sizes come out in whole hundredths of an inch, 0.72 points each. At 150 dpi, 320 pixels are
// 213.33 hundredths, kept as 213, and 213 x 0.72 is 153.36 points rather than 153.6. The other
// three sides divide evenly: 240 pixels at 150 dpi are 160 hundredths, or 115.2 points.
TEST(ToolCreate, SizesPagesFromTheFilesOwnResolution) {
    const std::string pdf = ScratchPath("out.pdf");
    const ToolRun ok = Tool("create " + Quote(pdf) + " " + Quote(Fixture("rgb.jpg")) + " " + Quote(Fixture("gray.jpg")));
    ASSERT_EQ(ok.status, 0) << ok.output;
    // A successful run prints nothing.
    EXPECT_EQ(ok.output, "");
    ExpectQpdfCheckPasses(pdf);
    ExpectPdfInfoFields(pdf, "-f 1 -l 2",
                        {{"Pages", "2"},
                         {"Page    1 size", "172.8 x 230.4 pts"},     // 240 x 320 pixels at 100 dpi
                         {"Page    2 size", "115.2 x 153.36 pts"}});  // 240 x 320 pixels at 150 dpi
}

TEST(ToolCreate, DpiOverridesAndFixedDateGivesTheSameBytes) {
    const std::string a = ScratchPath("a.pdf"), b = ScratchPath("b.pdf");
    const std::string options = "create --dpi 72 --date 2023-04-05T06:07:08+02:00 ";
    const std::string image = " " + Quote(Fixture("no-density.jpg"));
    ASSERT_EQ(Tool(options + Quote(a) + image).status, 0);
    ASSERT_EQ(Tool(options + Quote(b) + image).status, 0);
    // The two runs differ only in the output's name, so equal bytes also show that the name does
    // not get into the file.
    EXPECT_EQ(ReadFile(a), ReadFile(b));
    // The time is written as given, with its offset behind it, and not converted to UTC.
    EXPECT_NE(ReadFile(a).find("/CreationDate (D:20230405060708+02'00')"), std::string::npos);
    // Hundredths of an inch again: 240 pixels at 72 dpi are 333.33, kept as 333, which makes
    // 239.76 points; 320 pixels are 444.44, kept as 444, which makes 319.68.
    ExpectPdfInfoFields(a, "", {{"Page size", "239.76 x 319.68 pts"}});
}

TEST(ToolCreate, FailuresNameTheFileAndTheProblemAndWriteNothing) {
    const std::string dir = ScratchDir();
    const std::string text = ScratchPath("notes.txt");
    WriteFile(text, "plain text, not an image");
    std::string zero_density = ReadFile(Fixture("rgb.jpg"));
    // JFIF APP0: units at byte 13, densities at 14-17; units 1 with 0 dpi.
    zero_density[13] = 1;
    // Four bytes replace four, so everything behind the densities keeps its offset and only the
    // resolution is wrong.
    zero_density.replace(14, 4, std::string(4, '\0'));
    const std::string zero = ScratchPath("zero-dpi.jpg");
    WriteFile(zero, zero_density);
    struct Case {
        std::string name, image, message;
    };
    const Case cases[] = {
        {"missing", ScratchPath("missing.jpg"), "missing.jpg does not exist"},
        {"folder", dir, "is a directory"},
        {"not an image", text, "notes.txt is neither a JPEG nor a TIFF file"},
        {"zero resolution", zero, "zero-dpi.jpg states a resolution of 0 pixels per inch"},
    };
    const std::string pdf = ScratchPath("never.pdf");
    for (const Case& c : cases) {
        // A good image comes first, so the tool meets the bad one with a usable page already
        // named, and must still leave no output.
        const ToolRun r = Tool("create " + Quote(pdf) + " " + Quote(Fixture("rgb.jpg")) + " " + Quote(c.image));
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.output.find("pellucid: "), std::string::npos) << c.name;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
        // All cases share this output name, so a file left by one would also disturb the next.
        EXPECT_FALSE(Exists(pdf)) << c.name;
    }
    EXPECT_TRUE(NoPartialFilesIn(dir));
}

// Three runs on one output: refused without the option, failed with it, then successful with it.
// The old content is compared byte for byte after each of the first two.
TEST(ToolCreate, ExistingOutputIsKeptUnlessOverwriteIsGiven) {
    const std::string pdf = ScratchPath("exists.pdf");
    WriteFile(pdf, "%PDF-1.4 precious");
    const ToolRun r = Tool("create " + Quote(pdf) + " " + Quote(Fixture("rgb.jpg")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("exists.pdf already exists (use --overwrite to replace it)"), std::string::npos)
        << r.output;
    EXPECT_EQ(ReadFile(pdf), "%PDF-1.4 precious");

    // A failing create with --overwrite still leaves the old file alone.
    EXPECT_EQ(Tool("create --overwrite " + Quote(pdf) + " " + Quote(ScratchPath("missing.jpg"))).status, 1);
    EXPECT_EQ(ReadFile(pdf), "%PDF-1.4 precious");

    ASSERT_EQ(Tool("create --overwrite " + Quote(pdf) + " " + Quote(Fixture("rgb.jpg"))).status, 0);
    EXPECT_EQ(ReadFile(pdf).substr(0, 8), "%PDF-1.4");
    EXPECT_TRUE(NoPartialFilesIn(ScratchDir()));
}

// Status 2 marks a command line the tool cannot accept, 0 a request for help, and 1, in the tests
// above, a run that failed over its files. A script can tell these apart, so a new option error
// belongs under 2.
TEST(ToolCreate, UsageErrorsAndHelp) {
    struct Case {
        std::string arguments, message;
        int status;
    };
    // Month 13 and a dpi of 0 are well formed but out of range, and are refused like a missing
    // value.
    const Case cases[] = {
        {"create --help", "usage: pellucid create", 0},
        {"--help", "commands:", 0},
        {"create", "needs an output file and at least one image", 2},
        {"create out.pdf", "needs an output file and at least one image", 2},
        {"create --dpi 0 out.pdf x.jpg", "--dpi needs a whole number", 2},
        {"create --dpi", "--dpi needs a value", 2},
        {"create --date 2024-13-01 out.pdf x.jpg", "--date needs", 2},
        {"create --frobnicate out.pdf x.jpg", "unknown option '--frobnicate'", 2},
        {"frobnicate", "unknown command 'frobnicate'", 2},
    };
    for (const Case& c : cases) {
        const ToolRun r = Tool(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        // Only a fragment is looked for, so the text around it may change; a mismatch prints the
        // whole output.
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << ": " << r.output;
    }
}
