// SPDX-License-Identifier: Apache-2.0
// Output primitives of the native writer and the update. Every PDF piece is
// formatted into a bounded 1024-byte buffer and gathered, with the image
// bytes, into the output's own buffer, which goes to the file in one write
// when it fills or when the caller flushes (after each page, each update
// object, and at the close). The offset of the next byte is kept here: the
// file is ours alone while it is open, so the system is asked for its size
// once, when writing begins.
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

// Large enough that copying costs little more than the bytes themselves and
// a page of small pieces goes out in one write, small enough that memory
// does not follow the size of the images.
inline constexpr uint32_t kOutputBuffer = 128 * 1024;

// The output file while a document or an update is written. It does not
// own the file.
class PdfOutput {
public:
    PdfOutput() = default;
    PdfOutput(const PdfOutput&) = delete;
    PdfOutput& operator=(const PdfOutput&) = delete;

    // Begins writing at the end of file, whose size it learns; false when
    // that cannot be had.
    bool Begin(platform::FileHandle file);
    // Forgets the file and whatever was not flushed.
    void End();

    // The offset the next byte gets; false when it cannot be known (a
    // failed write whose aftermath could not be measured) or does not fit
    // 32 bits.
    bool Offset(uint32_t* offset) const;
    // Gathers the bytes; a full buffer is written out first. False when a
    // write failed.
    bool Write(const void* data, size_t length);
    // Writes out what is gathered. After a failed write the offset is
    // learnt afresh from the file, as far as the bytes reached it.
    bool Flush();

    // Room for length bytes to be filled in place (image data copied
    // straight into the buffer): up to *length bytes, at least one, after
    // writing out a full buffer; null when that write failed. Commit says
    // how many were filled.
    unsigned char* Room(size_t* length);
    void Commit(size_t filled);

    // Puts length bytes over ones already written at offset (a fixed-width
    // field filled in once what it says is known): in the buffer while they
    // are still there, else in the file, after which writing goes on at the
    // end. False when that failed; the offset is then unknown, and so every
    // later write of the document fails.
    bool Patch(uint64_t offset, const void* data, size_t length);

private:
    platform::FileHandle file_ = platform::kInvalidFile;
    uint64_t offset_ = 0;  // of the next byte, the gathered ones counted
    bool offset_known_ = false;
    bool misplaced_ = false;  // a patch left the file's position unknown
    size_t used_ = 0;
    unsigned char buffer_[kOutputBuffer];
};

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
inline bool WriteBytes(PdfOutput& out, const void* data, size_t length) { return out.Write(data, length); }
inline bool WriteText(PdfOutput& out, std::string_view text) { return out.Write(text.data(), text.size()); }
inline bool WritePiece(PdfOutput& out, const TextPiece& piece) { return out.Write(piece.data, piece.length); }
// Formats and writes one piece.
bool WriteFormatted(PdfOutput& out, const char* format, ...) PELLUCID_PRINTF(2, 3);

// Writes out what was gathered, even after written came out false; true
// when both the pieces and the write succeeded.
inline bool Flushed(PdfOutput& out, bool written) {
    const bool flushed = out.Flush();
    return written && flushed;
}

// The offset an object gets: where its first byte goes.
inline bool OutputSize(PdfOutput& out, uint32_t* size) { return out.Offset(size); }

}  // namespace pellucid
