// SPDX-License-Identifier: Apache-2.0
#include "pdfread/cross_reference.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdfread/lexer.h"
#include "pdfread/object_parser.h"
#include "pdfread/read_detail.h"
#include "pdfread/stream_data.h"

namespace pellucid::pdfread {
namespace {

// A file has at most this many sections: a bound on hostile chains.
constexpr size_t kMaxSections = 100000;
// How far back from the end the tail is searched for.
constexpr uint64_t kTailSearch = 1024 * 1024;

// A failed read makes At() return -1, which the parsing code takes for malformed input. Asking the
// source first keeps an I/O error from being reported as a damaged file. Passing kNone turns the
// call into a plain check that no read has failed so far.
ReadError Fail(ByteSource& source, ReadError e) { return source.Failed() ? ReadError::kRead : e; }

// Each section goes through here, so the order of the calls decides which revision wins. A free
// entry takes its place in the map as well: an object deleted by a newer section is not brought
// back by an older one.
void Merge(CrossReference* xref, uint32_t number, const XrefEntry& entry) {
    // Newer sections are read first: an entry already set stays.
    xref->entries.emplace(number, entry);
    // Free entries count too, and so does a number whose entry was already set.
    if (number > xref->highest_object) xref->highest_object = number;
}

// No bounds check is needed: past the end At() gives -1, which equals no unsigned char, so a word
// cut off by the end of the file does not match.
bool Matches(ByteSource& s, uint64_t at, const char* word) {
    for (size_t i = 0; word[i] != 0; ++i)
        if (s.At(at + i) != static_cast<unsigned char>(word[i])) return false;
    return true;
}

// The last occurrence of word that starts before end, searched back at most
// kTailSearch bytes.
bool FindBackward(ByteSource& s, uint64_t end, const char* word, uint64_t* at) {
    // The bound is clamped at 0 because end - kTailSearch would wrap in a file shorter than the
    // search range.
    const uint64_t floor = end > kTailSearch ? end - kTailSearch : 0;
    // The test comes before the decrement, so p runs from end - 1 down to floor itself and does
    // not wrap when floor is 0. The word has to start before end but may reach past it.
    for (uint64_t p = end; p-- > floor;) {
        if (s.At(p) == static_cast<unsigned char>(word[0]) && Matches(s, p, word)) {
            *at = p;
            return true;
        }
        // After a failed read the bytes outside the window all read as -1; going on would only
        // walk the rest of the range for nothing.
        if (s.Failed()) return false;
    }
    return false;
}

}  // namespace

// Reads the table token by token with one lexer, which then stands right after "trailer" for the
// dictionary. Entries are merged as they are read, so xref may hold part of the table when an
// error is returned.
ReadError ReadClassicSection(ByteSource& source, uint64_t offset, CrossReference* xref, PdfObject* trailer) {
    Lexer lexer(source, offset);
    const Token head = lexer.Next();
    // The lexer skips white space before a token, so the start is compared as well: the offset has
    // to point at the "x" itself, not a byte before it.
    if (head.kind != TokenKind::kKeyword || head.text != "xref" || head.start != offset)
        return Refuse(Fail(source, ReadError::kBadXref), "no cross-reference table at offset %" PRIu64, offset);
    for (;;) {
        const Token first = lexer.Next();
        if (first.kind == TokenKind::kKeyword && first.text == "trailer") break;
        const Token count = lexer.Next();
        // The sum is one past the last object number, hence the limit of UINT32_MAX + 1: a
        // subsection "4294967295 1" still fits. With 180 bytes left, a count of 10 passes and 11
        // is refused before the loop starts.
        if (first.kind != TokenKind::kInteger || count.kind != TokenKind::kInteger || first.integer < 0 ||
            count.integer < 0 || first.integer + count.integer > static_cast<int64_t>(UINT32_MAX) + 1 ||
            // Each entry takes at least 18 bytes: a count beyond the rest of
            // the file is no count.
            static_cast<uint64_t>(count.integer) > (source.Size() - lexer.Position()) / 18)
            return Refuse(Fail(source, ReadError::kBadXref),
                          "the cross-reference table at offset %" PRIu64 " has a malformed subsection header",
                          offset);
        for (int64_t i = 0; i < count.integer; ++i) {
            // Since an entry is read as three tokens, its padding and line ends do not have to
            // make up a fixed 20 bytes.
            const Token field1 = lexer.Next();
            const Token field2 = lexer.Next();
            const Token type = lexer.Next();
            if (field1.kind != TokenKind::kInteger || field2.kind != TokenKind::kInteger || field1.integer < 0 ||
                field2.integer < 0 || field2.integer > 99999 || type.kind != TokenKind::kKeyword ||
                (type.text != "n" && type.text != "f") || (type.text == "n" && field2.integer > 65535))
                return Refuse(Fail(source, ReadError::kBadXref),
                              "the cross-reference table at offset %" PRIu64
                              " has a malformed entry for object %" PRId64,
                              offset, first.integer + i);
            XrefEntry e;
            // A free entry's generation may exceed 65535 (MuPDF writes 65536
            // for object 0): it names no object that could be used.
            e.generation = static_cast<uint32_t>(field2.integer);
            // An in-use entry at offset 0 points at the header: it names no
            // object, and reads as free.
            if (type.text == "n" && field1.integer > 0) {
                e.type = XrefEntry::Type::kInUse;
                e.offset = static_cast<uint64_t>(field1.integer);
            }
            // Object numbers are not stored but counted from the header: "5 3" gives its three
            // entries to objects 5, 6 and 7.
            Merge(xref, static_cast<uint32_t>(first.integer + i), e);
        }
    }
    // The lexer has just consumed "trailer", so the next object is the dictionary.
    if (const ReadError e = ParseObject(lexer, trailer); e != ReadError::kNone) return e;
    if (trailer->kind != PdfObject::Kind::kDictionary)
        return Refuse(ReadError::kBadTrailer, "the trailer of the table at offset %" PRIu64 " is not a dictionary",
                      offset);
    return ReadError::kNone;
}

// Reads one cross-reference stream: its object header, its dictionary, then the decoded data cut
// into fixed-width entries. The dictionary is handed back in dict because it also serves as the
// section's trailer. Entries merged before a bad one stay in xref when the call fails.
ReadError ReadXrefStream(ByteSource& source, uint64_t offset, CrossReference* xref, PdfObject* dict) {
    Lexer lexer(source, offset);
    // The object's number is not known beforehand, so the header is read once to learn it, and the
    // lexer goes back to offset for the full parse, which wants the reference.
    const Token n = lexer.Next();
    const Token g = lexer.Next();
    if (n.kind != TokenKind::kInteger || g.kind != TokenKind::kInteger || n.integer < 0 || g.integer < 0 ||
        n.integer > UINT32_MAX || g.integer > 65535)
        return Refuse(Fail(source, ReadError::kBadXref),
                      "no cross-reference table or stream at offset %" PRIu64, offset);
    const auto number = static_cast<uint32_t>(n.integer);
    lexer.Seek(offset);
    // A malformed object here means a malformed cross-reference section, so kBadObject is reported
    // as kBadXref; other errors keep their own code.
    if (const ReadError e = ParseIndirectObject(
            lexer, {static_cast<uint32_t>(n.integer), static_cast<uint32_t>(g.integer)}, dict);
        e != ReadError::kNone)
        return e == ReadError::kBadObject
                   ? Refuse(ReadError::kBadXref, "cross-reference stream %u at offset %" PRIu64 " is malformed",
                            number, offset)
                   : e;
    const PdfObject* type = dict->Get("Type");
    if (dict->kind != PdfObject::Kind::kStream || type == nullptr || !type->IsName("XRef"))
        return Refuse(ReadError::kBadXref, "object %u at offset %" PRIu64 " is not a cross-reference stream", number,
                      offset);
    // A cross-reference stream's /Length is direct: nothing can be looked
    // up before the table is read.
    if (dict->stream_length == UINT64_MAX)
        return Refuse(ReadError::kBadXref, "cross-reference stream %u: its /Length is not a direct number", number);
    const PdfObject* w = dict->Get("W");
    const PdfObject* size = dict->Get("Size");
    if (w == nullptr || w->kind != PdfObject::Kind::kArray || w->items.size() != 3)
        return Refuse(ReadError::kBadXref, "cross-reference stream %u: /W is not an array of three numbers", number);
    // /Size is required here even when /Index is given, though its value is used only without one.
    // One past the highest 32-bit object number is still in range.
    if (size == nullptr || size->kind != PdfObject::Kind::kInteger || size->integer < 0 ||
        size->integer > static_cast<int64_t>(UINT32_MAX) + 1)
        return Refuse(ReadError::kBadXref, "cross-reference stream %u: /Size is missing or out of range", number);
    int widths[3];
    for (int i = 0; i < 3; ++i) {
        const PdfObject& wi = w->items[i];
        if (wi.kind != PdfObject::Kind::kInteger)
            return Refuse(ReadError::kBadXref, "cross-reference stream %u: /W is not an array of three numbers",
                          number);
        // Clamped before the cast: a width such as 4294967297 would otherwise narrow to 1 and
        // pass. Both -1 and 99 lie outside the 0 to 8 tested next, where the message prints the
        // numbers as written.
        widths[i] = static_cast<int>(wi.integer < 0 ? -1 : wi.integer > 99 ? 99 : wi.integer);
    }
    // Eight bytes is the most that the 64-bit value built by field() below can hold.
    for (int i = 0; i < 3; ++i)
        if (widths[i] < 0 || widths[i] > 8)
            return Refuse(ReadError::kBadXref, "cross-reference stream %u: /W [%" PRId64 " %" PRId64 " %" PRId64
                          "] is not supported (each field 0 to 8 bytes)",
                          number, w->items[0].integer, w->items[1].integer, w->items[2].integer);
    const size_t entry_size = static_cast<size_t>(widths[0] + widths[1] + widths[2]);
    // An entry without bytes would make the division by entry_size below a division by zero.
    if (entry_size == 0)
        return Refuse(ReadError::kBadXref, "cross-reference stream %u: /W [0 0 0] has no fields", number);
    // Pairs of first object number and count, in the order the data stores their entries.
    std::vector<std::pair<int64_t, int64_t>> ranges;
    if (const PdfObject* index = dict->Get("Index"); index != nullptr) {
        if (index->kind != PdfObject::Kind::kArray || index->items.size() % 2 != 0)
            return Refuse(ReadError::kBadXref, "cross-reference stream %u: /Index is not an array of number pairs",
                          number);
        // /Index [0 1 10 3] names objects 0, 10, 11 and 12, stored one after another in the data.
        for (size_t i = 0; i < index->items.size(); i += 2) {
            const PdfObject &a = index->items[i], &b = index->items[i + 1];
            if (a.kind != PdfObject::Kind::kInteger || b.kind != PdfObject::Kind::kInteger || a.integer < 0 ||
                b.integer < 0 || a.integer + b.integer > static_cast<int64_t>(UINT32_MAX) + 1)
                return Refuse(ReadError::kBadXref,
                              "cross-reference stream %u: /Index pair %zu is not a range of object numbers", number,
                              i / 2 + 1);
            ranges.emplace_back(a.integer, b.integer);
        }
    } else {
        // Without /Index the data covers objects 0 up to /Size - 1.
        ranges.emplace_back(0, size->integer);
    }
    std::string data;
    // A read or memory failure says nothing about the stream, so it is passed on as it is; the
    // other errors are reported with the stream's number.
    if (const ReadError e = ReadStreamData(source, *dict, kMaxStructureStream, &data); e != ReadError::kNone)
        return e == ReadError::kRead || e == ReadError::kNoMemory ? e
               : e == ReadError::kUnsupportedFilter
                   ? Refuse(e, "cross-reference stream %u: /Filter %.60s is not supported (only /FlateDecode)", number,
                            dict->Get("Filter") != nullptr ? dict->Get("Filter")->raw.c_str() : "")
                   : Refuse(e, "the data of cross-reference stream %u cannot be read (%s)", number, ReadErrorText(e));
    uint64_t total = 0;
    for (const auto& r : ranges) total += static_cast<uint64_t>(r.second);
    // This check is what lets field() below index the data without a test of its own. Dividing
    // avoids a product that could overflow: 10 bytes of data with 4-byte entries hold 2, and the
    // odd bytes at the end are ignored.
    if (total > data.size() / entry_size)
        return Refuse(ReadError::kBadXref,
                      "cross-reference stream %u: /Index or /Size names %" PRIu64 " entries, its data holds %zu",
                      number, total, data.size() / entry_size);
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    size_t pos = 0;
    // Reads one big-endian number and moves pos past it: the bytes 01 2C give 300. A width of 0
    // consumes nothing and gives the fallback, which is how a field left out of the data gets its
    // default.
    auto field = [&](int width, uint64_t fallback) {
        if (width == 0) return fallback;
        uint64_t v = 0;
        for (int i = 0; i < width; ++i) v = (v << 8) | d[pos++];
        return v;
    };
    for (const auto& r : ranges) {
        for (int64_t i = 0; i < r.second; ++i) {
            // The three calls share pos and must run in this order, type first. A missing type
            // field means type 1, an object stored plainly.
            const uint64_t t = field(widths[0], 1), f2 = field(widths[1], 0), f3 = field(widths[2], 0);
            XrefEntry e;
            if (t == 1) {
                if (f3 > 65535)
                    return Refuse(ReadError::kBadXref, "cross-reference stream %u: object %" PRId64
                                  " has generation %" PRIu64, number, r.first + i, f3);
                // As in a classic table, offset 0 leaves the entry at its defaults, and it is
                // merged in that state.
                if (f2 > 0) {
                    e.type = XrefEntry::Type::kInUse;
                    e.offset = f2;
                    e.generation = static_cast<uint32_t>(f3);
                }
            } else if (t == 2) {
                if (f2 > UINT32_MAX || f3 > UINT32_MAX)
                    return Refuse(ReadError::kBadXref, "cross-reference stream %u: object %" PRId64
                                  " is in object stream %" PRIu64 ", out of range", number, r.first + i, f2);
                // For a compressed object the offset member holds the number of its object stream
                // and the generation member the third field. Code that uses an entry has to look
                // at its type before taking offset for a file position.
                e.type = XrefEntry::Type::kCompressed;
                e.offset = f2;
                e.generation = static_cast<uint32_t>(f3);
            } else if (t != 0) {
                // Other types are reserved and read as null objects.
                continue;
            }
            Merge(xref, static_cast<uint32_t>(r.first + i), e);
        }
    }
    return ReadError::kNone;
}

namespace {

// The sections from xref->startxref back through /Prev, merged newest
// first; listed (when not null) takes the entries of the newest one.
ReadError ReadSections(ByteSource& source, CrossReference* xref, std::vector<std::pair<uint32_t, XrefEntry>>* listed) {
    // Offsets of all sections read so far, those reached through /XRefStm included.
    std::set<uint64_t> seen;
    uint64_t at = xref->startxref;
    bool newest = true;
    for (;;) {
        // The offset is recorded before the section is read, so a /Prev that points at its own
        // section is caught on the next round.
        if (!seen.insert(at).second)
            return Refuse(ReadError::kXrefLoop, "the /Prev chain comes back to the section at offset %" PRIu64, at);
        if (seen.size() > kMaxSections)
            return Refuse(ReadError::kBadXref, "the /Prev chain has more than %zu sections", kMaxSections);
        PdfObject trailer;
        // This lexer only looks at the first token to tell the two forms apart; the section
        // readers start again at the same offset.
        Lexer probe(source, at);
        const Token first = probe.Next();
        if (first.start != at)
            return Refuse(Fail(source, ReadError::kBadXref), "no cross-reference section at offset %" PRIu64, at);
        // Set before the section is parsed, so it still tells that startxref led to something like
        // a section when the parse then fails.
        if (newest)
            xref->section_found = (first.kind == TokenKind::kKeyword && first.text == "xref") ||
                                  first.kind == TokenKind::kInteger;
        if (first.kind == TokenKind::kKeyword && first.text == "xref") {
            // A hybrid file's stream holds the objects its table leaves out,
            // and is read before the table of the same section.
            CrossReference table;
            // The table has to be read first, since its trailer names the stream, yet the stream's
            // entries must win. Keeping the table apart until the stream is merged gives that
            // order.
            if (const ReadError e = ReadClassicSection(source, at, &table, &trailer); e != ReadError::kNone) return e;
            if (const PdfObject* stm = trailer.Get("XRefStm"); stm != nullptr) {
                if (stm->kind != PdfObject::Kind::kInteger || stm->integer <= 0)
                    return Refuse(ReadError::kBadXref, "the trailer at offset %" PRIu64 " has a malformed /XRefStm",
                                  at);
                const auto stm_at = static_cast<uint64_t>(stm->integer);
                // A stream that is also a /Prev target of a newer section, or is named by two
                // trailers, counts as a loop.
                if (!seen.insert(stm_at).second)
                    return Refuse(ReadError::kXrefLoop,
                                  "the /XRefStm at offset %" PRIu64 " is a section the chain has read already", stm_at);
                // The stream's own dictionary is dropped: the chain goes on through the /Prev of
                // the table's trailer.
                PdfObject ignored;
                if (const ReadError e = ReadXrefStream(source, stm_at, xref, &ignored); e != ReadError::kNone) return e;
            }
            for (const auto& [number, entry] : table.entries) Merge(xref, number, entry);
        } else if (first.kind == TokenKind::kInteger) {
            if (const ReadError e = ReadXrefStream(source, at, xref, &trailer); e != ReadError::kNone) return e;
            if (newest) xref->stream_form = true;
        } else {
            return Refuse(Fail(source, ReadError::kBadXref), "no cross-reference section at offset %" PRIu64, at);
        }
        if (newest) {
            // Copied now because the map holds the newest section alone at this point; the next
            // round mixes older entries in.
            if (listed != nullptr) listed->assign(xref->entries.begin(), xref->entries.end());
            // /Size is not needed to read the file: any integer is taken,
            // and writers count from the highest number in use.
            const PdfObject* s = trailer.Get("Size");
            if (s == nullptr || s->kind != PdfObject::Kind::kInteger)
                return Refuse(ReadError::kBadTrailer, "the last trailer has no /Size number");
            xref->size = s->integer;
            // When the trailer is the dictionary of a cross-reference stream, it still carries the
            // place of that stream's data, which is cleared here.
            trailer.stream_offset = trailer.stream_length = 0;
            xref->trailer = std::move(trailer);
            newest = false;
            // The local trailer has been moved from, so /Prev is taken from the stored one, and
            // this branch moves on to the next section by itself.
            const PdfObject* prev = xref->trailer.Get("Prev");
            if (prev == nullptr) break;
            if (prev->kind != PdfObject::Kind::kInteger || prev->integer < 0)
                return Refuse(ReadError::kBadXref, "the section at offset %" PRIu64 " has a malformed /Prev", at);
            at = static_cast<uint64_t>(prev->integer);
            continue;
        }
        // Of an older section's trailer only /XRefStm and /Prev are used; the rest is dropped with
        // it.
        const PdfObject* prev = trailer.Get("Prev");
        if (prev == nullptr) break;
        if (prev->kind != PdfObject::Kind::kInteger || prev->integer < 0)
            return Refuse(ReadError::kBadXref, "the section at offset %" PRIu64 " has a malformed /Prev", at);
        at = static_cast<uint64_t>(prev->integer);
    }
    return ReadError::kNone;
}

// Whether every object of the newest section that is stored plainly is
// where its entry says and whole before limit (a stream up to its
// "endstream"): a revision is whole only with all its objects.
ReadError CheckObjectsPresent(ByteSource& source, const CrossReference& xref,
                              const std::vector<std::pair<uint32_t, XrefEntry>>& listed, uint64_t limit) {
    for (const auto& [number, entry] : listed) {
        if (entry.type != XrefEntry::Type::kInUse) continue;
        if (entry.offset >= limit) return ReadError::kBadObject;
        // The lexer ends at limit too, so an object cut off there cannot be completed by the bytes
        // of the startxref line.
        Lexer lexer(source, entry.offset, limit);
        PdfObject object;
        if (const ReadError e = ParseIndirectObject(lexer, {number, entry.generation}, &object); e != ReadError::kNone)
            return e;
        if (object.kind != PdfObject::Kind::kStream) continue;
        // UINT64_MAX stands for a /Length that is not a direct number.
        uint64_t length = object.stream_length;
        if (length == UINT64_MAX) {
            // An indirect /Length: its object is looked at where the table
            // puts it (one in an object stream is left to the reader).
            const ObjectRef ref = object.Get("Length")->ref;
            // Looked up among all entries rather than in listed: an older section may have written
            // the length object.
            const auto it = xref.entries.find(ref.number);
            if (it == xref.entries.end() || it->second.type == XrefEntry::Type::kFree ||
                (it->second.type == XrefEntry::Type::kInUse && it->second.offset >= limit))
                return ReadError::kBadStream;
            if (it->second.type == XrefEntry::Type::kCompressed) continue;
            Lexer at(source, it->second.offset, limit);
            PdfObject value;
            if (ParseIndirectObject(at, ref, &value) != ReadError::kNone || value.kind != PdfObject::Kind::kInteger ||
                value.integer < 0)
                return Fail(source, ReadError::kBadStream);
            length = static_cast<uint64_t>(value.integer);
        }
        // Written as a subtraction so that a huge offset or length cannot wrap. With limit 1000
        // and length 300 the data may start at 700 at the latest; testing length first keeps limit
        // - length from going below 0.
        if (length > limit || object.stream_offset > limit - length) return ReadError::kBadStream;
        Lexer after(source, object.stream_offset + length, limit);
        const Token end = after.Next();
        if (end.kind != TokenKind::kKeyword || end.text != "endstream") return Fail(source, ReadError::kBadStream);
    }
    // Reports a read failure that none of the checks above noticed.
    return Fail(source, ReadError::kNone);
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// Whether the last object before end, whose "endobj" ends there, is a
// cross-reference stream. Its "N G obj" is the nearest one before it that
// reads as an object (an "obj" inside stream data does not).
bool EndsWithXrefStream(ByteSource& s, uint64_t from, uint64_t end) {
    // The caller has matched "endobj" between from and end, so neither this difference nor end - 6
    // wraps.
    const uint64_t floor = end - from > kTailSearch ? end - kTailSearch : from;
    // Starting before the last six bytes leaves out the closing "endobj" itself. Other "endobj"
    // words fail the test for white space before "obj".
    for (uint64_t p = end - 6; p-- > floor;) {
        if (s.At(p) != 'o' || !Matches(s, p, "obj") || p == 0 || !IsPdfWhiteSpace(s.At(p - 1))) {
            if (s.Failed()) return false;
            continue;
        }
        // Back over "N G " to where the header starts.
        uint64_t h = p;
        // Two rounds, generation then number: from the "o" of "12 0 obj" the first stops at "0"
        // and the second at the "1" of 12. If digits are missing, h stays where it is and the
        // token checks below reject the place.
        for (int field = 0; field < 2; ++field) {
            while (h > floor && IsPdfWhiteSpace(s.At(h - 1))) --h;
            const uint64_t digits_end = h;
            while (h > floor && IsDigit(s.At(h - 1))) --h;
            if (h == digits_end) break;
        }
        Lexer header(s, h, end);
        PdfObject object;
        const Token n = header.Next();
        if (n.kind != TokenKind::kInteger || n.integer < 0 || n.integer > UINT32_MAX) continue;
        const Token g = header.Next();
        if (g.kind != TokenKind::kInteger || g.integer < 0 || g.integer > 65535) continue;
        header.Seek(h);
        if (ParseIndirectObject(header, {static_cast<uint32_t>(n.integer), static_cast<uint32_t>(g.integer)},
                                &object) != ReadError::kNone)
            continue;
        // The last object: it decides.
        const PdfObject* type = object.Get("Type");
        // An indirect /Length, kept as UINT64_MAX, is refused by the comparison with end, which
        // also keeps end - stream_length from wrapping.
        if (object.kind != PdfObject::Kind::kStream || type == nullptr || !type->IsName("XRef") ||
            object.stream_length > end || object.stream_offset > end - object.stream_length)
            return false;
        // The "endobj" found must end exactly at end; otherwise this is an earlier object and
        // something else lies between.
        Lexer after(s, object.stream_offset + object.stream_length, end);
        const Token stream_end = after.Next();
        const Token object_end = after.Next();
        return stream_end.kind == TokenKind::kKeyword && stream_end.text == "endstream" &&
               object_end.kind == TokenKind::kKeyword && object_end.text == "endobj" && object_end.end == end &&
               !s.Failed();
    }
    return false;
}

}  // namespace

// Works backward from the last byte: a partial marker, a line end, the offset's digits, then
// "startxref". A file that ends in a whole "%%EOF" gives false, and *end is written only on
// success.
bool FindCutEnd(ByteSource& s, CutEnd* end) {
    static const char kEof[] = "%%EOF";
    const uint64_t size = s.Size();
    // The longest part of "%%EOF" that ends the file on a line of its own.
    uint8_t kept = 0;
    // Longest first: a file ending in a line end and "%%E" fails for 4 and matches for 3. None
    // kept is fine too, when the file stops right after the offset's line.
    for (uint8_t k = 4; k > 0 && kept == 0; --k) {
        if (size <= k) continue;
        bool match = IsLineEnd(s.At(size - k - 1));
        for (uint8_t i = 0; i < k && match; ++i) match = s.At(size - k + i) == static_cast<unsigned char>(kEof[i]);
        if (match) kept = k;
    }
    uint64_t p = size - kept;
    // A line end must follow the number, as without it the number may itself be cut: 1234 could be
    // the start of 12345.
    if (p == 0 || !IsLineEnd(s.At(p - 1))) return false;
    while (p > 0 && IsPdfWhiteSpace(s.At(p - 1))) --p;
    const uint64_t digits_end = p;
    while (p > 0 && IsDigit(s.At(p - 1)) && digits_end - p < 19) --p;
    // At most 19 digits are taken, which fit in 64 bits; a further digit before them makes the
    // number too long and it is refused.
    if (p == digits_end || (p > 0 && IsDigit(s.At(p - 1)))) return false;
    uint64_t offset = 0;
    for (uint64_t i = p; i < digits_end; ++i) offset = offset * 10 + static_cast<uint64_t>(s.At(i) - '0');
    const uint64_t digits_at = p;
    while (p > 0 && IsPdfWhiteSpace(s.At(p - 1))) --p;
    // White space has to separate the keyword from the number, and p < 9 is tested before p - 9 is
    // formed.
    if (p == digits_at || p < 9 || !Matches(s, p - 9, "startxref")) return false;
    // The keyword must stand as a word of its own: ">>startxref" passes, "xstartxref" does not.
    if (p > 9 && !IsPdfWhiteSpace(s.At(p - 10)) && !IsPdfDelimiter(s.At(p - 10))) return false;
    // One test covers all reads above, since a source that has failed stays failed.
    if (s.Failed()) return false;
    end->startxref_at = p - 9;
    end->offset = offset;
    end->eof_kept = kept;
    return true;
}

// from is the end of the last whole "%%EOF". True means that what follows looks like a later
// revision broken off at its startxref line; other trailing bytes give false.
bool EndsInCutStartxrefLine(ByteSource& s, uint64_t from) {
    static const char kWord[] = "startxref";
    const uint64_t size = s.Size();
    if (from >= size) return false;
    // The keyword and an offset that no line end follows.
    uint64_t p = size;
    while (p > from && IsDigit(s.At(p - 1))) --p;
    // The file ends in digits: they count when "startxref" and white space stand before them, all
    // of it after from, as in "startxref", a line end and "12".
    if (p < size) {
        uint64_t q = p;
        while (q > from && IsPdfWhiteSpace(s.At(q - 1))) --q;
        return q < p && q >= from + 9 && Matches(s, q - 9, kWord);
    }
    // Else the file ends with the keyword or a part of it (or nothing of
    // it), after the section's end.
    while (p > from && IsPdfWhiteSpace(s.At(p - 1))) --p;
    size_t part = 0;
    // Looks for the longest beginning of the keyword that ends the file: "star" gives 4. With 0
    // the file stops before the keyword, and what precedes it has to decide.
    for (size_t k = 9; k > 0 && part == 0; --k) {
        if (p < from + k) continue;
        bool match = true;
        for (size_t i = 0; i < k && match; ++i) match = s.At(p - k + i) == static_cast<unsigned char>(kWord[i]);
        if (match) part = k;
    }
    uint64_t q = p - part;
    while (q > from && IsPdfWhiteSpace(s.At(q - 1))) --q;
    // A section ends in one of two ways: a cross-reference stream with "endobj", a classic table
    // with the ">>" of its trailer.
    if (q >= from + 6 && Matches(s, q - 6, "endobj")) return EndsWithXrefStream(s, from, q);
    if (q < from + 2 || s.At(q - 1) != '>' || s.At(q - 2) != '>') return false;
    // A whole trailer dictionary that ends there.
    uint64_t trailer = 0;
    // The backward search does not know from, so a "trailer" found in the earlier revision is
    // ruled out here.
    if (!FindBackward(s, q, "trailer", &trailer) || trailer < from) return false;
    Lexer lexer(s, trailer + 7, q);
    PdfObject dictionary;
    if (ParseObject(lexer, &dictionary) != ReadError::kNone || dictionary.kind != PdfObject::Kind::kDictionary)
        return false;
    lexer.SkipWhiteSpace();
    // The dictionary has to reach exactly to q; anything between it and q means the section did
    // not end there.
    return lexer.Position() == q && !s.Failed();
}

// Two attempts: first the end of the file as a revision with a cut marker, then the last whole
// "%%EOF". xref is reset before each, so entries from a failed first attempt do not win over those
// of the second.
ReadError ReadCrossReference(ByteSource& source, CrossReference* xref) {
    *xref = CrossReference{};
    const uint64_t size = source.Size();
    if (size < 16) return ReadError::kTooShort;
    if (!Matches(source, 0, "%PDF-")) return Fail(source, ReadError::kNotPdf);
    // A revision whose end was cut short is read when it is whole but for
    // its marker; otherwise the file is read up to its last "%%EOF".
    if (CutEnd cut; FindCutEnd(source, &cut) && cut.offset > 0 && cut.offset < cut.startxref_at) {
        xref->startxref = cut.offset;
        xref->startxref_at = cut.startxref_at;
        // No whole marker exists here, so the revision runs to the end of the file.
        xref->eof_end = size;
        std::vector<std::pair<uint32_t, XrefEntry>> listed;
        ReadError e = ReadSections(source, xref, &listed);
        if (e == ReadError::kNone) e = CheckObjectsPresent(source, *xref, listed, cut.startxref_at);
        if (e == ReadError::kNone) {
            xref->eof_kept = cut.eof_kept;
            return e;
        }
        // Falling back after an I/O error could present an older revision as the current one, so
        // the error is returned instead.
        if (source.Failed()) return ReadError::kRead;
        *xref = CrossReference{};
    }
    uint64_t eof = 0, startxref = 0;
    if (!FindBackward(source, size, "%%EOF", &eof) || !FindBackward(source, eof, "startxref", &startxref))
        return Fail(source, ReadError::kNoStartxref);
    // Bounded by the marker, so that the kEnd asked for below means nothing but the offset stands
    // between "startxref" and "%%EOF".
    Lexer tail(source, startxref + 9, eof);
    const Token offset = tail.Next();
    // The section has to lie before the startxref line that names it, and offset 0 is refused.
    if (offset.kind != TokenKind::kInteger || offset.integer <= 0 || static_cast<uint64_t>(offset.integer) >= startxref ||
        tail.Next().kind != TokenKind::kEnd)
        return Fail(source, ReadError::kNoStartxref);
    // A later revision whose startxref line is cut: the one before it is
    // not the file's last.
    if (EndsInCutStartxrefLine(source, eof + 5)) return Fail(source, ReadError::kNoStartxref);
    xref->startxref = static_cast<uint64_t>(offset.integer);
    xref->eof_end = eof + 5;
    xref->startxref_at = startxref;
    // No list is asked for: with a whole marker the objects are not checked one by one.
    return ReadSections(source, xref, nullptr);
}

}  // namespace pellucid::pdfread
