// SPDX-License-Identifier: Apache-2.0
// The cross-reference serialiser the library and the engine share: each
// layout's exact text, the digest hook, and the stream form's rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/hex_text.h"
#include "shared/xref_serialiser.h"

namespace {

using namespace pellucid::shared;

// Runs the shared writers into in-memory sinks and compares the whole result with literals, so
// that one changed space or line ending fails a test. XrefTableWriter and WriteTrailer push their
// text to a TextSink, and the sinks here either gather it or refuse it; a refusal travels back to
// the test as the writer's false. A digest sink is attached to the table writer for part of one
// test. Stream rows and hex digits go straight into a vector or a string and need no sink.
struct TextOut final : TextSink {
    std::string text;
    bool Write(const char* data, size_t length) override {
        text.append(data, length);
        return true;
    }
};

struct Digested final : DigestSink {
    std::string text;
    bool Add(const char* data, size_t length) override {
        text.append(data, length);
        return true;
    }
};

// A sink that refuses everything after its first limit bytes.
struct ShortSink final : TextSink {
    // The room left, not the original limit: each accepted write is taken off it. A write that
    // does not fit is refused whole and takes nothing off.
    size_t limit;
    explicit ShortSink(size_t n) : limit(n) {}
    bool Write(const char*, size_t length) override {
        if (length > limit) return false;
        limit -= length;
        return true;
    }
};

struct LayoutCase {
    const char* name;
    XrefLayout xref;
    TrailerLayout trailer;
    const char* table;
    const char* trailer_text;
};

TEST(SharedXrefSerialiser, EachLayoutWritesItsOwnBytes) {
    const LayoutCase cases[] = {
        {"library", kLibraryXrefLayout, kLibraryTrailerLayout,
         "xref\r\n0 3\r\n0000000000 65535 f\r\n0000000015 00000 n\r\n0000000000 00000 f\r\n",
         "trailer\r\n<<\r\n    /Size 2\r\n    /Root 1 0 R\r\n    /ID [<AB><AB>]\r\n>>\r\nstartxref\r\n4294967295\r\n"
         "%%EOF\r\n"},
        {"engine", kEngineXrefLayout, kEngineTrailerLayout,
         "xref\n0 3\n0000000000 65535 f\r\n0000000015 00000 n\r\n0000000000 65535 f\r\n",
         "trailer\n<< /Size 2 /Root 1 0 R /ID [<AB><AB>] >>\nstartxref\n4294967295\n%%EOF\n"},
    };
    for (const LayoutCase& c : cases) {
        TextOut out;
        XrefTableWriter table(out, c.xref);
        // The && chain keeps the calls in file order and stops at the first failure. The free row
        // is where the layouts differ beyond line ends: generation 00000 for the library, 65535
        // for the engine.
        ASSERT_TRUE(table.Begin() && table.Subsection(0, 3) && table.Head() && table.InUse(15) && table.Free()) << c.name;
        EXPECT_EQ(out.text, c.table) << c.name;
        out.text.clear();
        // The offset is the largest 32-bit value, so a signed conversion on the way to the text
        // would show as a wrong number.
        ASSERT_TRUE(WriteTrailer(out, c.trailer, {NumberEntry("Size", 2), ReferenceEntry("Root", 1), IdEntry("AB", true)},
                                 4294967295u))
            << c.name;
        EXPECT_EQ(out.text, c.trailer_text) << c.name;
    }
}

TEST(SharedXrefSerialiser, TheDigestSeesExactlyTheLinesWrittenWhileItIsSet) {
    TextOut out;
    Digested digest;
    XrefTableWriter table(out, kLibraryXrefLayout);
    ASSERT_TRUE(table.Begin());
    table.DigestInto(&digest);
    // 1234567890 fills all ten offset digits, so this row has no padding, unlike the row of 99
    // below.
    ASSERT_TRUE(table.Subsection(7, 2) && table.InUse(1234567890));
    table.DigestInto(nullptr);
    ASSERT_TRUE(table.InUse(99));
    EXPECT_EQ(digest.text, "7 2\r\n1234567890 00000 n\r\n");
    EXPECT_EQ(out.text, "xref\r\n" + digest.text + "0000000099 00000 n\r\n");
}

TEST(SharedXrefSerialiser, AFailedWriteIsReported) {
    // The whole trailer is longer than 30 bytes, so each of these limits fails however the writer
    // splits its text.
    for (size_t limit : {0u, 10u, 30u}) {
        ShortSink out(limit);
        EXPECT_FALSE(WriteTrailer(out, kEngineTrailerLayout, {NumberEntry("Size", 9)}, 100)) << limit;
    }
    // "xref\n" and "0 1\n" take 9 of the 25 bytes; the 16 left cannot hold the 20-byte head row.
    ShortSink out(25);
    XrefTableWriter table(out, kEngineXrefLayout);
    EXPECT_TRUE(table.Begin() && table.Subsection(0, 1));
    EXPECT_FALSE(table.Head());
}

TEST(SharedXrefSerialiser, StreamRowsAreBigEndianInTheirWidths) {
    std::vector<unsigned char> rows;
    // The widths cover the second and third fields; the type always takes one byte before them.
    // This row is 1, then 1 2 3 4, then 0 0.
    AppendXrefStreamRow(&rows, {4, 2}, 1, 0x01020304u, 0);
    AppendXrefStreamRow(&rows, {4, 2}, 2, 6, 0x0102);
    AppendXrefStreamRow(&rows, {3, 1}, 0, 0, 255);
    const std::vector<unsigned char> expected = {1, 1, 2, 3, 4, 0, 0, 2, 0, 0, 0, 6, 1, 2, 0, 0, 0, 0, 255};
    EXPECT_EQ(rows, expected);
}

TEST(SharedHexText, BothCasesOfDigits) {
    const unsigned char bytes[] = {0x00, 0x9F, 0xA0, 0xFF};
    EXPECT_EQ(Hex(bytes, sizeof bytes, HexDigits::kLower), "009fa0ff");
    EXPECT_EQ(Hex(bytes, sizeof bytes, HexDigits::kUpper), "009FA0FF");
    std::string text = "<";
    // A length of zero must add nothing and leave the text already there alone.
    AppendHex(bytes, 0, HexDigits::kUpper, &text);
    EXPECT_EQ(text, "<");
}

}  // namespace
