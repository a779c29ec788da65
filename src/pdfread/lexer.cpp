// SPDX-License-Identifier: Apache-2.0
#include "pdfread/lexer.h"

#include <algorithm>

namespace pellucid::pdfread {
namespace {

// Longer tokens than this are refused: no structure token of a sound file
// comes near it, and it bounds what a hostile file makes the reader hold.
constexpr size_t kMaxToken = 16 * 1024 * 1024;

// Takes Peek's -1 as well and answers -1 for it, so a caller's one test for a negative result
// covers both "no hex digit" and "no byte left".
int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Clamping the limit here lets Peek compare with limit_ alone. A position at or past the limit is
// allowed: Peek answers -1 there.
Lexer::Lexer(ByteSource& source, uint64_t position, uint64_t limit)
    : source_(source), position_(position), limit_(std::min(limit, source.Size())) {}

void Lexer::SkipWhiteSpace() {
    // White space and comments may alternate, hence the loop. A comment stops before its line end,
    // which the next turn takes as white space.
    for (;;) {
        const int c = Peek();
        if (c < 0) return;
        if (IsPdfWhiteSpace(c)) {
            ++position_;
        } else if (c == '%') {
            while (Peek() >= 0 && Peek() != '\r' && Peek() != '\n') ++position_;
        } else {
            return;
        }
    }
}

// The first byte after white space picks the branch, and each branch moves position_ past what it
// took, so end is set last and holds for kError too.
Token Lexer::Next() {
    SkipWhiteSpace();
    Token t;
    t.start = position_;
    const int c = Peek();
    if (c < 0) {
        // Peek answers -1 at the limit and on a failed read alike; asking Failed keeps a read
        // error from passing for the end of the data.
        t.kind = source_.Failed() ? TokenKind::kError : TokenKind::kEnd;
    } else if (c == '(') {
        if (!LiteralString(&t)) t.kind = TokenKind::kError;
    } else if (c == '<') {
        ++position_;
        if (Peek() == '<') {
            ++position_;
            t.kind = TokenKind::kDictOpen;
        } else {
            // Steps back because HexString skips the '<' itself.
            --position_;
            if (!HexString(&t)) t.kind = TokenKind::kError;
        }
    } else if (c == '>') {
        ++position_;
        t.kind = TokenKind::kError;
        if (Peek() == '>') {
            ++position_;
            t.kind = TokenKind::kDictClose;
        }
    } else if (c == '[') {
        ++position_;
        t.kind = TokenKind::kArrayOpen;
    } else if (c == ']') {
        ++position_;
        t.kind = TokenKind::kArrayClose;
    } else if (c == '/') {
        Name(&t);
    } else if (c == ')' || c == '{' || c == '}') {
        ++position_;
        t.kind = TokenKind::kError;
    } else {
        Regular(&t);
    }
    t.end = position_;
    return t;
}

// Nested parentheses belong to the string: "(a(b)c)" raises depth to 2 and back to 1 and gives
// "a(b)c". Only the parenthesis that brings depth to 0 ends it; reaching the limit first is a
// failure.
bool Lexer::LiteralString(Token* t) {
    t->kind = TokenKind::kLiteralString;
    ++position_;  // '('
    int depth = 1;
    for (;;) {
        int c = Peek();
        if (c < 0 || t->text.size() > kMaxToken) return false;
        ++position_;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return true;
        } else if (c == '\\') {
            c = Peek();
            if (c < 0) return false;
            ++position_;
            // A continue in these cases goes on with the outer loop, so only bytes without a case
            // of their own reach the code below.
            switch (c) {
                case 'n': t->text += '\n'; continue;
                case 'r': t->text += '\r'; continue;
                case 't': t->text += '\t'; continue;
                case 'b': t->text += '\b'; continue;
                case 'f': t->text += '\f'; continue;
                case '\r':
                    // An escaped line end adds nothing to the text. CR LF must go as one, or its
                    // LF would be added as a byte of the string.
                    if (Peek() == '\n') ++position_;
                    continue;
                case '\n': continue;
                default: break;
            }
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                // At most three octal digits count: "\0534" gives 5 * 8 + 3 = 43 ('+') and then a
                // plain '4'.
                for (int i = 0; i < 2 && Peek() >= '0' && Peek() <= '7'; ++i) value = value * 8 + (source_.At(position_++) - '0');
                // Three digits can pass one byte: "\777" is 511 and keeps its low eight bits, 255.
                t->text += static_cast<char>(value & 0xFF);
                continue;
            }
            // \( \) \\ and any other escaped byte stand for themselves.
            t->text += static_cast<char>(c);
            continue;
        } else if (c == '\r') {
            // An end of line inside a string reads as LF, whatever its form.
            if (Peek() == '\n') ++position_;
            c = '\n';
        }
        t->text += static_cast<char>(c);
    }
}

