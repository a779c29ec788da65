// SPDX-License-Identifier: Apache-2.0
#include "output_sink.h"

#include <cstdarg>
#include <cstdio>

namespace vornex {

bool AppendFormatted(std::string* out, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return false;
    out->append(buffer, static_cast<size_t>(n));
    return true;
}

namespace {
constexpr size_t kGathered = 64u << 10;
constexpr size_t kSmall = 16u << 10;  // pieces from this size on go straight through, unless they fit
}  // namespace

bool OutputSink::Begin(StreamWriter* writer) {
    writer_ = writer;
    offset_ = 0;
    gathered_.clear();
    gathered_.reserve(kGathered);
    ok_ = writer != nullptr && writer->write != nullptr && writer->tell != nullptr &&
          writer->tell(writer, &offset_) == 0;
    return ok_;
}

bool OutputSink::Write(const void* data, size_t length) {
    if (!ok_) return false;
    if (offset_ > UINT32_MAX - length) {  // the writer's positions are 32-bit
        ok_ = false;
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(data);
    // A larger piece that fits in what is left of the block joins it too
    // (a fax page's image, say): a copy of some KiB costs less than a call
    // of the writer.
    if (length < kSmall || gathered_.size() + length <= kGathered) {
        if (gathered_.size() + length > kGathered && !Flush()) return false;
        gathered_.insert(gathered_.end(), p, p + length);
    } else if (!Flush() || !Pass(p, length)) {
        return false;
    }
    offset_ += static_cast<uint32_t>(length);
    return true;
}

bool OutputSink::Flush() {
    if (!ok_) return false;
    const bool passed = Pass(gathered_.data(), gathered_.size());
    gathered_.clear();
    return passed;
}

bool OutputSink::Pass(const unsigned char* p, size_t length) {
    while (length > 0) {
        const uint32_t piece = length > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(length);
        uint32_t written = 0;
        if (writer_->write(writer_, p, piece, &written) != 0 || written != piece) {
            ok_ = false;
            return false;
        }
        p += piece;
        length -= piece;
    }
    return true;
}

}  // namespace vornex
