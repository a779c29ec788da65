// SPDX-License-Identifier: Apache-2.0
// Cross-reference sections in every form the format allows, and the ways a
// malformed one is refused.
#include <gtest/gtest.h>

#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "pdfread/cross_reference.h"
#include "pdfread/flate_decode.h"
#include "pdfread/pdf_document.h"
#include "reader/reader_builder.h"

namespace pellucid::pdfread {
namespace {

// Builds small PDF files in memory, whole or damaged at one chosen spot, and checks what the
// reader makes of them. Most files come from PdfText or are put together by hand, then go through
// a byte source either to Read, which stops at the cross-reference data, or to PdfDocument, which
// can also resolve objects through it. Tests check the result code before they look at entries,
// trailer or objects. Compress makes the zlib data for the stream and inflate tests, and
// SparseSource stands in for a file too large to hold in memory.
std::string Compress(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size());
    out.resize(size);
    return out;
}

// The source lives only for this call; callers look at the entries and the trailer in *xref after
// it is gone.
ReadError Read(const std::string& pdf, CrossReference* xref) {
    MemorySource s(pdf);
    return ReadCrossReference(s, xref);
}

TEST(CrossReference, EveryLineEndReadsTheSame) {
    for (const std::string eol : {"\r\n", "\n", "\r"}) {
        PdfText pdf(eol);
        pdf.Add({1, "<< /Type /Catalog /Pages 2 0 R >>"});
        pdf.Add({2, "<< /Type /Pages /Kids [] /Count 0 >>", 3});
        const size_t first = pdf.Section("<< /Size 3 /Root 1 0 R >>");
        // Only object 1 is written again, so object 2 must come from the older section through
        // /Prev. Its generation there is 3, hence "2 3 R" here.
        pdf.Add({1, "<< /Type /Catalog /Pages 2 3 R /Lang (en) >>"});
        pdf.Section("<< /Size 3 /Root 1 0 R /Prev {prev} >>");
        CrossReference xref;
        // The message gives the first byte of the line end: 10 for LF, but 13 for both CRLF and
        // CR.
        ASSERT_EQ(Read(pdf.Text(), &xref), ReadError::kNone) << static_cast<int>(eol[0]);
        EXPECT_EQ(xref.entries.size(), 3u);
        EXPECT_EQ(xref.entries[2].generation, 3u);
        EXPECT_GT(xref.entries[1].offset, first);  // the newer section's catalog
        EXPECT_EQ(xref.size, 3);
        EXPECT_FALSE(xref.stream_form);
        MemorySource s(pdf.Text());
        PdfDocument doc;
        ASSERT_EQ(doc.Open(s), ReadError::kNone);
        PdfObject catalog;
        ASSERT_EQ(doc.Resolve({1, 0}, &catalog), ReadError::kNone);
        // Only the newer catalog has /Lang, so finding it shows that the newer entry for object 1
        // won over the older.
        EXPECT_NE(catalog.Get("Lang"), nullptr);
        PdfObject missing;
        EXPECT_EQ(doc.Resolve({2, 0}, &missing), ReadError::kNone);  // wrong generation: null
        EXPECT_EQ(missing.kind, PdfObject::Kind::kNull);
    }
}

TEST(CrossReference, MalformedFilesAreRefusedWithACode) {
    PdfText good;
    good.Add({1, "<< /Type /Catalog >>"});
    good.Section("<< /Size 2 /Root 1 0 R >>");
    const std::string base = good.Text();
    struct Case {
        const char* name;
        std::string pdf;
        ReadError expected;
    };
    // Changes the last match in a copy of the good file. A pattern that is not there makes rfind
    // return npos and replace throw, so a case cannot pass on an unchanged file. Edits in the
    // trailer may change its length: the section starts before them, so the offset after startxref
    // still holds.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = base;
        s.replace(s.rfind(from), from.size(), to);
        return s;
    };
    // "startxref" also ends in these characters, but it comes after the section, so the first
    // match is the section's own keyword.
    const size_t xref_at = base.find("xref\r\n");
    // Each case has one defect. The one called "a short entry" keeps the entry's length and turns
    // its type letter n into x. In "startxref off by one" the offset lands on the "ref" of the
    // keyword.
    const std::vector<Case> cases = {
        {"too short", "%PDF-1.4\r\n", ReadError::kTooShort},
        {"no header", "%XYZ" + base.substr(4), ReadError::kNotPdf},
        {"no %%EOF", replaced("%%EOF", "%%EOX"), ReadError::kNoStartxref},
        {"startxref not a number", replaced("startxref\r\n" + std::to_string(xref_at), "startxref\r\nabc"),
         ReadError::kNoStartxref},
        {"startxref off by one", replaced("startxref\r\n" + std::to_string(xref_at), "startxref\r\n" + std::to_string(xref_at + 1)),
         ReadError::kBadXref},
        {"a count beyond the file", replaced("1 1\r\n", "1 999999\r\n"), ReadError::kBadXref},
        {"a short entry", replaced(" 00000 n", " 00000 x"), ReadError::kBadXref},
        {"no /Size", replaced("/Size 2 ", ""), ReadError::kBadTrailer},
        {"/Prev to itself", replaced("/Size 2", "/Size 2 /Prev " + std::to_string(xref_at)), ReadError::kXrefLoop},
        {"/Prev into nothing", replaced("/Size 2", "/Size 2 /Prev 3"), ReadError::kBadXref},
    };
    for (const Case& c : cases) {
        CrossReference xref;
        EXPECT_EQ(Read(c.pdf, &xref), c.expected) << c.name;
    }
    // This one goes through PdfDocument::Open, as it is the document's answer to /Encrypt that is
    // checked.
    const std::string encrypted_pdf = replaced("/Size 2", "/Size 2 /Encrypt << /Filter /Standard >>");
    MemorySource encrypted(encrypted_pdf);
    PdfDocument doc;
    EXPECT_EQ(doc.Open(encrypted), ReadError::kEncrypted);
}

