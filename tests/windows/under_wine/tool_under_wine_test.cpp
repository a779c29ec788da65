// pellucid.exe under Wine: publishing the finished document with MoveFileEx
// keeps an existing file unless --overwrite replaces it, and a failure
// leaves no partial file behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_files.h"

using namespace pellucid_test;

namespace {

int RunTool(const std::string& arguments, std::string* output) {
    return pellucid_test::Run(Quote(NativePath(PELLUCID_TOOL)) + " " + arguments, output);
}

size_t PartialFilesIn(const std::string& folder) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".partial-") != std::string::npos) ++n;
    return n;
}

}  // namespace

TEST(ToolUnderWine, KeepsAnExistingFileUnlessToldToReplaceIt) {
    const std::string pdf = ScratchPath("out.pdf");
    WriteFile(pdf, "precious");
    const std::string args = Quote(pdf) + " " + Quote(Fixture("rgb.jpg"));
    std::string output;
    EXPECT_EQ(RunTool("create " + args, &output), 1) << output;
    EXPECT_NE(output.find("already exists"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(pdf), "precious");

    EXPECT_EQ(RunTool("create --overwrite " + args, &output), 0) << output;
    EXPECT_EQ(ReadFile(pdf).substr(0, 8), "%PDF-1.4");
    EXPECT_EQ(PartialFilesIn(ScratchDir()), 0u);
}

TEST(ToolUnderWine, ABadImageLeavesNothingBehind) {
    const std::string pdf = ScratchPath("bad.pdf");
    const std::string not_an_image = ScratchPath("notes.jpg");
    WriteFile(not_an_image, "not a JPEG at all");
    std::string output;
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
    EXPECT_EQ(RunTool("create --dpi zero out.pdf x.jpg", &output), 2) << output;
}
