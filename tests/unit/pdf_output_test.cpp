// SPDX-License-Identifier: Apache-2.0
// The output's buffer and the offset it keeps: the offset of the next byte
// is always where that byte lands in the file, whatever was gathered, and
// after a failed write it is learnt afresh from the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/owned_file.h"
#include "writer/pdf_output.h"

using namespace pellucid;

namespace {

// Each call deletes and recreates the folder named after the running test, so a second call within
// one test would remove the file made by the first.
std::string Scratch(const char* name) {
    namespace fs = std::filesystem;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::temp_directory_path() / "pellucid-pdf-output" / (info ? info->name() : "global");
    fs::remove_all(dir);
    fs::create_directories(dir);
    return (dir / name).string();
}

// Binary mode keeps CR LF as two bytes, so the text compares byte for byte with what was written.
// The tests call it after the block holding the handle and the output has ended.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A failed Offset is recorded but does not stop the test, and the caller then gets 0. It suits
// only places where the offset must be known.
uint32_t OffsetOf(const PdfOutput& out) {
    uint32_t at = 0;
    EXPECT_TRUE(out.Offset(&at));
    return at;
}

}  // namespace

TEST(PdfOutput, OffsetsFollowTheGatheredBytesAcrossFullBuffers) {
    const std::string path = Scratch("out.pdf");
    // The temporary stream is closed at the end of this statement, before the platform layer opens
    // the same path.
    std::ofstream(path, std::ios::binary) << "old\r\n";
    std::string expected = "old\r\n";
    {
        platform::OwnedFile file(platform::OpenForReadWrite(path.c_str()));
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(platform::Seek(file.get(), 5));
        auto out = std::make_unique<PdfOutput>();
        ASSERT_TRUE(out->Begin(file.get()));
        EXPECT_EQ(OffsetOf(*out), 5u) << "writing begins at the end";

        ASSERT_TRUE(WriteFormatted(*out, "%u 0 obj\r\n", 7u));
        expected += "7 0 obj\r\n";
        EXPECT_EQ(OffsetOf(*out), expected.size());
        // More than a buffer in one piece, then pieces filled in place.
        const std::string big(kOutputBuffer + 1000, 'x');
        ASSERT_TRUE(WriteText(*out, big));
        expected += big;
        EXPECT_EQ(OffsetOf(*out), expected.size());
        // Room takes the wanted size in and gives back how much may be filled, so the loop trusts
        // the returned count, which may be smaller but not 0.
        for (int round = 0; round < 3; ++round) {
            size_t room = kOutputBuffer;
            unsigned char* space = out->Room(&room);
            ASSERT_NE(space, nullptr);
            ASSERT_GE(room, 1u);
            for (size_t i = 0; i < room; ++i) space[i] = static_cast<unsigned char>('a' + round);
            // The bytes were put straight into the output's own space; after Commit the offset
            // must have grown by exactly this count.
            out->Commit(room);
            expected.append(room, static_cast<char>('a' + round));
            EXPECT_EQ(OffsetOf(*out), expected.size());
        }
        // Gathered bytes are not in the file yet, so the size can match the offset only after this
        // flush.
        ASSERT_TRUE(out->Flush());
        uint32_t size = 0;
        ASSERT_TRUE(platform::FileSize(file.get(), &size));
        EXPECT_EQ(size, OffsetOf(*out));
        EXPECT_TRUE(out->Flush()) << "nothing left is nothing to write";
    }
    EXPECT_EQ(Contents(path), expected);
}