// high holds the first digit of a pair, or -1 when none waits, so white space may stand between
// the two digits.
bool Lexer::HexString(Token* t) {
    t->kind = TokenKind::kHexString;
    ++position_;  // '<'
    int high = -1;
    for (;;) {
        const int c = Peek();
        if (c < 0 || t->text.size() > kMaxToken) return false;
        ++position_;
        if (c == '>') break;
        if (IsPdfWhiteSpace(c)) continue;
        const int v = HexValue(c);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            t->text += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    // A last digit without a partner counts as if 0 followed: "<414>" gives the bytes 0x41 and
    // 0x40.
    if (high >= 0) t->text += static_cast<char>(high * 16);
    return true;
}

void Lexer::Name(Token* t) {
    t->kind = TokenKind::kName;
    ++position_;  // '/'
    // A name without #xx codes is its bytes (t's text is still empty
    // where it is not taken so).
    if (TakeRun(t, true)) return;
    for (;;) {
        const int c = Peek();
        // An overlong name is not refused: it ends here, and its rest is read as the next token.
        if (c < 0 || IsPdfWhiteSpace(c) || IsPdfDelimiter(c) || t->text.size() > kMaxToken) return;
        ++position_;
        // "A#42" gives "AB", while a '#' without two hex digits after it stays a plain '#'. A
        // decoded byte is not tested as a delimiter, so "#20" puts a space into the name instead
        // of ending it.
        if (c == '#' && HexValue(Peek()) >= 0) {
            const int high = HexValue(source_.At(position_));
            const int low = position_ + 1 < limit_ ? HexValue(source_.At(position_ + 1)) : -1;
            if (low >= 0) {
                position_ += 2;
                t->text += static_cast<char>(high * 16 + low);
                continue;
            }
        }
        t->text += static_cast<char>(c);
    }
}

bool Lexer::TakeRun(Token* t, bool stop_at_hash) {
    // The token's bytes straight from the window where it ends inside it
    // (the common case); else byte by byte, as the window moves on.
    const uint64_t start = position_;
    std::string_view window;
    // The max keeps the range from running backwards when the limit or the window's end lies
    // before start.
    if (source_.InWindow(start, std::max(start, std::min(limit_, source_.WindowEnd())), &window)) {
        size_t n = 0;
        for (; n < window.size() && n <= kMaxToken; ++n) {
            const auto c = static_cast<unsigned char>(window[n]);
            if (IsPdfWhiteSpace(c) || IsPdfDelimiter(c)) break;
            if (stop_at_hash && c == '#') return false;
        }
        // The run is known to be whole only if a byte that ends it was seen, it reaches the limit,
        // or it is too long already. Otherwise it may go on past the window.
        if (n < window.size() || start + n == limit_ || n > kMaxToken) {
            t->text.assign(window.substr(0, n));
            position_ = start + n;
            return true;
        }
    }
    // A '#' may still follow beyond the window, and the loop below could not give back what it
    // took.
    if (stop_at_hash) return false;
    for (;;) {
        const int c = Peek();
        if (c < 0 || IsPdfWhiteSpace(c) || IsPdfDelimiter(c) || t->text.size() > kMaxToken) break;
        ++position_;
        t->text += static_cast<char>(c);
    }
    return true;
}

void Lexer::Regular(Token* t) {
    TakeRun(t, false);
    // A number: an optional sign, digits, at most one point, at least one digit.
    const std::string& s = t->text;
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    size_t digits = 0, points = 0;
    bool number = i < s.size();
    for (size_t j = i; j < s.size() && number; ++j) {
        // "-.5" has one digit and one point and is a real; "." has no digit and "1.2.3" two
        // points, so both become keywords.
        if (s[j] >= '0' && s[j] <= '9') ++digits;
        else if (s[j] == '.') ++points;
        else number = false;
    }
    if (!number || digits == 0 || points > 1) {
        t->kind = TokenKind::kKeyword;
        return;
    }
    if (points == 1) {
        t->kind = TokenKind::kReal;
        return;
    }
    // Integers beyond 64 bits are kept as reals: no structure value is one.
    int64_t value = 0;
    for (size_t j = i; j < s.size(); ++j) {
        // Tested before multiplying, so value never overflows: after 922337203685477580 a 7 still
        // fits, giving INT64_MAX, and an 8 makes the token a real.
        if (value > (INT64_MAX - (s[j] - '0')) / 10) {
            t->kind = TokenKind::kReal;
            return;
        }
        value = value * 10 + (s[j] - '0');
    }
    t->kind = TokenKind::kInteger;
    t->integer = s[0] == '-' ? -value : value;
}

}  // namespace pellucid::pdfread
