// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "append/scan_primitives.h"
#include "pageorder/map_page_order.h"
#include "platform/owned_file.h"
#include "pellucid.h"

using namespace pellucid;

namespace {

// The buffer of a text, exactly its bytes (no NUL after them is readable
// through the scan, since the scans take the length).
struct Text {
    std::string bytes;
    // The returned buffer points into this object's bytes and copies nothing, so the Text has to
    // outlive each buffer taken from it and stay unchanged meanwhile. The tests therefore keep it
    // in a named local.
    ScanBuffer buffer() const {
        return {reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    }
};

// A cross-reference entry of 20 bytes.
std::string Entry(int offset) {
    char e[32];
    // Ten digits, a blank, five digits, a blank, the letter and CR LF make 10 + 1 + 5 + 1 + 1 + 2
    // = 20 bytes. The tests' position arithmetic rests on that width, which holds for any offset
    // that is not negative.
    std::snprintf(e, sizeof e, "%010d 00000 n\r\n", offset);
    return e;
}

constexpr int32_t kForward = 0, kBackward = -1;

}  // namespace

TEST(FindToken, ForwardStaysBeforeTheLimitAndInsideTheBuffer) {
    const Text t{"abc trailer xyz"};
    struct Case {
        uint32_t start, limit;
        const char* token;
        bool found;
        uint32_t position;
    };
    // The limit bounds where a match may begin, not where it ends: "trailer" stands at 4, so limit
    // 5 finds it although it runs to 11, and limit 4 does not. A start at or past the limit leaves
    // nothing to search.
    const Case cases[] = {
        {0, 15, "trailer", true, 4},
        {5, 15, "trailer", false, 0},
        {0, 5, "trailer", true, 4},    // starts before the limit, runs past it
        {0, 4, "trailer", false, 0},
        {4, 4, "trailer", false, 0},   // empty range
        {0, 1000, "xyz", true, 12},    // a limit past the buffer is the buffer's end
        {0, 1000, "xyzw", false, 0},   // would run past the buffer's end
        {9, 3, "c", false, 0},
    };
    for (const Case& c : cases) {
        // 99 is no expected position, so finding it again after a failed search shows that the
        // output was not written.
        uint32_t p = 99;
        EXPECT_EQ(FindTokenForward(t.buffer(), c.start, c.limit, c.token, &p), c.found) << c.token << " " << c.limit;
        if (c.found) {
            EXPECT_EQ(p, c.position);
        } else {
            EXPECT_EQ(p, 99u);
        }
    }
}

TEST(FindToken, BackwardNeverExaminesPositionZero) {
    const Text t{"%%EOF middle %%EOF"};
    uint32_t p = 0;
    // 17 is the last byte of the 18. The token cannot fit there, so the search walks down to 13,
    // where all five bytes match.
    ASSERT_TRUE(FindTokenBackward(t.buffer(), 17, "%%EOF", &p));
    EXPECT_EQ(p, 13u);
    // Below 13 the only other match begins at 0, so this search fails although the token is in the
    // text.
    EXPECT_FALSE(FindTokenBackward(t.buffer(), 12, "%%EOF", &p));
    EXPECT_FALSE(FindTokenBackward(t.buffer(), 0, "%%EOF", &p));
    // A start far past the end is the end.
    ASSERT_TRUE(FindTokenBackward(t.buffer(), 4000000000u, "EOF", &p));
    EXPECT_EQ(p, 15u);
    // With no bytes at all the data pointer is null, so the search must fail on the length before
    // it reads anything.
    EXPECT_FALSE(FindTokenBackward(ScanBuffer{nullptr, 0}, 5, "a", &p));
}

TEST(ReadNumberToLineEnd, TheRestOfTheLineMustBeTheNumber) {
    struct Case {
        std::string text;
        const char* token;
        int32_t direction;
        bool ok;
        int32_t value;
    };
    const std::string long_text(1024, '1');
    // The token for startxref carries its own CR LF, so the number must start right after it, and
    // a file with bare LF never matches. Text up to the CR has to be the number and nothing else.
    // An empty text counts as 0 while blanks alone are refused, and values too large for 32 signed
    // bits are clamped, not refused.
    const Case cases[] = {
        {"\r\nstartxref\r\n1234\r\n%%EOF", "startxref\r\n", kBackward, true, 1234},
        {"startxref\r\n1234\r\n%%EOF", "startxref\r\n", kBackward, false, 0},  // position 0 is never read
        {"startxref\n1234\n%%EOF", "startxref\r\n", kBackward, false, 0},        // LF alone
        {"startxref\r\n12 x\r\n%%EOF", "startxref\r\n", kBackward, false, 0},    // more than the number
        {"startxref\r\n1234", "startxref\r\n", kBackward, false, 0},             // no CR: truncated
        {"trailer\r\n<<\r\n/Size 13\r\n", "/Size", kForward, true, 13},
        {"trailer\r\n<< /Size 13 /Root 1 0 R\r\n", "/Size", kForward, false, 0},  // one-line trailer
        {"trailer /Size\r\n", "/Size", kForward, true, 0},                        // empty text is 0
        {"trailer /Size  -7\r\n", "/Size", kForward, true, -7},
        {"trailer /Size  \r\n", "/Size", kForward, false, 0},                     // blanks alone
        {"trailer /Size 99999999999\r\n", "/Size", kForward, true, INT32_MAX},    // clamped
        {"trailer /Size -99999999999\r\n", "/Size", kForward, true, INT32_MIN},
        {"trailer /Size " + long_text + "\r\n", "/Size", kForward, false, 0},     // 1024 bytes or more
        {"trailer /Size 5\r\n", "/Size", 1, false, 0},                            // no such direction
    };
    for (const Case& c : cases) {
        const Text t{c.text};
        int32_t v = 4242;
        // A backward search starts at the last byte and a forward one at the first. The
        // subtraction needs a text that is not empty, or it would wrap to a huge start.
        const uint32_t start = c.direction == kBackward ? static_cast<uint32_t>(c.text.size() - 1) : 0;
        EXPECT_EQ(ReadNumberToLineEnd(t.buffer(), start, t.buffer().length, c.token, c.direction, &v), c.ok)
            << c.text.substr(0, 40);
        // A refused read must leave the output alone; 4242 is none of the expected values, so a
        // stray write would show.
        EXPECT_EQ(v, c.ok ? c.value : 4242) << c.text.substr(0, 40);
    }
}

// Unlike ReadNumberToLineEnd, this reader stops at the first byte that is no digit, so "/Root 12 0
// R" gives 12. Whatever comes before the digits is passed over, a minus sign included, which is
// why "-5" reads as 5. The last two cases fix the length bound: 1023 digits are accepted and 1024
// refused.
TEST(ReadNumberAfterKey, SkipsWhateverSeparatesTheKeyFromItsDigits) {
    struct Case {
        std::string text;
        const char* key;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"/Root 12 0 R", "/Root", true, 12},
        {"/Size -5", "/Size", true, 5},
        {"/Prev 1234\r\n", "/Prev", true, 1234},
        {"/Size55", "/Size", true, 5},           // the byte after the key is skipped
        {"/Size 99999999999 ", "/Size", true, 2147483647u},
        {"/Info", "/Info", false, 0},            // key at the very end
        {"/Info R R R", "/Info", false, 0},      // no digit before the end
        {"/Pages", "/Root", false, 0},
        {"/Size " + std::string(1024, '7'), "/Size", false, 0},
        {"/Size " + std::string(1023, '0'), "/Size", true, 0},
    };
    for (const Case& c : cases) {
        const Text t{c.text};
        uint32_t v = 4242;
        EXPECT_EQ(ReadNumberAfterKey(t.buffer(), 0, t.buffer().length, c.key, &v), c.ok) << c.text.substr(0, 30);
        EXPECT_EQ(v, c.ok ? c.value : 4242u) << c.text.substr(0, 30);
    }
    // A key missing from the dictionary matches its next occurrence, but
    // never one past the limit.
    const Text t{"<< /Type /Catalog >> 7 0 obj << /Pages 9 0 R >>"};
    uint32_t v = 0;
    ASSERT_TRUE(ReadNumberAfterKey(t.buffer(), 0, t.buffer().length, "/Pages", &v));
    EXPECT_EQ(v, 9u);
    // Offset 20 is just behind the first dictionary's ">>", while "/Pages" stands at 32. Limiting
    // the search to the object's own end is what keeps a neighbour's value out.
    EXPECT_FALSE(ReadNumberAfterKey(t.buffer(), 0, 20, "/Pages", &v));
}