TEST(PdfOutput, AFailedWriteLearnsTheOffsetFromTheFile) {
    const std::string path = Scratch("read-only-handle.pdf");
    std::ofstream(path, std::ios::binary) << "0123456789";
    {
        platform::OwnedFile file(platform::OpenForRead(path.c_str()));
        ASSERT_TRUE(file.IsOpen());
        auto out = std::make_unique<PdfOutput>();
        ASSERT_TRUE(out->Begin(file.get()));
        // Gathering succeeds even on a read-only handle, because the bytes have not reached the
        // file.
        ASSERT_TRUE(WriteText(*out, "gathered, never written"));
        // The file holds 10 bytes and the text has 23, giving 33. No Seek came before Begin, so
        // counting starts at the file's end and not at the handle's position.
        EXPECT_EQ(OffsetOf(*out), 33u);
        EXPECT_FALSE(out->Flush()) << "the handle is not open for writing";
        // The 23 gathered bytes no longer count: the offset is back to the 10 bytes the file
        // really has.
        EXPECT_EQ(OffsetOf(*out), 10u);
        EXPECT_FALSE(Flushed(*out, false)) << "a failed piece fails even when nothing is left to write";
    }
    EXPECT_EQ(Contents(path), "0123456789");
}

TEST(PdfOutput, APatchLandsOnItsBytesInTheBufferOrInTheFileAndWritingGoesOnAtTheEnd) {
    const std::string path = Scratch("patched.pdf");
    std::ofstream(path, std::ios::binary) << "old";
    std::string expected = "old";
    {
        platform::OwnedFile file(platform::OpenForReadWrite(path.c_str()));
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(platform::Seek(file.get(), 3));
        auto out = std::make_unique<PdfOutput>();
        ASSERT_TRUE(out->Begin(file.get()));
        // A field still in the buffer.
        ASSERT_TRUE(WriteText(*out, "[....]"));
        // The old text fills 0 to 2 and the bracket stands at 3, so 4 is the first dot and two of
        // the four dots are replaced.
        ASSERT_TRUE(out->Patch(4, "ab", 2));
        expected += "[ab..]";
        // A field already in the file: more than a buffer follows it.
        const uint32_t field = OffsetOf(*out) + 1;
        ASSERT_TRUE(WriteText(*out, "<....>"));
        const std::string big(kOutputBuffer + 10, 'y');
        ASSERT_TRUE(WriteText(*out, big));
        ASSERT_TRUE(out->Patch(field, "wxyz", 4));
        expected += "<wxyz>" + big;
        // The patch above had to go back into the file; this text shows that writing then resumes
        // at the end and not behind the patched field.
        ASSERT_TRUE(WriteText(*out, "end"));
        expected += "end";
        EXPECT_EQ(OffsetOf(*out), expected.size());
        ASSERT_TRUE(out->Flush());
        // Past what was written, and across its end: refused.
        EXPECT_FALSE(out->Patch(expected.size() - 1, "zz", 2));
        EXPECT_FALSE(out->Patch(expected.size() + 1, "z", 1));
        // A refused patch changes nothing and the output stays usable, unlike a patch that fails
        // while writing to the file.
        EXPECT_EQ(OffsetOf(*out), expected.size());
    }
    EXPECT_EQ(Contents(path), expected);
}

TEST(PdfOutput, APatchThatFailsInTheFileStopsEveryLaterWrite) {
    const std::string path = Scratch("read-only-patch.pdf");
    std::ofstream(path, std::ios::binary) << "0123456789";
    {
        platform::OwnedFile file(platform::OpenForRead(path.c_str()));
        ASSERT_TRUE(file.IsOpen());
        auto out = std::make_unique<PdfOutput>();
        ASSERT_TRUE(out->Begin(file.get()));
        // Nothing is gathered, so bytes 2 and 3 lie in the file and the patch has to write through
        // the handle.
        EXPECT_FALSE(out->Patch(2, "ab", 2)) << "the handle is not open for writing";
        uint32_t at = 0;
        EXPECT_FALSE(out->Offset(&at));
        // Gathering still reports success after the failure; the error shows in Offset and again
        // in Flush, so a caller cannot rely on WriteText alone.
        ASSERT_TRUE(WriteText(*out, "never"));
        EXPECT_FALSE(out->Flush());
    }
    EXPECT_EQ(Contents(path), "0123456789");
}