TEST(CrossReference, PrevChainsThatLoopAreRefused) {
    PdfText pdf;
    pdf.Add({1, "<< /Type /Catalog >>"});
    // 999999 holds six characters open for an offset that is not known until the second section is
    // written.
    const size_t first = pdf.Section("<< /Size 2 /Root 1 0 R /Prev 999999 >>");
    pdf.Add({1, "<< /Type /Catalog >>"});
    pdf.Section("<< /Size 2 /Root 1 0 R /Prev {prev} >>");
    std::string& text = pdf.Text();
    // The first section's /Prev now names the second.
    const std::string second = std::to_string(text.rfind("\r\nxref\r\n") + 2);
    // The offset is padded on the left with spaces to six characters, so no byte after it moves
    // and both sections stay where the offsets say: "312" would go in as three spaces and 312. The
    // min keeps the unsigned subtraction from wrapping.
    text.replace(text.find("999999"), 6, std::string(6 - std::min<size_t>(6, second.size()), ' ') + second);
    CrossReference xref;
    EXPECT_EQ(Read(text, &xref), ReadError::kXrefLoop);
    (void)first;
}

// A last revision whose end is cut short after its startxref line is read
// when it is whole (its marker's rest is all it lacks, eof_kept says how
// much of it is there); when one of its objects is missing or cut, the
// revision before it is read. A startxref line cut after a whole trailer
// is refused: the revision before it is not the file's last.
TEST(CrossReference, ARevisionCutShortIsReadOnlyWhenItIsWhole) {
    struct Case {
        const char* name;
        std::string added;  // the second revision's objects
        std::string tail;   // what is taken off the end ("" for nothing)
        size_t keep = 0;    // or else: how many bytes of the tail's start stay
        ReadError expected;
        bool newest;        // the second revision is read
        int eof_kept;
    };
    const std::string lang = "<< /Type /Catalog /Lang (en) >>";
    // The number after the tail is how much of it stays. The last two values of a refused case are
    // never compared. With the offset's digits last in the file, nothing tells a whole number from
    // one cut short, so that case is refused, while a lone CR after them is enough. /Length 900
    // over three bytes of data stands for a stream that was cut.
    const Case cases[] = {
        {"whole", "", "", 0, ReadError::kNone, true, 5},
        {"no marker", "", "%%EOF\r\n", 0, ReadError::kNone, true, 0},
        {"%%EO", "", "%%EOF\r\n", 4, ReadError::kNone, true, 4},
        {"%", "", "%%EOF\r\n", 1, ReadError::kNone, true, 1},
        {"no LF after the offset", "", "\n%%EOF\r\n", 0, ReadError::kNone, true, 0},
        {"a stream whose data is cut", "<< /Length 900 >>\r\nstream\r\nabc\r\nendstream", "%%EOF\r\n", 0,
         ReadError::kNone, false, 5},
        {"a stream whose data is whole", "<< /Length 3 >>\r\nstream\r\nabc\r\nendstream", "%%EOF\r\n", 0,
         ReadError::kNone, true, 0},
        {"an object that is not there", "<< /Type /Page >>", "%%EOF\r\n", 0, ReadError::kNone, false, 5},
        {"the offset without its line end", "", "\r\n%%EOF\r\n", 0, ReadError::kNoStartxref, false, 5},
        {"startxref without its offset", "", "startxref", 9, ReadError::kNoStartxref, false, 5},
        {"inside startxref", "", "startxref", 5, ReadError::kNoStartxref, false, 5},
        {"the trailer and nothing after it", "", "startxref", 0, ReadError::kNoStartxref, false, 5},
        {"inside the trailer", "", "/Prev", 0, ReadError::kNone, false, 5},
    };
    for (const Case& c : cases) {
        PdfText pdf;
        pdf.Add({1, "<< /Type /Catalog >>"});
        pdf.Section("<< /Size 2 /Root 1 0 R >>");
        pdf.Add({1, lang});
        if (!c.added.empty()) pdf.Add({2, c.added});
        pdf.Section("<< /Size 3 /Root 1 0 R /Prev {prev} >>");
        std::string text = pdf.Text();
        // An object the section lists that is not in the file: its entry
        // points at the section itself.
        if (c.added == "<< /Type /Page >>") {
            // The new header is as long as the old one, so no offset moves; the entry for object 2
            // now leads to a header with the number 9.
            const size_t object = text.rfind("2 0 obj");
            text.replace(object, 7, "9 0 obj");
        }
        // Both revisions contain the marker and the keywords, so the search runs from the end to
        // cut the newer one. With the tail "%%EOF\r\n" and 4 bytes kept, the file ends in "%%EO".
        if (!c.tail.empty()) text.resize(text.rfind(c.tail) + c.keep);
        CrossReference xref;
        ASSERT_EQ(Read(text, &xref), c.expected) << c.name;
        if (c.expected != ReadError::kNone) continue;
        EXPECT_EQ(xref.eof_kept, c.eof_kept) << c.name;
        // Only the second revision's trailer has /Prev, so its presence tells which of the two was
        // read.
        EXPECT_EQ(xref.trailer.Get("Prev") != nullptr, c.newest) << c.name;
    }
}