TEST(FindObjectOffset, EntriesAreTwentyBytesAfterAnExactHeader) {
    // "xref", "0 4", four entries, then "trailer" at offset 100 within the
    // file: the section starts at 100.
    const std::string pad(100, ' ');
    const std::string four = "xref\r\n0 4\r\n" + Entry(0) + Entry(15) + Entry(64) + Entry(218) + "trailer\r\n";
    // The padding puts the section at 100, so a position counted from the start of the file
    // instead of the section would miss. "xref" and "0 4" with their line ends take 11 bytes, so
    // object 3's entry is at 100 + 11 + 3 * 20 = 171.
    const Text t{pad + four};
    const uint32_t trailer = static_cast<uint32_t>(t.bytes.find("trailer"));
    struct Case {
        uint32_t object;
        bool ok;
        int32_t offset;
    };
    for (const Case& c : {Case{3, true, 218}, Case{1, true, 15}, Case{0, true, 0}, Case{4, false, 0}}) {
        // Object 0 has the offset 0, so the output starts at -1 to tell a written 0 from no write
        // at all.
        int32_t off = -1;
        EXPECT_EQ(FindObjectOffset(t.buffer(), 100, trailer, c.object, &off), c.ok) << c.object;
        if (c.ok) {
            EXPECT_EQ(off, c.offset) << c.object;
        }
    }

    // "0 13": object 2's entry begins at X + 52.
    std::string thirteen = "xref\r\n0 13\r\n";
    for (int i = 0; i < 13; ++i) thirteen += Entry(1000 + i);
    thirteen += "trailer";
    const Text t13{thirteen};
    // Checks the test's own text before the function: the two header lines take 6 + 6 bytes, and
    // two entries of 20 bring object 2 to 52. If this fails, the text is wrong and not the search.
    ASSERT_EQ(t13.bytes.substr(52, 10), "0000001002");
    int32_t off = 0;
    ASSERT_TRUE(FindObjectOffset(t13.buffer(), 0, static_cast<uint32_t>(thirteen.find("trailer")), 2, &off));
    EXPECT_EQ(off, 1002);

    // Subsections "2 1", "3 1", "10 3": object 11 is in the third.
    const std::string update = "xref\r\n2 1\r\n" + Entry(500) + "3 1\r\n" + Entry(600) + "10 3\r\n" + Entry(700) +
                               Entry(800) + Entry(900) + "trailer\r\n";
    const Text tu{update};
    const auto tt = static_cast<uint32_t>(update.find("trailer"));
    // Each subsection is stepped over by its count times 20 bytes to reach the next header. The
    // third header ends at 62, so object 11, the second entry there, is read at 82. Object 4 falls
    // in the gap between the subsections and 13 just past the last one, whose range is 10 to 12.
    for (const Case& c : {Case{11, true, 800}, Case{2, true, 500}, Case{3, true, 600}, Case{12, true, 900},
                          Case{4, false, 0}, Case{13, false, 0}}) {
        int32_t o = -1;
        EXPECT_EQ(FindObjectOffset(tu.buffer(), 0, tt, c.object, &o), c.ok) << c.object;
        if (c.ok) {
            EXPECT_EQ(o, c.offset) << c.object;
        }
    }
}

