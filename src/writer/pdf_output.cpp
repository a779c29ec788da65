// SPDX-License-Identifier: Apache-2.0
#include "writer/pdf_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace pellucid {
namespace {

// Gathers formatted text and raw bytes in one buffer and hands them to the file in large writes.
// After Begin, Write, or Room followed by Commit, moves used_ and offset_ forward together, so
// offset_ - used_ is where the buffer's first byte belongs in the file. Patch relies on that
// difference to choose between buffer and file. End drops what is still gathered, so Flush must
// come before it.
bool FormatInto(TextPiece* piece, const char* format, va_list args) {
    int n = std::vsnprintf(piece->data, sizeof piece->data, format, args);
    // vsnprintf returns the length the whole text needs without its terminator: 1023 characters
    // fit, 1024 do not.
    if (n < 0 || static_cast<size_t>(n) >= sizeof piece->data) {
        piece->length = 0;
        return false;
    }
    piece->length = static_cast<size_t>(n);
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
    // Emptied on failure too: a retry could repeat bytes that had already reached the file.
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
        // A buffer filled exactly waits for more bytes: 300 KiB into an empty one flushes 128 KiB
        // twice and leaves 44 KiB gathered.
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

// Nothing counts until Commit, so a caller whose read fails can simply abandon the space.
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
    // Subtracting keeps offset + length from wrapping.
    if (!offset_known_ || offset > offset_ || length > offset_ - offset) return false;
    const uint64_t gathered_from = offset_ - used_;
    // With offset_ 1000 and used_ 200 the buffer starts at 800: a patch at 900 lands at buffer_ +
    // 100, while one at 790 takes the file path, even if it runs past 800.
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
