// SPDX-License-Identifier: Apache-2.0
// Output primitives of the native writer: every PDF piece is formatted into
// a bounded 1024-byte buffer and written at the end of the output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

// The formats are checked as the C99 printf family that formats them (on
// mingw-w64 its own, not msvcrt's).
#if defined(__MINGW32__)
#define PELLUCID_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define PELLUCID_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace pellucid {

// One formatted PDF piece.
struct TextPiece {
    char data[1024];
    size_t length = 0;
    std::string_view view() const { return std::string_view(data, length); }
};

// Formats into piece; fails on a formatting error or when the text does not
// fit.
bool FormatPiece(TextPiece* piece, const char* format, ...) PELLUCID_PRINTF(2, 3);

// Writes all of the bytes or fails.
bool WriteBytes(platform::FileHandle out, const void* data, size_t length);
inline bool WriteText(platform::FileHandle out, std::string_view text) {
    return WriteBytes(out, text.data(), text.size());
}
inline bool WritePiece(platform::FileHandle out, const TextPiece& piece) {
    return WriteBytes(out, piece.data, piece.length);
}
// Formats and writes one piece.
bool WriteFormatted(platform::FileHandle out, const char* format, ...) PELLUCID_PRINTF(2, 3);

// The offset an object gets: the output file's size just before it is
// written.
bool OutputSize(platform::FileHandle out, uint32_t* size);

}  // namespace pellucid