TEST(FindObjectOffset, MalformedAndTruncatedSectionsStayInsideTheBuffer) {
    // A negative offset field succeeds and leaves the output as it was.
    const Text negative{"xref\r\n0 2\r\n" + Entry(0) + "-000000005 00000 n\r\ntrailer"};
    int32_t off = 77;
    ASSERT_TRUE(FindObjectOffset(negative.buffer(), 0, 1000, 1, &off));
    EXPECT_EQ(off, 77);

    // The section claims far more entries than the buffer holds: the entry's
    // place is past the end, so nothing is read there (result 0).
    const Text claims{"xref\r\n0 99999\r\n" + Entry(5)};
    off = 77;
    // The header takes 15 bytes, so object 50000 would be at 15 + 50000 * 20 = 1000015 in a buffer
    // of 35 bytes. The limit is far larger still, so only the buffer's own length can stop the
    // read. The call succeeds because the header's range covers the object.
    ASSERT_TRUE(FindObjectOffset(claims.buffer(), 0, 1u << 30, 50000, &off));
    EXPECT_EQ(off, 0);
    // A buffer cut in the middle of a digit run, read with a huge limit.
    const Text cut{"xref\r\n0 1\r\n00000"};
    off = 77;
    // The digits end with the buffer and not with a blank, so the scan must stop at the length.
    // The five zeros that are there still make a number, 0.
    EXPECT_TRUE(FindObjectOffset(cut.buffer(), 0, 0xFFFFFFFFu, 0, &off));
    EXPECT_EQ(off, 0);
    // Offsets that point past the buffer, and headers that cannot be read.
    EXPECT_FALSE(FindObjectOffset(cut.buffer(), 0xFFFFFFF0u, 0xFFFFFFFFu, 0, &off));
    const Text junk{"xref\r\nabc def ghi trailer"};
    EXPECT_FALSE(FindObjectOffset(junk.buffer(), 0, 20, 1, &off));
    const Text huge{"xref\r\n2147483647 2147483647\r\ntrailer"};
    EXPECT_FALSE(FindObjectOffset(huge.buffer(), 0, 30, 5, &off));
    // First plus count is 4294967294, which fits in 32 unsigned bits but not in signed ones.
    // Object 2147483647 is the first of that range and is found; object 5 lies below it.
    EXPECT_TRUE(FindObjectOffset(huge.buffer(), 0, 30, 2147483647u, &off));
    // A negative count wraps the end of the range below its start (32-bit
    // unsigned comparison): nothing is in range.
    const Text negative_count{"xref\r\n2 -1\r\n" + Entry(40) + "trailer"};
    // 2 plus -1 gives an end of 1, and no number is at least 2 and below 1. Seven is the length of
    // "trailer", so the limit is the trailer's position.
    EXPECT_FALSE(FindObjectOffset(negative_count.buffer(), 0, static_cast<uint32_t>(negative_count.buffer().length) - 7, 2, &off));
}

