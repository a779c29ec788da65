// SPDX-License-Identifier: Apache-2.0
#include "writer/pdf_output.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace pellucid {
namespace {

// The text of a piece as it is made: fails once it would not fit with
// room for the terminating NUL, as vsnprintf's answer says.
struct PieceText {
    TextPiece* piece;
    size_t n = 0;
    bool fits = true;
    void Put(char c) {
        if (n + 1 < sizeof piece->data) piece->data[n] = c;
        else fits = false;
        ++n;
    }
    void Put(const char* text, size_t length) {
        for (size_t i = 0; i < length; ++i) Put(text[i]);
    }
};

// One conversion of an integer: digits in base 10 or 16, a sign, and the
// width filled with zeros (after the sign) or spaces (before, or after for
// a left-justified field).
void PutInteger(PieceText& text, unsigned long long magnitude, bool negative, unsigned base, size_t width,
                bool left, bool zeros) {
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = "0123456789abcdef"[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    const size_t length = count + (negative ? 1 : 0);
    const size_t fill = width > length ? width - length : 0;
    if (!left && !zeros)
        for (size_t i = 0; i < fill; ++i) text.Put(' ');
    if (negative) text.Put('-');
    if (!left && zeros)
        for (size_t i = 0; i < fill; ++i) text.Put('0');
    while (count > 0) text.Put(digits[--count]);
    if (left)
        for (size_t i = 0; i < fill; ++i) text.Put(' ');
}

// The conversions of the document's templates, made here: vsnprintf took
// half of a small page's time in user space. %d, %i, %u, %x with the
// length modifiers l, ll and z, %s, %c and %%, each with the flags - and 0
// and a width. Any other format answers false before it takes an argument,
// and vsnprintf makes it instead.
bool FormatFast(PieceText& text, const char* format, va_list args) {
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            text.Put(*f);
            continue;
        }
        ++f;
        bool left = false, zeros = false;
        for (;; ++f) {
            if (*f == '-') left = true;
            else if (*f == '0') zeros = true;
            else break;
        }
        size_t width = 0;
        for (; *f >= '0' && *f <= '9'; ++f) {
            width = width * 10 + static_cast<size_t>(*f - '0');
            if (width > sizeof text.piece->data) return false;
        }
        int longs = 0;
        bool size = false;
        if (*f == 'z') {
            size = true;
            ++f;
        } else {
            for (; *f == 'l' && longs < 2; ++f) ++longs;
        }
        const char conversion = *f;
        if (conversion == 'd' || conversion == 'i') {
            long long value = size       ? static_cast<long long>(va_arg(args, ptrdiff_t))
                              : longs == 2 ? va_arg(args, long long)
                              : longs == 1 ? va_arg(args, long)
                                           : va_arg(args, int);
            const bool negative = value < 0;
            const unsigned long long magnitude =
                negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
            PutInteger(text, magnitude, negative, 10, width, left, zeros && !left);
        } else if (conversion == 'u' || conversion == 'x') {
            const unsigned long long value = size       ? va_arg(args, size_t)
                                             : longs == 2 ? va_arg(args, unsigned long long)
                                             : longs == 1 ? va_arg(args, unsigned long)
                                                          : va_arg(args, unsigned);
            PutInteger(text, value, false, conversion == 'x' ? 16 : 10, width, left, zeros && !left);
        } else if ((conversion == 's' || conversion == 'c') && !zeros && !size && longs == 0) {
            char one = 0;
            const char* s = &one;
            size_t length = 1;
            if (conversion == 's') {
                s = va_arg(args, const char*);
                if (s == nullptr) return false;
                length = std::strlen(s);
            } else {
                one = static_cast<char>(va_arg(args, int));
            }
            const size_t fill = width > length ? width - length : 0;
            if (!left)
                for (size_t i = 0; i < fill; ++i) text.Put(' ');
            text.Put(s, length);
            if (left)
                for (size_t i = 0; i < fill; ++i) text.Put(' ');
        } else if (conversion == '%' && !left && !zeros && width == 0 && !size && longs == 0) {
            text.Put('%');
        } else {
            return false;
        }
    }
    return true;
}

