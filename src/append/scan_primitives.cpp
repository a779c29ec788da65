// SPDX-License-Identifier: Apache-2.0
#include "append/scan_primitives.h"

#include <cstring>
#include <new>

#include "pellucid.h"

namespace pellucid {
namespace {

// Looks for literal tokens in a PDF's bytes and reads the numbers, object references and strings
// that follow them, without parsing PDF syntax. The two token searches carry the rest: LocateTail
// finds the end of the file with them, the offset functions go from a cross-reference section to
// an object and back through older sections, and ParseKidsArray and ReadInfoTexts read what stands
// at such an offset. Nothing is kept between calls; positions pass from one to the next through
// output parameters. A caller that wants the whole image sizes it with AllocateFileImage before
// LoadAndLocateTail fills it.
constexpr uint32_t kNumberBuffer = 1024;  // texts of 1024 bytes or more are refused

// Bytes are ints: -1 (no byte: past the end, or a read that failed) is
// neither.
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool Missing(const ScanBuffer& b) { return b.data == nullptr && b.source == nullptr; }

// Whether the token's length bytes stand at p (the caller keeps them inside
// the buffer).
bool Matches(const ScanBuffer& b, uint64_t p, const char* token, size_t length) {
    // memcmp needs all length bytes to exist: the searches stop at the last place where the token
    // still fits, and LocateTail checks the length first. Through a source the bytes are compared
    // one by one, and an unreadable one, -1, equals no token byte.
    if (b.source == nullptr) return std::memcmp(b.data + p, token, length) == 0;
    for (size_t i = 0; i < length; ++i)
        if (b.At(p + i) != static_cast<unsigned char>(token[i])) return false;
    return true;
}

int32_t Clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Leading white space, one sign, digits, clamped to 32 bits: what "%d"
// accepts, read within [at, end) and within one number buffer's length, so
// that long runs of blanks or digits cost no more than that. *next is the
// first byte not consumed.
bool ParseSigned(const ScanBuffer& b, uint64_t at, uint64_t end, int32_t* value, uint64_t* next) {
    if (end > at + kNumberBuffer - 1) end = at + kNumberBuffer - 1;
    while (at < end && IsSpace(b.At(at))) ++at;
    bool negative = false;
    if (at < end && (b.At(at) == '+' || b.At(at) == '-')) {
        negative = b.At(at) == '-';
        ++at;
    }
    if (at >= end || !IsDigit(b.At(at))) return false;
    int64_t v = 0;
    for (; at < end && IsDigit(b.At(at)); ++at) {
        // Once v passes 2^40 further digits are consumed but not added, so v cannot overflow and
        // is still far outside 32 bits. For 99999999999999 it stops at thirteen nines, which
        // Clamp32 turns into 2147483647.
        if (v <= INT64_C(1) << 40) v = v * 10 + (b.At(at) - '0');
    }
    *value = Clamp32(negative ? -v : v);
    *next = at;
    return true;
}

// Characters v takes when written without padding, a minus sign included: 0 gives 1, 120 gives 3,
// -5 gives 2. FindObjectOffset works out the length of a subsection header with it. The 64-bit
// copy is needed because INT32_MIN has no positive 32-bit counterpart.
uint32_t DecimalWidth(int32_t v) {
    uint32_t width = v < 0 ? 1 : 0;
    int64_t m = v < 0 ? -static_cast<int64_t>(v) : v;
    do {
        ++width;
        m /= 10;
    } while (m != 0);
    return width;
}

}  // namespace

// limit bounds only where an occurrence may start: a token that begins at limit - 1 is found
// although its other bytes lie beyond.
bool FindTokenForward(const ScanBuffer& b, uint32_t start, uint32_t limit, const char* token, uint32_t* position) {
    if (Missing(b) || token == nullptr || position == nullptr || start >= limit) return false;
    const size_t length = std::strlen(token);
    if (length == 0 || length > b.length) return false;
    // An occurrence must lie wholly inside the buffer.
    const uint64_t last = static_cast<uint64_t>(b.length) - length;
    // limit is at least 1 here, since start >= limit was refused, so limit - 1 cannot wrap. With
    // 100 bytes and a 7-byte token the last start tried is 93, however large limit is.
    const uint64_t end = limit - 1 < last ? limit - 1 : last;
    const unsigned char first = static_cast<unsigned char>(token[0]);
    for (uint64_t p = start; p <= end; ++p) {
        if (b.At(p) == first && Matches(b, p, token, length)) {
            *position = static_cast<uint32_t>(p);
            return true;
        }
    }
    return false;
}

bool FindTokenBackward(const ScanBuffer& b, uint32_t start, const char* token, uint32_t* position) {
    if (Missing(b) || token == nullptr || position == nullptr || start == 0) return false;
    const size_t length = std::strlen(token);
    if (length == 0 || length > b.length) return false;
    const uint64_t last = static_cast<uint64_t>(b.length) - length;
    // Starting no later than last keeps Matches inside the buffer: "%%EOF" in 100 bytes is first
    // tried at 95 even when start is 99. Stopping at 1 also keeps the unsigned p from wrapping
    // below 0.
    for (uint64_t p = start < last ? start : last; p >= 1; --p) {
        if (Matches(b, p, token, length)) {
            *position = static_cast<uint32_t>(p);
            return true;
        }
    }
    return false;
}

// The direction only chooses how the token is found; the number is read forward from it either
// way. A backward search takes start as its upper end, and limit then bounds just the search for
// the CR.
bool ReadNumberToLineEnd(const ScanBuffer& b, uint32_t start, uint32_t limit, const char* token, int32_t direction,
                         int32_t* value) {
    if (Missing(b) || token == nullptr || value == nullptr) return false;
    uint32_t p = 0;
    if (direction == static_cast<int32_t>(ScanDirection::kForward)) {
        if (!FindTokenForward(b, start, limit, token, &p)) return false;
    } else if (direction == static_cast<int32_t>(ScanDirection::kBackward)) {
        if (!FindTokenBackward(b, start, token, &p)) return false;
    } else {
        return false;
    }
    const uint64_t t = static_cast<uint64_t>(p) + std::strlen(token);
    if (t > UINT32_MAX) return false;
    uint32_t c = 0;
    if (!FindTokenForward(b, static_cast<uint32_t>(t), limit, "\r", &c)) return false;
    if (c - t >= kNumberBuffer) return false;
    if (c == t) {  // an empty text is 0
        *value = 0;
        return true;
    }
    int32_t v = 0;
    uint64_t next = 0;
    // The digits must run right up to the CR, so "123 " is refused for its trailing blank while "
    // 123" gives 123.
    if (!ParseSigned(b, t, c, &v, &next) || next != c) return false;
    *value = v;
    return true;
}

bool ReadNumberAfterKey(const ScanBuffer& b, uint32_t start, uint32_t limit, const char* key, uint32_t* value) {
    if (value == nullptr || key == nullptr) return false;
    uint32_t p = 0;
    if (!FindTokenForward(b, start, limit, key, &p)) return false;
    // The first digit must stand before limit, but the digits are then read on to the end of the
    // buffer, so a number that crosses limit is not cut short.
    const uint64_t end = limit < b.length ? limit : b.length;
    // The byte right after the key is skipped unexamined.
    uint64_t i = static_cast<uint64_t>(p) + std::strlen(key) + 1;
    while (true) {
        if (i >= end) return false;
        if (IsDigit(b.At(i))) break;
        ++i;
    }
    uint64_t j = i;
    int64_t v = 0;
    while (j < b.length && IsDigit(b.At(j))) {
        if (v < INT32_MAX) v = v * 10 + (b.At(j) - '0');
        ++j;
    }
    if (j - i >= kNumberBuffer) return false;
    *value = static_cast<uint32_t>(v > INT32_MAX ? INT32_MAX : v);
    return true;
}

// Walks the subsections, each a header (first object number, count) and its 20-byte entries, until
// one covers object or pos reaches limit. True means that a subsection covers the object, not that
// its entry gave an offset.
bool FindObjectOffset(const ScanBuffer& b, uint32_t xref_offset, uint32_t limit, uint32_t object, int32_t* offset) {
    if (Missing(b) || offset == nullptr) return false;
    uint64_t pos = static_cast<uint64_t>(xref_offset) + 6;  // past "xref" CR LF
    int32_t first = 0, count = 0;
    while (true) {
        if (pos >= limit || pos >= b.length) return false;
        // Each number keeps its earlier value when it cannot be read here.
        uint64_t next = pos;
        int32_t v = 0;
        if (ParseSigned(b, pos, b.length, &v, &next)) {
            first = v;
            if (ParseSigned(b, next, b.length, &v, &next)) count = v;
        }
        const uint32_t header = DecimalWidth(first) + DecimalWidth(count);
        const uint32_t f = static_cast<uint32_t>(first), n = static_cast<uint32_t>(count);
        // The range is taken as 32-bit unsigned numbers: a negative count
        // wraps the end below the start, and nothing is in range.
        const uint32_t end_of_range = f + n;
        if (object >= f && object < end_of_range) {
            // The 3 stands for the space between the two numbers and the CR LF after them. For a
            // header "0 4" and object 2 the entry is at pos + 2 + 3 + 40, and its first field is
            // the offset.
            const uint64_t entry = pos + header + 3 + static_cast<uint64_t>(object - f) * 20;
            int32_t found = 0;
            uint64_t end = 0;
            if (entry < b.length) {
                if (ParseSigned(b, entry, b.length, &found, &end)) {
                    if (found >= 0) *offset = found;  // a negative field leaves the output as it was
                    return true;
                }
            }
            *offset = 0;  // nothing readable there
            return true;
        }
        // With the 1 added below, this passes the header, its 3 extra bytes and the entries: "0 4"
        // moves pos on by 2 + 2 + 80 + 1 = 85. With a count of 0 or less only that 1 is added, so
        // the loop still goes forward.
        if (count > 0) pos += header + 2 + static_cast<uint64_t>(20) * static_cast<uint32_t>(count);
        pos += 1;
    }
}

// With sections at 5000 and 1000, /Prev gives 1000, the older trailer is sought in [1000, 5000),
// and the next /Prev only between that trailer and 5000. The walk answers false at a trailer
// without a readable /Prev.
bool FindObjectOffsetInChain(const ScanBuffer& b, uint32_t xref_offset, uint32_t trailer, uint32_t length,
                             uint32_t object, int32_t* offset) {
    if (FindObjectOffset(b, xref_offset, trailer, object, offset)) return true;
    uint32_t x = xref_offset, t = trailer, limit = length;
    while (true) {
        uint32_t prev = 0;
        if (!ReadNumberAfterKey(b, t, limit, "/Prev", &prev)) return false;
        // limit must take x before x moves on: the start of the newer section is the end of the
        // bytes the older one may use.
        limit = x;
        x = prev;
        // Fails also when prev is not before the section that named it, so
        // the walk always ends.
        if (!FindTokenForward(b, x, limit, "trailer", &t)) return false;
        if (FindObjectOffset(b, x, t, object, offset)) return true;
    }
}

bool ParseKidsArray(const ScanBuffer& b, uint32_t offset, uint32_t limit, std::vector<uint32_t>* kids) {
    if (Missing(b) || kids == nullptr) return false;
    uint32_t e = 0, k = 0, j = 0;
    if (!FindTokenForward(b, offset, limit, "endobj", &e)) return false;
    if (!FindTokenForward(b, offset, e, "/Kids", &k)) return false;
    if (!FindTokenForward(b, k, limit, "]", &j)) return false;
    uint32_t r = 0;
    bool more = FindTokenForward(b, k, j, "R", &r);
    while (more) {
        // Only the last digit's place is fixed: "12 0 R".
        if (r < 4 || !IsDigit(b.At(r - 4))) return false;
        // r - 4 is the last digit of the object number: in "12 0 R" that is the 2, and the walk
        // back stops at the 1, with d = r - 5. The generation is not examined here; SameLayout
        // compares each page with generation 0.
        uint32_t d = r - 4;
        while (d > 0 && IsDigit(b.At(d - 1)) && r - 4 - d + 1 < kNumberBuffer) --d;
        if (r - 4 - d + 1 >= kNumberBuffer) return false;
        uint64_t v = 0;
        for (uint32_t i = d; i <= r - 4; ++i) {
            v = v * 10 + (b.At(i) - '0');
            // Holding v at the maximum after each digit keeps the 64-bit product from overflowing,
            // however many digits follow.
            if (v > UINT32_MAX) v = UINT32_MAX;
        }
        kids->push_back(static_cast<uint32_t>(v));
        if (static_cast<uint64_t>(r) + 1 >= j) break;
        more = FindTokenForward(b, r + 1, j, "R", &r);
    }
    return !kids->empty();
}

bool ReadLiteralStringValue(const ScanBuffer& b, uint32_t start, uint32_t limit, const char* key, std::string* text) {
    if (Missing(b) || text == nullptr) return false;
    uint32_t k = 0, o = 0, q = 0;
    if (!FindTokenForward(b, start, limit, key, &k)) return false;
    if (!FindTokenForward(b, k, limit, "(", &o)) return false;
    if (!FindTokenForward(b, o, limit, ")", &q)) return false;
    // Cleared only once all three tokens are found, so a failed search leaves the earlier text in
    // place.
    text->clear();
    for (uint32_t i = o + 1; i < q; ++i) *text += static_cast<char>(b.At(i));
    return true;
}

bool ReadInfoTexts(const ScanBuffer& b, uint32_t offset, uint32_t limit, AppendPlan* state) {
    if (Missing(b) || state == nullptr) return false;
    uint32_t g = 0, e = 0;
    if (!FindTokenForward(b, offset, limit, ">>", &g)) return false;
    if (!FindTokenForward(b, offset, limit, "endobj", &e)) return false;
    // A first ">>" beyond the first "endobj" lies outside this object, and the texts could then
    // come from a later one.
    if (g > e) return false;
    return ReadLiteralStringValue(b, offset, g, "/CreationDate", &state->creation_date) &&
           ReadLiteralStringValue(b, offset, g, "/Creator", &state->creator) &&
           ReadLiteralStringValue(b, offset, g, "/Producer", &state->producer);
}

int32_t AllocateFileImage(platform::FileHandle file, std::vector<unsigned char>* image) {
    uint64_t length = 0;
    if (!platform::FileSize64(file, &length)) return PELLUCID_E_READ;
    // ScanBuffer holds its length in 32 bits; after this test LoadAndLocateTail can narrow the
    // image's size without loss.
    if (length > UINT32_MAX) return PELLUCID_E_TOO_LARGE;
    image->assign(static_cast<size_t>(length), 0);
    return PELLUCID_APPEND_FAST;
}

int32_t LoadAndLocateTail(platform::FileHandle file, std::vector<unsigned char>* image, FileTail* tail) {
    const auto length = static_cast<uint32_t>(image->size());
    // An empty image skips the read, and LocateTail then refuses it as too short.
    if (!platform::Seek(file, 0) || (length > 0 && !platform::ReadExact(file, image->data(), length)))
        return PELLUCID_E_READ;
    return LocateTail(ScanBuffer{image->data(), length}, tail);
}

int32_t LocateTail(const ScanBuffer& b, FileTail* tail) {
    const uint32_t length = b.length;
    if (length <= 8) return PELLUCID_E_TOO_SHORT;
    if (!Matches(b, 0, "%PDF-1.", 7)) return PELLUCID_E_NOT_PDF;
    FileTail found;
    if (!FindTokenBackward(b, length - 1, "%%EOF", &found.eof)) return PELLUCID_E_NO_EOF;
    // This search and the one for the trailer both go back from the last "%%EOF", so a keyword
    // after it is ignored. The results gather in found and reach *tail only when every step has
    // succeeded.
    if (!ReadNumberToLineEnd(b, found.eof, length, kStartxrefLine, static_cast<int32_t>(ScanDirection::kBackward),
                             &found.startxref))
        return PELLUCID_E_NO_STARTXREF;
    if (!FindTokenBackward(b, found.eof, "trailer", &found.trailer)) return PELLUCID_E_NO_TRAILER;
    *tail = found;
    return PELLUCID_APPEND_FAST;
}

// tail has to come from a LocateTail that succeeded: in a default one both positions are 0, the
// range is empty and the answer is false.
bool TrailerNamesEncrypt(const ScanBuffer& b, const FileTail& tail) {
    uint32_t at = 0;
    return FindTokenForward(b, tail.trailer, tail.eof, "/Encrypt", &at);
}

}  // namespace pellucid