TEST(FindObjectOffsetInChain, FollowsPrevToOlderSectionsAndAlwaysEnds) {
    // Section 1 at X1 lists object 1 at 20; section 2 (the update) lists
    // object 2 only, with /Prev X1.
    std::string file = "%PDF-1.4\r\n" + std::string(40, ' ');
    // The section's position is taken as the text grows and written into the second trailer's
    // /Prev, so the link stays right if the text before it changes.
    const auto x1 = static_cast<uint32_t>(file.size());
    file += "xref\r\n0 2\r\n" + Entry(0) + Entry(20) + "trailer\r\n<< /Size 2 >>\r\n";
    const auto x2 = static_cast<uint32_t>(file.size());
    file += "xref\r\n2 1\r\n" + Entry(30) + "trailer\r\n<< /Size 3 /Prev " + std::to_string(x1) + " >>\r\n";
    const Text t{file};
    // The walk starts at the newest section, so it needs the last trailer; a search from the front
    // would return the older section's.
    const auto t2 = static_cast<uint32_t>(file.rfind("trailer"));
    int32_t off = 0;
    // The newest section covers object 2 only, so object 1 is reached through /Prev. Object 2 is
    // answered by the newest section itself, and object 7 is in neither.
    ASSERT_TRUE(FindObjectOffsetInChain(t.buffer(), x2, t2, t.buffer().length, 1, &off));
    EXPECT_EQ(off, 20);
    ASSERT_TRUE(FindObjectOffsetInChain(t.buffer(), x2, t2, t.buffer().length, 2, &off));
    EXPECT_EQ(off, 30);
    EXPECT_FALSE(FindObjectOffsetInChain(t.buffer(), x2, t2, t.buffer().length, 7, &off));

    // /Prev pointing at the section itself, or past it, ends the walk.
    for (uint32_t prev : {x2, x2 + 5, 4000000000u}) {
        // The older section is kept in front and only the update is written anew. A link is
        // followed only towards the start of the file: a section naming itself would otherwise be
        // visited without end. Object 7 is asked for because no section lists it, which forces the
        // walk to try the link.
        std::string self = file.substr(0, x2) + "xref\r\n2 1\r\n" + Entry(30) + "trailer\r\n<< /Size 3 /Prev " +
                           std::to_string(prev) + " >>\r\n";
        const Text s{self};
        EXPECT_FALSE(FindObjectOffsetInChain(s.buffer(), x2, static_cast<uint32_t>(self.rfind("trailer")),
                                             s.buffer().length, 7, &off))
            << prev;
    }
}

