// SPDX-License-Identifier: Apache-2.0
// PDF tokens. Each token keeps where its original bytes lie, so that a
// value can be written back exactly as it stood (a literal string with its
// escapes, a hex string, a name with #xx codes).
#pragma once

#include <cstdint>
#include <string>

#include "pdfread/byte_source.h"

namespace pellucid::pdfread {

enum class TokenKind {
    kEnd,        // no more bytes before the limit
    kError,      // bytes that are no token (an unterminated string, a stray '>')
    kInteger,
    kReal,
    kLiteralString,
    kHexString,
    kName,
    kKeyword,    // true, false, null, obj, endobj, stream, R, xref, n, f ...
    kArrayOpen,
    kArrayClose,
    kDictOpen,
    kDictClose,
};

struct Token {
    TokenKind kind = TokenKind::kEnd;
    uint64_t start = 0;  // first byte of the token
    uint64_t end = 0;    // one past its last byte
    std::string text;    // decoded: a string's bytes, a name without '/', a keyword
    int64_t integer = 0; // kInteger only
};

inline bool IsPdfWhiteSpace(int c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
inline bool IsPdfDelimiter(int c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

class Lexer {
public:
    // Reads from position up to limit (the source's end when larger).
    Lexer(ByteSource& source, uint64_t position, uint64_t limit = UINT64_MAX);
    Token Next();
    uint64_t Position() const { return position_; }
    void Seek(uint64_t position) { position_ = position; }
    uint64_t Limit() const { return limit_; }
    ByteSource& Source() { return source_; }
    // Skips white space and comments; the position is then at the next
    // token or at the limit.
    void SkipWhiteSpace();

private:
    int Peek() { return position_ < limit_ ? source_.At(position_) : -1; }
    bool LiteralString(Token* t);
    bool HexString(Token* t);
    void Name(Token* t);
    void Regular(Token* t);
    // Takes the run of regular bytes at the position as t's text; with
    // stop_at_hash, takes nothing and answers false where the run may hold
    // a '#' (the caller then reads it byte by byte).
    bool TakeRun(Token* t, bool stop_at_hash);

    ByteSource& source_;
    uint64_t position_;
    uint64_t limit_;
};

}  // namespace pellucid::pdfread