// A cross-reference stream with /W [1 2 1], /Index of two ranges and the
// PNG Up predictor, for an object stream holding the catalog and Pages.
TEST(CrossReference, StreamsWithPredictorsAndObjectStreams) {
    std::string pdf = "%PDF-1.5\n";
    const std::string catalog = "<</Type/Catalog/Pages 2 0 R>> ";
    // Pairs of object number and offset, counted from /First. The catalog is 30 bytes with its
    // closing space, so this is "1 0 2 30 ", 9 bytes long, and object 2 starts at byte 9 + 30 = 39
    // of the unpacked data.
    const std::string header_end = "1 0 2 " + std::to_string(catalog.size()) + " ";
    const std::string objects = header_end + catalog + "<</Type/Pages/Kids[]/Count 0>>";
    const std::string packed = Compress(objects);
    const size_t stm_at = pdf.size();
    pdf += "5 0 obj\n<< /Type /ObjStm /N 2 /First " + std::to_string(header_end.size()) +
           " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" + packed +
           "\nendstream\nendobj\n";
    const size_t xref_at = pdf.size();
    // Entries: 1 and 2 in stream 5, then 5 and 6 (this stream) at offsets.
    std::vector<std::vector<unsigned char>> rows = {
        {2, 0, 5, 0}, {2, 0, 5, 1},
        {1, static_cast<unsigned char>(stm_at >> 8), static_cast<unsigned char>(stm_at), 0},
        {1, static_cast<unsigned char>(xref_at >> 8), static_cast<unsigned char>(xref_at), 0}};
    // Each byte is stored as its difference from the byte above, modulo 256, and the first row is
    // taken against zeros. The object stream starts at byte 9, so the third row 1 0 9 0 under 2 0
    // 5 1 is stored as FF 00 04 FF.
    std::string filtered;
    std::vector<unsigned char> previous(4, 0);
    for (const auto& row : rows) {
        filtered += '\x02';  // Up
        for (size_t i = 0; i < 4; ++i) filtered += static_cast<char>(row[i] - previous[i]);
        previous = row;
    }
    const std::string data = Compress(filtered);
    // /Index gives two entries from object 1 and two from object 5, in the order of the rows, and
    // /Size is one more than the highest number, 6. /Columns counts the four bytes of an entry
    // without the filter byte before them.
    pdf += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 2 1] /Index [1 2 5 2] /Root 1 0 R /Filter /FlateDecode "
           "/DecodeParms << /Predictor 12 /Columns 4 >> /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           data + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    MemorySource s(pdf);
    PdfDocument doc;
    ASSERT_EQ(doc.Open(s), ReadError::kNone);
    EXPECT_TRUE(doc.Xref().stream_form);
    EXPECT_EQ(doc.Xref().entries.at(2).type, XrefEntry::Type::kCompressed);
    PdfObject pages;
    ASSERT_EQ(doc.Resolve({2, 0}, &pages), ReadError::kNone);
    EXPECT_TRUE(pages.Get("Type")->IsName("Pages"));
    // The exact text shows that the object was cut out at the right offset, without the catalog
    // before it.
    EXPECT_EQ(pages.raw, "<</Type/Pages/Kids[]/Count 0>>");

    // A wrong /Length is refused, not guessed around.
    std::string bad = pdf;
    const std::string length = "/Length " + std::to_string(data.size()) + " >>";
    // The last match is the cross-reference stream's own /Length, not the object stream's. It lies
    // after the start of object 6, so startxref stays right even if the number loses a digit.
    bad.replace(bad.rfind(length), length.size(), "/Length " + std::to_string(data.size() - 1) + " >>");
    MemorySource b(bad);
    EXPECT_EQ(doc.Open(b), ReadError::kBadStream);
}