TEST(ParseKidsArray, ReadsReferencesByTheirLastDigit) {
    struct Case {
        std::string object;
        bool ok;
        std::vector<uint32_t> kids;
    };
    // A reference is recognised from its "R" backwards: in "12 0 R" the byte four before the "R"
    // is the 2, the number's last digit, and the rest is to its left. A second blank, as in "3  0
    // R", puts a blank at that place and the array is refused. Numbers too large are clamped to
    // the unsigned maximum, not to 2147483647 as in ReadNumberAfterKey.
    const Case cases[] = {
        {"2 0 obj << /Type /Pages /Kids [3 0 R 12 0 R 21 0 R] /Count 3 >> endobj", true, {3, 12, 21}},
        {"2 0 obj\r\n\t<<\r\n\t/Type /Pages\r\n\t/Kids[\r\n\t\t3 0 R\r\n\t\t6 0 R\r\n\t]\r\n\t/Count 2\r\n\t>>\r\nendobj",
         true, {3, 6}},
        {"2 0 obj << /Kids [] >> endobj", false, {}},
        {"2 0 obj << /Kids [3  0 R] >> endobj", false, {}},
        {"2 0 obj << /Kids [3 0 R 7  0 R] >> endobj", false, {3}},  // kept before the bad one
        {"2 0 obj << /Count 1 >> endobj 5 0 obj << /Kids [3 0 R] >> endobj", false, {}},  // not this object's
        {"2 0 obj << /Kids [3 0 R", false, {}},                      // no endobj
        {"2 0 obj << /Kids [3 0 R endobj", false, {}},               // no "]"
        {"R 0 R /Kids [R] endobj", false, {}},                       // "R" too near the start
        {"2 0 obj << /Kids [99999999999 0 R] >> endobj", true, {4294967295u}},
    };
    for (const Case& c : cases) {
        const Text t{c.object};
        std::vector<uint32_t> kids;
        EXPECT_EQ(ParseKidsArray(t.buffer(), 0, t.buffer().length, &kids), c.ok) << c.object;
        // The list is compared after a failure too, since references read before the bad one stay
        // in it. A caller has to go by the result and not by whether the list is empty.
        EXPECT_EQ(kids, c.kids) << c.object;
    }
}

