// SPDX-License-Identifier: Apache-2.0
#include "pdfread/object_parser.h"

namespace pellucid::pdfread {
namespace {

// The bytes were just read by the lexer: they come from the source's window,
// not from a read of their own.
std::string RawBytes(Lexer& lexer, uint64_t start, uint64_t end) {
    std::string raw;
    ByteSource& source = lexer.Source();
    // A long array or dictionary may not lie wholly in the window; its bytes are then read again
    // one by one below.
    if (std::string_view bytes; source.InWindow(start, end, &bytes)) return std::string(bytes);
    raw.reserve(static_cast<size_t>(end > start ? end - start : 0));
    for (uint64_t p = start; p < end; ++p) {
        const int c = source.At(p);
        if (c < 0) break;
        raw += static_cast<char>(c);
    }
    return raw;
}

// Declared ahead because ParseFromToken calls it for the entries that kOutline leaves out.
ReadError SkipFromToken(Lexer& lexer, const Token& t, int depth);

// Compares decoded names, so "/T#79pe" counts as Type. Length has to be among them:
// ParseIndirectObject looks it up for a stream in either scope.
bool OutlineKey(const std::string& key) { return key == "Type" || key == "Kids" || key == "Length"; }

// After an integer: "G R" makes a reference. The position is put back
// when the next two tokens are not that.
bool TryReference(Lexer& lexer, const Token& first, PdfObject* object) {
    // The first integer is already consumed, so this is the place right after it. In "[1 2 3]" the
    // 1 reads ahead over 2 and 3, finds no R and comes back here, and the 2 is then read again as
    // an item of its own.
    const uint64_t back = lexer.Position();
    const Token g = lexer.Next();
    // These bounds make both casts to uint32_t below lossless. A number outside them is left as a
    // plain integer, and an "R" after it is then refused as an unknown keyword.
    if (g.kind == TokenKind::kInteger && g.integer >= 0 && g.integer <= 65535 && first.integer >= 0 &&
        first.integer <= UINT32_MAX) {
        const Token r = lexer.Next();
        if (r.kind == TokenKind::kKeyword && r.text == "R") {
            object->kind = PdfObject::Kind::kReference;
            object->ref = {static_cast<uint32_t>(first.integer), static_cast<uint32_t>(g.integer)};
            object->raw = RawBytes(lexer, first.start, r.end);
            return true;
        }
    }
    lexer.Seek(back);
    return false;
}

// Takes a token already read, so that the array and dictionary loops can test for their closing
// token first. The nested calls do not pass scope on: kOutline thins out the top dictionary only,
// and the values it keeps are built whole. On an error the object may be partly filled.
ReadError ParseFromToken(Lexer& lexer, const Token& t, PdfObject* object, int depth,
                         ParseScope scope = ParseScope::kWhole) {
    object->raw.clear();
    switch (t.kind) {
        case TokenKind::kInteger:
            // Returns at once because TryReference has set raw to all three tokens; the assignment
            // at the end would cut it to the first integer.
            if (TryReference(lexer, t, object)) return ReadError::kNone;
            object->kind = PdfObject::Kind::kInteger;
            object->integer = t.integer;
            break;
        // No numeric value is stored for a real; its digits are in raw.
        case TokenKind::kReal: object->kind = PdfObject::Kind::kReal; break;
        case TokenKind::kLiteralString:
        case TokenKind::kHexString:
            object->kind = PdfObject::Kind::kString;
            object->hex = t.kind == TokenKind::kHexString;
            object->text = t.text;
            break;
        case TokenKind::kName:
            object->kind = PdfObject::Kind::kName;
            object->text = t.text;
            break;
        case TokenKind::kKeyword:
            if (t.text == "true" || t.text == "false") {
                object->kind = PdfObject::Kind::kBoolean;
                object->boolean = t.text == "true";
            } else if (t.text == "null") {
                object->kind = PdfObject::Kind::kNull;
            } else {
                // Words such as "endobj" or "R" end up here, so an array left open fails at the
                // next "endobj" instead of running on into the following object.
                return ReadError::kBadObject;
            }
            break;
        case TokenKind::kArrayOpen: {
            // The top object has depth 0, so 64 levels (0 to 63) are accepted and one more is
            // refused. This bounds the recursion, and SkipFromToken has to keep the same test.
            if (depth >= kMaxNesting) return ReadError::kTooDeep;
            object->kind = PdfObject::Kind::kArray;
            for (;;) {
                const Token n = lexer.Next();
                if (n.kind == TokenKind::kArrayClose) {
                    object->raw = RawBytes(lexer, t.start, n.end);
                    return ReadError::kNone;
                }
                PdfObject item;
                if (const ReadError e = ParseFromToken(lexer, n, &item, depth + 1); e != ReadError::kNone) return e;
                object->items.push_back(std::move(item));
            }
        }
        case TokenKind::kDictOpen: {
            if (depth >= kMaxNesting) return ReadError::kTooDeep;
            object->kind = PdfObject::Kind::kDictionary;
            for (;;) {
                const Token key = lexer.Next();
                if (key.kind == TokenKind::kDictClose) {
                    // An outline leaves raw empty; the raw bytes of the entries it keeps are still
                    // set.
                    if (scope == ParseScope::kWhole) object->raw = RawBytes(lexer, t.start, key.end);
                    return ReadError::kNone;
                }
                if (key.kind != TokenKind::kName) return ReadError::kBadObject;
                PdfObject value;
                const Token v = lexer.Next();
                if (scope == ParseScope::kOutline && !OutlineKey(key.text)) {
                    // The same depth + 1 as on the building path, so that kTooDeep comes at the
                    // same bracket in either scope.
                    if (const ReadError e = SkipFromToken(lexer, v, depth + 1); e != ReadError::kNone) return e;
                    continue;
                }
                // A key without a value, as in "<< /A >>", hands the closing token on as the
                // value, which is refused as kBadObject.
                if (const ReadError e = ParseFromToken(lexer, v, &value, depth + 1); e != ReadError::kNone) return e;
                // A repeated key is not merged: each occurrence is appended in file order, with
                // the key's own bytes as written.
                object->entries.push_back({key.text, std::move(value), RawBytes(lexer, key.start, key.end)});
            }
        }
        case TokenKind::kError:
            return lexer.Source().Failed() ? ReadError::kRead : ReadError::kBadObject;
        // The end of the data and a closing token where a value should stand come here.
        default: return ReadError::kBadObject;
    }
    // Only values made of a single token reach this line; references, arrays and dictionaries have
    // returned above.
    object->raw = RawBytes(lexer, t.start, t.end);
    return ReadError::kNone;
}

// ParseFromToken's walk, keeping nothing: it accepts and refuses the same
// tokens and stops at the same place.
ReadError SkipFromToken(Lexer& lexer, const Token& t, int depth) {
    switch (t.kind) {
        case TokenKind::kInteger: {
            // A scratch object, and the answer is not needed: the lexer stands either after the R
            // or back after the integer, and both are the end of a sound value.
            PdfObject reference;
            TryReference(lexer, t, &reference);
            return ReadError::kNone;
        }
        case TokenKind::kReal:
        case TokenKind::kLiteralString:
        case TokenKind::kHexString:
        case TokenKind::kName: return ReadError::kNone;
        case TokenKind::kKeyword:
            return t.text == "true" || t.text == "false" || t.text == "null" ? ReadError::kNone
                                                                              : ReadError::kBadObject;
        case TokenKind::kArrayOpen:
            if (depth >= kMaxNesting) return ReadError::kTooDeep;
            for (;;) {
                const Token n = lexer.Next();
                if (n.kind == TokenKind::kArrayClose) return ReadError::kNone;
                if (const ReadError e = SkipFromToken(lexer, n, depth + 1); e != ReadError::kNone) return e;
            }
        case TokenKind::kDictOpen:
            if (depth >= kMaxNesting) return ReadError::kTooDeep;
            for (;;) {
                const Token key = lexer.Next();
                if (key.kind == TokenKind::kDictClose) return ReadError::kNone;
                if (key.kind != TokenKind::kName) return ReadError::kBadObject;
                if (const ReadError e = SkipFromToken(lexer, lexer.Next(), depth + 1); e != ReadError::kNone)
                    return e;
            }
        case TokenKind::kError:
            return lexer.Source().Failed() ? ReadError::kRead : ReadError::kBadObject;
        default: return ReadError::kBadObject;
    }
}

}  // namespace

// The reset matters when a caller reuses an object: ParseFromToken clears only raw and appends to
// items and entries, so old ones would stay.
ReadError ParseObject(Lexer& lexer, PdfObject* object, ParseScope scope) {
    *object = PdfObject{};
    const Token t = lexer.Next();
    return ParseFromToken(lexer, t, object, 0, scope);
}

ReadError SkipObject(Lexer& lexer) { return SkipFromToken(lexer, lexer.Next(), 0); }

ReadError ParseIndirectObject(Lexer& lexer, ObjectRef expected, PdfObject* object, ParseScope scope) {
    const Token n = lexer.Next();
    const Token g = lexer.Next();
    const Token obj = lexer.Next();
    // Compared as 64-bit values, so a negative or oversized number in the file cannot wrap round
    // to the expected one. A failed read also yields tokens that do not fit, hence the question to
    // Failed before the bytes are blamed.
    if (n.kind != TokenKind::kInteger || g.kind != TokenKind::kInteger || obj.kind != TokenKind::kKeyword ||
        obj.text != "obj" || n.integer != static_cast<int64_t>(expected.number) ||
        g.integer != static_cast<int64_t>(expected.generation))
        return lexer.Source().Failed() ? ReadError::kRead : ReadError::kBadObject;
    if (const ReadError e = ParseObject(lexer, object, scope); e != ReadError::kNone) return e;
    const Token end = lexer.Next();
    if (end.kind == TokenKind::kKeyword && end.text == "endobj") return ReadError::kNone;
    // Only a dictionary may be followed by "stream"; after another kind of object the keyword is
    // refused.
    if (end.kind != TokenKind::kKeyword || end.text != "stream" || object->kind != PdfObject::Kind::kDictionary)
        return lexer.Source().Failed() ? ReadError::kRead : ReadError::kBadObject;
    // The data begins after the end of line that follows "stream": CR LF or
    // LF (a CR alone is taken too).
    uint64_t p = end.end;
    // Read from the source and not with the lexer, which would skip data bytes that look like
    // white space or a comment.
    ByteSource& s = lexer.Source();
    if (s.At(p) == '\r') ++p;
    if (s.At(p) == '\n') ++p;
    object->kind = PdfObject::Kind::kStream;
    object->stream_offset = p;
    object->stream_length = UINT64_MAX;  // unknown until the caller resolves /Length
    // A stream without /Length, or with one that is neither an integer nor a reference, is
    // refused. A reference leaves UINT64_MAX in place as the sign that the length is still to be
    // resolved.
    if (const PdfObject* length = object->Get("Length"); length != nullptr) {
        if (length->kind == PdfObject::Kind::kInteger) {
            // Must come before the cast: -1 would turn into UINT64_MAX and read as "unknown".
            if (length->integer < 0) return ReadError::kBadStream;
            object->stream_length = static_cast<uint64_t>(length->integer);
        } else if (length->kind != PdfObject::Kind::kReference) {
            return ReadError::kBadStream;
        }
    } else {
        return ReadError::kBadStream;
    }
    return ReadError::kNone;
}

}  // namespace pellucid::pdfread
