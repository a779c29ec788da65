// SPDX-License-Identifier: Apache-2.0
#include "writer/pdf_output.h"

#include <cstdarg>
#include <cstdio>

namespace pellucid {
namespace {

bool FormatInto(TextPiece* piece, const char* format, va_list args) {
    int n = std::vsnprintf(piece->data, sizeof piece->data, format, args);
    if (n < 0 || static_cast<size_t>(n) >= sizeof piece->data) {
        piece->length = 0;
        return false;
    }
    piece->length = static_cast<size_t>(n);
    return true;
}

}  // namespace

bool FormatPiece(TextPiece* piece, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = FormatInto(piece, format, args);
    va_end(args);
    return ok;
}

bool WriteBytes(platform::FileHandle out, const void* data, size_t length) {
    if (length > UINT32_MAX) return false;
    uint32_t written = 0;
    return platform::Write(out, data, static_cast<uint32_t>(length), &written) && written == length;
}

bool WriteFormatted(platform::FileHandle out, const char* format, ...) {
    TextPiece piece;
    va_list args;
    va_start(args, format);
    bool ok = FormatInto(&piece, format, args);
    va_end(args);
    return ok && WritePiece(out, piece);
}

bool OutputSize(platform::FileHandle out, uint32_t* size) { return platform::FileSize(out, size); }

}  // namespace pellucid
