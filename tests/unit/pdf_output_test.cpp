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

std::string Scratch(const char* name) {
    namespace fs = std::filesystem;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::temp_directory_path() / "pellucid-pdf-output" / (info ? info->name() : "global");
    fs::remove_all(dir);
    fs::create_directories(dir);
    return (dir / name).string();
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

uint32_t OffsetOf(const PdfOutput& out) {
    uint32_t at = 0;
    EXPECT_TRUE(out.Offset(&at));
    return at;
}

}  // namespace

TEST(PdfOutput, OffsetsFollowTheGatheredBytesAcrossFullBuffers) {
    const std::string path = Scratch("out.pdf");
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
        for (int round = 0; round < 3; ++round) {
            size_t room = kOutputBuffer;
            unsigned char* space = out->Room(&room);
            ASSERT_NE(space, nullptr);
            ASSERT_GE(room, 1u);
            for (size_t i = 0; i < room; ++i) space[i] = static_cast<unsigned char>('a' + round);
            out->Commit(room);
            expected.append(room, static_cast<char>('a' + round));
            EXPECT_EQ(OffsetOf(*out), expected.size());
        }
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
        ASSERT_TRUE(WriteText(*out, "gathered, never written"));
        EXPECT_EQ(OffsetOf(*out), 33u);
        EXPECT_FALSE(out->Flush()) << "the handle is not open for writing";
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
        ASSERT_TRUE(out->Patch(4, "ab", 2));
        expected += "[ab..]";
        // A field already in the file: more than a buffer follows it.
        const uint32_t field = OffsetOf(*out) + 1;
        ASSERT_TRUE(WriteText(*out, "<....>"));
        const std::string big(kOutputBuffer + 10, 'y');
        ASSERT_TRUE(WriteText(*out, big));
        ASSERT_TRUE(out->Patch(field, "wxyz", 4));
        expected += "<wxyz>" + big;
        ASSERT_TRUE(WriteText(*out, "end"));
        expected += "end";
        EXPECT_EQ(OffsetOf(*out), expected.size());
        ASSERT_TRUE(out->Flush());
        // Past what was written, and across its end: refused.
        EXPECT_FALSE(out->Patch(expected.size() - 1, "zz", 2));
        EXPECT_FALSE(out->Patch(expected.size() + 1, "z", 1));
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
        EXPECT_FALSE(out->Patch(2, "ab", 2)) << "the handle is not open for writing";
        uint32_t at = 0;
        EXPECT_FALSE(out->Offset(&at));
        ASSERT_TRUE(WriteText(*out, "never"));
        EXPECT_FALSE(out->Flush());
    }
    EXPECT_EQ(Contents(path), "0123456789");
}

namespace {

// What the C library makes of the format, or "(too long)" when it does not
// fit a piece.
template <typename... Args>
std::string Library(const char* format, Args... args) {
    char text[sizeof(pellucid::TextPiece::data)];
    const int n = std::snprintf(text, sizeof text, format, args...);
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) return "(too long)";
    return std::string(text, static_cast<size_t>(n));
}

template <typename... Args>
std::string Ours(const char* format, Args... args) {
    pellucid::TextPiece piece;
    if (!pellucid::FormatPiece(&piece, format, args...)) return "(too long)";
    EXPECT_EQ(piece.data[piece.length], '\0') << format;
    return std::string(piece.view());
}

}  // namespace

// The document's templates are formatted without vsnprintf: every
// conversion they use gives the C library's text, at the limits of its
// type and of the piece; the rest still goes to the C library.
TEST(PdfOutput, PiecesAreFormattedAsTheCLibraryFormatsThem) {
#define SAME(...) EXPECT_EQ(Ours(__VA_ARGS__), Library(__VA_ARGS__)) << #__VA_ARGS__
    for (unsigned u : {0u, 1u, 9u, 10u, 99999u, 4294967295u}) {
        SAME("%u 0 obj\r\n", u);
        SAME("%010u 00000 n\r\n", u);
        SAME("%-10u|", u);
        SAME("%05u %02u %x %02x", u, u, u, u);
    }
    for (int d : {0, 7, -7, 42, -100, 2147483647, -2147483647 - 1}) {
        SAME("%d", d);
        SAME("%02d:%04d", d, d);
        SAME("[%5d] [%-5d] [%05d]", d, d, d);
        SAME("%i%%", d);
    }
    for (long long v : {0ll, -1ll, 9223372036854775807ll, -9223372036854775807ll - 1}) SAME("%lld", v);
    for (size_t z : {size_t{0}, size_t{1024}, ~size_t{0}}) SAME("<</Length %zu>>", z);
    SAME("%ld %lu", -5l, 5ul);
    SAME("%s and %s", "", "/DeviceRGB");
    SAME("[%8s] [%-8s] [%2s]", "ab", "ab", "abcdef");
    SAME("%c%c", 'P', '\x7f');
    SAME("plain text, no conversion");
    // What the templates do not use falls back whole.
    SAME("%.2f %+d %#x %5.3s", 3.14159, 5, 255u, "abcdef");
    SAME("%u %.1f %s", 4u, 2.25, "tail");
    // The limits of a piece: 1,023 characters fit, 1,024 do not.
    const std::string fits(1023, 'x'), over(1024, 'x');
    SAME("%s", fits.c_str());
    SAME("%s", over.c_str());
    const std::string tail_fits(22, 'y'), tail_over(23, 'y');
    SAME("%1000u%s", 1u, tail_fits.c_str());
    SAME("%1000u%s", 1u, tail_over.c_str());
    SAME("%-1000u%23s", 1u, "");
#undef SAME
}