TEST(FlateDecode, PngPredictorsUndoEveryFilter) {
    // Two rows of three bytes, one per filter type, against a known result.
    const std::string rows = std::string("\x01\x01\x01\x01", 4) + std::string("\x02\x01\x01\x01", 4) +
                             std::string("\x03\x02\x02\x02", 4) + std::string("\x04\x01\x00\x00", 4) +
                             std::string("\x00\x09\x08\x07", 4);
    std::string data = rows;
    PredictorParams p;
    // With 12, the first byte of each row still chooses that row's filter, so one call covers all
    // five.
    p.predictor = 12;
    p.columns = 3;
    ASSERT_EQ(Unpredict(p, &data), ReadError::kNone);
    // Row by row: Sub adds the byte to the left, 1 2 3; Up adds the one above, 2 3 4; Average adds
    // half the sum of both, rounded down, 3 5 6 (the last is 2 + (5 + 4) / 2 = 6); Paeth picks the
    // byte above each time, 4 5 6; None leaves 9 8 7.
    EXPECT_EQ(data, std::string("\x01\x02\x03\x02\x03\x04\x03\x05\x06\x04\x05\x06\x09\x08\x07", 15));
    // Filter types run from 0 to 4, so 7 is refused; the next input is shorter than one row of 1 +
    // 3 bytes.
    std::string bad = std::string("\x07\x01\x01\x01", 4);
    EXPECT_EQ(Unpredict(p, &bad), ReadError::kBadStream);
    std::string ragged("\x00\x01", 2);
    EXPECT_EQ(Unpredict(p, &ragged), ReadError::kBadStream);
    std::string out;
    EXPECT_EQ(Inflate("not zlib", 1000, &out), ReadError::kBadStream);
    EXPECT_EQ(Inflate(Compress(std::string(5000, 'a')), 1000, &out), ReadError::kBadStream);  // over the bound
}

// A sparse file of 5 GiB: the objects and the table beyond 4 GiB.
class SparseSource final : public ByteSource {
public:
    // Does not change the size: SetSize must be called too, or reads come back empty.
    void Put(uint64_t at, std::string bytes) { chunks_[at] = std::move(bytes); }
    void SetSize(uint64_t size) { size_ = size; }
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, size_t length, std::string* out) override {
        // A read is cut at the end of the file and is empty from there on: with a size of 100, 64
        // bytes asked for at 90 give 10. Gaps read as spaces, which are white space in a PDF.
        out->assign(static_cast<size_t>(std::min<uint64_t>(length, offset < size_ ? size_ - offset : 0)), ' ');
        // Copies the part of each chunk that falls inside the window, so a read may start or end
        // in the middle of one.
        for (const auto& [at, bytes] : chunks_)
            for (size_t i = 0; i < bytes.size(); ++i)
                if (at + i >= offset && at + i < offset + out->size()) (*out)[at + i - offset] = bytes[i];
        return true;
    }

private:
    std::map<uint64_t, std::string> chunks_;
    uint64_t size_ = 0;
};

TEST(CrossReference, OffsetsBeyondFourGibibytes) {
    // More than 2^32 (4,294,967,296), and ten digits long, so it fills the entry's offset field
    // without padding. Cut to 32 bits it would be 405,032,704, which lies in the gap of spaces,
    // and the catalog would not be found.
    const uint64_t base = 4'700'000'000ull;
    SparseSource s;
    s.Put(0, "%PDF-1.4\n");
    const std::string catalog = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    s.Put(base, catalog);
    const uint64_t xref_at = base + catalog.size();
    const std::string tail = "xref\n0 2\n0000000000 65535 f \n" + std::to_string(base) +
                             " 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref_at) +
                             "\n%%EOF\n";
    s.Put(xref_at, tail);
    // The file must end right after the tail, since startxref is looked for at the end.
    s.SetSize(xref_at + tail.size());
    PdfDocument doc;
    ASSERT_EQ(doc.Open(s), ReadError::kNone);
    EXPECT_EQ(doc.Xref().startxref, xref_at);
    PdfObject o;
    ASSERT_EQ(doc.Resolve({1, 0}, &o), ReadError::kNone);
    EXPECT_TRUE(o.Get("Type")->IsName("Catalog"));
}

}  // namespace
}  // namespace pellucid::pdfread
