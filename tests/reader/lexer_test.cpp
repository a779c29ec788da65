// SPDX-License-Identifier: Apache-2.0
// Tokens and objects: decoded values, and the original bytes kept for
// writing a value back as it stood.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfread/byte_source.h"
#include "pdfread/lexer.h"
#include "pdfread/object_parser.h"

namespace pellucid::pdfread {
namespace {

using namespace std::string_literals;

// Runs the lexer and the object parser over short texts held in memory and compares what they give
// with values written out by hand. Lexer tests look at a token's kind, its decoded text and the
// span between its start and end. Parser tests go through the same lexer and check that an object
// carries both the decoded value and the raw slice it came from. A lexer keeps its place as tokens
// are taken, so reading a text again from the top takes a new Lexer at offset 0 over the same
// source.
struct StringCase {
    const char* name;
    std::string input;
    std::string decoded;
    size_t raw_length;  // bytes the token takes
};

TEST(Lexer, StringsDecodeAndKeepTheirBytes) {
    // In "(a\\)b)" as the lexer sees it, the two backslashes decode to one, so the next
    // parenthesis closes the string after 5 bytes and "b)" stays unread. An odd hex digit is
    // padded with 0: <414> gives 41 and 40, "A@". Expected values holding a NUL need the s suffix,
    // or the std::string would end at that byte.
    const std::vector<StringCase> cases = {
        {"plain", "(abc) x", "abc", 5},
        {"empty", "() x", "", 2},
        {"nested parentheses", "(a (b (c)) d)", "a (b (c)) d", 13},
        {"escaped parentheses", "(itext \\(x\\))", "itext (x)", 13},
        {"escaped backslash before the end", "(a\\\\)b)", "a\\", 5},
        {"octal codes", "(\\351t\\351\\0\\101)", "\351t\351\0A"s, 17},
        {"line continuation", "(one\\\ntwo)", "onetwo", 10},
        {"CR LF inside reads as LF", "(a\r\nb)", "a\nb", 6},
        {"escapes", "(\\n\\r\\t\\b\\f\\q)", "\n\r\t\b\fq", 14},
        {"hex", "<48 65 6C6c6F>", "Hello", 14},
        {"hex odd", "<414>", "A@", 5},
        {"hex UTF-16", "<FEFF00C9>", "\xFE\xFF\x00\xC9"s, 10},
    };
    for (const StringCase& c : cases) {
        MemorySource s(c.input);
        Lexer lexer(s, 0);
        const Token t = lexer.Next();
        EXPECT_TRUE(t.kind == TokenKind::kLiteralString || t.kind == TokenKind::kHexString) << c.name;
        EXPECT_EQ(t.text, c.decoded) << c.name;
        // The span counts delimiters, escapes and inner spaces, so it can exceed the decoded
        // length: the spaced hex case takes 14 bytes for the 5 of "Hello".
        EXPECT_EQ(t.end - t.start, c.raw_length) << c.name;
    }
}

TEST(Lexer, MalformedTokensAreErrors) {
    for (const std::string input : {"(unterminated", "(a (b)", "<4G>", "<41", ">", ")", "{"}) {
        MemorySource s(input);
        Lexer lexer(s, 0);
        EXPECT_EQ(lexer.Next().kind, TokenKind::kError) << input;
    }
}

TEST(Lexer, NamesNumbersKeywordsAndComments) {
    // The comment must end at the bare CR; if only LF ended it, the tokens from 12 to R would be
    // swallowed. The last number exceeds what int64_t holds, so it is expected as a real.
    const std::string input = "/Name /A#20B /#2F % a comment\r 12 -7 +3 4. -.5 1.2.3 obj R\n99999999999999999999";
    MemorySource s(input);
    Lexer lexer(s, 0);
    struct Expect {
        TokenKind kind;
        std::string text;
        int64_t integer;
    };
    const std::vector<Expect> expected = {
        {TokenKind::kName, "Name", 0},     {TokenKind::kName, "A B", 0},      {TokenKind::kName, "/", 0},
        {TokenKind::kInteger, "12", 12},   {TokenKind::kInteger, "-7", -7},  {TokenKind::kInteger, "+3", 3},
        {TokenKind::kReal, "4.", 0},       {TokenKind::kReal, "-.5", 0},      {TokenKind::kKeyword, "1.2.3", 0},
        {TokenKind::kKeyword, "obj", 0},   {TokenKind::kKeyword, "R", 0},     {TokenKind::kReal, "99999999999999999999", 0},
    };
    for (const Expect& e : expected) {
        const Token t = lexer.Next();
        EXPECT_EQ(t.kind, e.kind) << e.text;
        EXPECT_EQ(t.text, e.text);
        // For the other kinds the 0 in the table is only a filler and is not compared.
        if (e.kind == TokenKind::kInteger) {
            EXPECT_EQ(t.integer, e.integer);
        }
    }
    EXPECT_EQ(lexer.Next().kind, TokenKind::kEnd);
}

TEST(ObjectParser, DictionaryEntriesKeepTheirOriginalBytes) {
    const std::string input =
        "<< /Title (A \\(b\\) (c)) /Author <FEFF0041> /Kids [3 0 R 12 2 R 7] /Count 3 /Sub << /A null >> "
        "/Flag true /N /Some#20Name >>";
    MemorySource s(input);
    Lexer lexer(s, 0);
    PdfObject o;
    ASSERT_EQ(ParseObject(lexer, &o), ReadError::kNone);
    ASSERT_EQ(o.kind, PdfObject::Kind::kDictionary);
    EXPECT_EQ(o.raw, input);
    EXPECT_EQ(o.Get("Title")->raw, "(A \\(b\\) (c))");
    EXPECT_EQ(o.Get("Title")->text, "A (b) (c)");
    EXPECT_EQ(o.Get("Author")->raw, "<FEFF0041>");
    EXPECT_TRUE(o.Get("Author")->hex);
    const PdfObject* kids = o.Get("Kids");
    // Seven numbers and keywords make three items: an integer starts a reference only when a
    // second integer and R follow, so the closing 7 stays an integer.
    ASSERT_EQ(kids->items.size(), 3u);
    EXPECT_EQ(kids->items[0].kind, PdfObject::Kind::kReference);
    EXPECT_EQ(kids->items[1].ref, (ObjectRef{12, 2}));
    EXPECT_EQ(kids->items[1].raw, "12 2 R");
    EXPECT_EQ(kids->items[2].kind, PdfObject::Kind::kInteger);
    EXPECT_EQ(o.Get("Sub")->raw, "<< /A null >>");
    EXPECT_EQ(o.Get("N")->raw, "/Some#20Name");
    EXPECT_EQ(o.Get("N")->text, "Some Name");
    EXPECT_EQ(o.Get("Missing"), nullptr);
}

TEST(ObjectParser, MalformedObjectsAreRefused) {
    for (const std::string input : {"<< /A >>", "<< 1 2 >>", "[1 2", "<< /A (x) ", "endobj", "[ ) ]"}) {
        MemorySource s(input);
        Lexer lexer(s, 0);
        PdfObject o;
        EXPECT_NE(ParseObject(lexer, &o), ReadError::kNone) << input;
    }
    // None of the 200 arrays is closed, yet the error must be the depth one, so the limit has to
    // act on the way down, before the end of input is met.
    std::string deep(200, '[');
    MemorySource s(deep);
    Lexer lexer(s, 0);
    PdfObject o;
    EXPECT_EQ(ParseObject(lexer, &o), ReadError::kTooDeep);
}

TEST(ObjectParser, IndirectObjectFramesAreChecked) {
    const std::string input = "7 2 obj\r<< /Length 3 >>\rstream\r\nabc\rendstream\rendobj";
    MemorySource s(input);
    PdfObject o;
    Lexer ok(s, 0);
    ASSERT_EQ(ParseIndirectObject(ok, {7, 2}, &o), ReadError::kNone);
    EXPECT_EQ(o.kind, PdfObject::Kind::kStream);
    // The offset counts from the start of the source, past the CR LF after the keyword; /Length 3
    // leaves out the CR before endstream.
    EXPECT_EQ(input.substr(o.stream_offset, o.stream_length), "abc");
    Lexer wrong_generation(s, 0);
    EXPECT_EQ(ParseIndirectObject(wrong_generation, {7, 0}, &o), ReadError::kBadObject);
    Lexer wrong_number(s, 0);
    EXPECT_EQ(ParseIndirectObject(wrong_number, {8, 2}, &o), ReadError::kBadObject);
}

}  // namespace
}  // namespace pellucid::pdfread