TEST(LiteralStrings, NoEscapesAndNoNesting) {
    struct Case {
        std::string text;
        bool ok;
        std::string value;
    };
    const Case cases[] = {
        {"/Creator (Scanner 9)", true, "Scanner 9"},
        {"/Creator ()", true, ""},
        {"/Creator (a\\)b)", true, "a\\"},
        {"/Creator <4142> /X (later)", true, "later"},  // the next parenthesised text
        {"/Creator (open", false, ""},
        {"/Producer (x)", false, ""},
    };
    for (const Case& c : cases) {
        const Text t{c.text};
        // A filler that is not empty separates "()", which succeeds with an empty text, from a
        // failure, which leaves the string alone.
        std::string v = "untouched";
        EXPECT_EQ(ReadLiteralStringValue(t.buffer(), 0, t.buffer().length, "/Creator", &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : "untouched") << c.text;
    }
}

TEST(ReadInfoTexts, AllThreeKeysBeforeTheFirstDictionaryEnd) {
    const Text good{"3 0 obj\r\n<<\r\n    /CreationDate (D:20240301102030+01'00')\r\n    /Creator (A)\r\n"
                    "    /Producer (B)\r\n>>\r\nendobj\r\n"};
    AppendPlan s;
    ASSERT_TRUE(ReadInfoTexts(good.buffer(), 0, good.buffer().length, &s));
    EXPECT_EQ(s.creation_date, "D:20240301102030+01'00'");
    EXPECT_EQ(s.creator, "A");
    EXPECT_EQ(s.producer, "B");

    // The producer stands in the next object, behind the first ">>", so it must not be borrowed
    // from there. The two texts found before the failure stay in the plan, so a false result does
    // not mean an unchanged plan.
    const Text no_producer{"3 0 obj << /CreationDate (D:1) /Creator (A) >> endobj 4 0 obj << /Producer (B) >>"};
    AppendPlan partial;
    EXPECT_FALSE(ReadInfoTexts(no_producer.buffer(), 0, no_producer.buffer().length, &partial));
    EXPECT_EQ(partial.creation_date, "D:1");
    EXPECT_EQ(partial.creator, "A");
    EXPECT_EQ(partial.producer, "");

    const Text no_end{"3 0 obj << /CreationDate (D:1) /Creator (A) /Producer (B)"};
    EXPECT_FALSE(ReadInfoTexts(no_end.buffer(), 0, no_end.buffer().length, &partial));
    // All three texts are present and a ">>" exists, but it comes after endobj and so does not
    // close this object's dictionary.
    const Text late_end{"3 0 obj /CreationDate (D:1) /Creator (A) /Producer (B) endobj >>"};
    EXPECT_FALSE(ReadInfoTexts(late_end.buffer(), 0, late_end.buffer().length, &partial));
}

namespace {

// One file's bytes and the result expected for them. The startxref value is compared only where
// the code is PELLUCID_APPEND_FAST; in the other cases its 0 is a filler.
struct TailCase {
    std::string name;
    std::string bytes;
    int32_t code;
    int32_t startxref;
};

// Puts the bytes in a real file, because LoadAndLocateTail reads through a file handle. The
// process number in the name keeps test processes running side by side from overwriting each
// other's file.
int32_t LocateInFile(const std::string& bytes, FileTail* tail) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("pellucid-unit-tail-" + std::to_string(::getpid()) + ".pdf");
    {
        // The stream's scope ends before the file is opened for reading, since closing it is what
        // flushes the bytes to disk.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    int32_t code = 0;
    {
        const platform::OwnedFile file(platform::OpenForRead(path.string().c_str()));
        // An EXPECT and not an ASSERT: the fatal kind returns without a value, which does not
        // compile in a function that returns a number.
        EXPECT_TRUE(file.IsOpen());
        // The vector is sized to the file's exact length beforehand, so the empty case passes one
        // without elements. It is gone when the function returns; the positions the tests read
        // from the tail are plain numbers and stay valid.
        std::vector<unsigned char> image(bytes.size());
        code = LoadAndLocateTail(file.get(), &image, tail);
    }
    std::filesystem::remove(path);
    return code;
}

}  // namespace

TEST(LoadAndLocateTail, FindsTheLastTrailerOrNamesWhatIsMissing) {
    const std::string body = "%PDF-1.4\r\n1 0 obj\r\nendobj\r\nxref\r\n0 1\r\n" + Entry(0);
    const std::string tail = "trailer\r\n<< /Size 1 >>\r\nstartxref\r\n27\r\n%%EOF";
    // The number after startxref is handed on as written: 27 is where the body's xref stands, but
    // the updated file's 99 is not, as its second section begins at 104. The failures also show an
    // order: eight bytes with a good header count as too short although "%%EOF" is missing too,
    // and a wrong header is reported before the missing startxref.
    const TailCase cases[] = {
        {"plain", body + tail, PELLUCID_APPEND_FAST, 27},
        {"with CR LF", body + tail + "\r\n", PELLUCID_APPEND_FAST, 27},
        {"bytes after", body + tail + "\r\ngarbage", PELLUCID_APPEND_FAST, 27},
        {"updated", body + tail + "\r\nxref\r\n" + "trailer\r\n<< /Prev 27 >>\r\nstartxref\r\n99\r\n%%EOF\r\n",
         PELLUCID_APPEND_FAST, 99},
        {"empty", "", PELLUCID_E_TOO_SHORT, 0},
        {"eight bytes", "%PDF-1.4", PELLUCID_E_TOO_SHORT, 0},
        {"not pdf", "%!PS-Adobe-3.0 %%EOF", PELLUCID_E_NOT_PDF, 0},
        {"no eof", body + "trailer startxref\r\n27\r\n", PELLUCID_E_NO_EOF, 0},
        {"LF startxref", body + "trailer\nstartxref\n27\n%%EOF\n", PELLUCID_E_NO_STARTXREF, 0},
        {"startxref junk", body + "trailer\r\nstartxref\r\n27 0\r\n%%EOF", PELLUCID_E_NO_STARTXREF, 0},
        {"no trailer", body + "startxref\r\n27\r\n%%EOF", PELLUCID_E_NO_TRAILER, 0},
    };
    for (const TailCase& c : cases) {
        FileTail t;
        EXPECT_EQ(LocateInFile(c.bytes, &t), c.code) << c.name;
        if (c.code == PELLUCID_APPEND_FAST) {
            EXPECT_EQ(t.startxref, c.startxref) << c.name;
            // The expected position comes from the bytes themselves, so in the updated file it is
            // the second trailer and not the first.
            EXPECT_EQ(t.trailer, c.bytes.rfind("trailer")) << c.name;
        }
    }
}

TEST(TrailerNamesEncrypt, OnlyTheLastTrailerCounts) {
    const std::string old = "%PDF-1.4\r\ntrailer\r\n<< /Encrypt 9 0 R >>\r\nstartxref\r\n1\r\n%%EOF\r\n";
    const std::string plain = "trailer\r\n<< /Size 3 >>\r\nstartxref\r\n2\r\n%%EOF\r\n";
    for (const auto& [bytes, encrypted] : {std::pair{old, true}, std::pair{old + plain, false}}) {
        const Text t{bytes};
        FileTail tail;
        // The end mark is found first and the trailer is then searched backwards from it, which
        // yields the last trailer before that mark. Only these two positions are filled in here.
        // In the joined text /Encrypt lies ahead of the last trailer and so does not count.
        ASSERT_TRUE(FindTokenBackward(t.buffer(), t.buffer().length - 1, "%%EOF", &tail.eof));
        ASSERT_TRUE(FindTokenBackward(t.buffer(), tail.eof, "trailer", &tail.trailer));
        EXPECT_EQ(TrailerNamesEncrypt(t.buffer(), tail), encrypted);
    }
}

TEST(MapPageOrder, PositionOfEachPageInObjectOrder) {
    struct Case {
        std::vector<uint32_t> kids;
        int32_t count;
        bool ok;
        std::vector<int32_t> out;
    };
    // The kids are in page order and the output follows ascending object numbers. For 15, 6, 9, 12
    // the sorted numbers are 6, 9, 12, 15, found at positions 1, 2, 3 and 0. A number listed twice
    // gives its first position both times, so 6, 9, 6 becomes 0, 0, 1. A count that differs from
    // the number of kids is refused.
    const Case cases[] = {
        {{6, 9, 12}, 3, true, {0, 1, 2}},
        {{15, 6, 9, 12}, 4, true, {1, 2, 3, 0}},
        {{6, 9, 6}, 3, true, {0, 0, 1}},
        {{20, 10, 30}, 3, true, {1, 0, 2}},
        {{15, 6, 9, 12}, 3, false, {-5, -5, -5, -5}},
        {{6}, -1, false, {-5, -5, -5, -5}},
    };
    for (const Case& c : cases) {
        // Four slots cover the largest count accepted here. No position is negative, so -5 marks a
        // slot that was not written.
        std::vector<int32_t> out(4, -5);
        EXPECT_EQ(MapPageOrder(c.kids, c.count, out.data()), c.ok);
        // After a success only the first count slots carry results; after a refusal all four are
        // compared, to show that none was touched.
        out.resize(c.ok ? static_cast<size_t>(c.count) : 4);
        EXPECT_EQ(out, c.out);
    }
}