bool FormatInto(TextPiece* piece, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    PieceText text{piece};
    bool made = FormatFast(text, format, args);
    size_t n = text.n;
    if (!made) {
        // A conversion of another kind: the C library's formatting, whole.
        const int written = std::vsnprintf(piece->data, sizeof piece->data, format, again);
        made = written >= 0;
        n = made ? static_cast<size_t>(written) : 0;
    } else if (!text.fits) {
        made = false;
    }
    va_end(again);
    if (!made || n >= sizeof piece->data) {
        piece->length = 0;
        return false;
    }
    piece->data[n] = '\0';
    piece->length = n;
    return true;
}

}  // namespace

bool PdfOutput::Begin(platform::FileHandle file) {
    file_ = file;
    used_ = 0;
    misplaced_ = false;
    uint32_t size = 0;
    offset_known_ = platform::FileSize(file, &size);
    offset_ = size;
    return offset_known_;
}

void PdfOutput::End() {
    file_ = platform::kInvalidFile;
    used_ = 0;
    offset_ = 0;
    offset_known_ = false;
    misplaced_ = false;
}

bool PdfOutput::Offset(uint32_t* offset) const {
    if (!offset_known_ || offset_ > UINT32_MAX) return false;
    *offset = static_cast<uint32_t>(offset_);
    return true;
}

bool PdfOutput::Flush() {
    if (misplaced_) {
        used_ = 0;
        return false;
    }
    if (used_ == 0) return true;
    uint32_t written = 0;
    const bool ok = platform::Write(file_, buffer_, static_cast<uint32_t>(used_), &written) && written == used_;
    used_ = 0;
    if (!ok) {
        // Whatever reached the file is where the next byte goes.
        uint32_t size = 0;
        offset_known_ = platform::FileSize(file_, &size);
        offset_ = size;
    }
    return ok;
}

bool PdfOutput::Write(const void* data, size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        if (used_ == sizeof buffer_ && !Flush()) return false;
        const size_t n = length < sizeof buffer_ - used_ ? length : sizeof buffer_ - used_;
        std::memcpy(buffer_ + used_, bytes, n);
        used_ += n;
        offset_ += n;
        bytes += n;
        length -= n;
    }
    return true;
}

unsigned char* PdfOutput::Room(size_t* length) {
    if (used_ == sizeof buffer_ && !Flush()) return nullptr;
    const size_t free = sizeof buffer_ - used_;
    if (*length > free) *length = free;
    return buffer_ + used_;
}

void PdfOutput::Commit(size_t filled) {
    used_ += filled;
    offset_ += filled;
}

bool PdfOutput::Patch(uint64_t offset, const void* data, size_t length) {
    if (!offset_known_ || offset > offset_ || length > offset_ - offset) return false;
    const uint64_t gathered_from = offset_ - used_;
    if (offset >= gathered_from) {
        std::memcpy(buffer_ + (offset - gathered_from), data, length);
        return true;
    }
    if (!Flush()) return false;
    uint32_t written = 0;
    const bool ok = offset_ <= UINT32_MAX && platform::Seek(file_, static_cast<uint32_t>(offset)) &&
                    platform::Write(file_, data, static_cast<uint32_t>(length), &written) && written == length &&
                    platform::Seek(file_, static_cast<uint32_t>(offset_));
    if (!ok) {
        // Where the file stands is not known: nothing more goes to it.
        offset_known_ = false;
        misplaced_ = true;
    }
    return ok;
}

bool FormatPiece(TextPiece* piece, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = FormatInto(piece, format, args);
    va_end(args);
    return ok;
}

bool WriteFormatted(PdfOutput& out, const char* format, ...) {
    TextPiece piece;
    va_list args;
    va_start(args, format);
    bool ok = FormatInto(&piece, format, args);
    va_end(args);
    return ok && WritePiece(out, piece);
}

}  // namespace pellucid
