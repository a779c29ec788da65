// SPDX-License-Identifier: Apache-2.0
#include "pdfread/byte_source.h"

#include <algorithm>

#include "platform/file_window.h"

namespace pellucid::pdfread {

int ByteSource::Refill(uint64_t offset) {
    // A failed read ends what the source gives: a scan that goes on after
    // it costs no read per byte.
    if (failed_ || offset >= Size()) return -1;
    // The window starts a little before the byte, so that a scan going
    // backward does not refill at every step.
    const uint64_t back = std::min<uint64_t>(offset, kWindow / 4);
    std::string bytes;
    if (!Read(offset - back, kWindow, &bytes) || bytes.size() <= back) {
        failed_ = true;
        return -1;
    }
    window_start_ = offset - back;
    window_ = std::move(bytes);
    window_data_ = window_.data();
    window_size_ = window_.size();
    return static_cast<unsigned char>(window_[back]);
}

bool MemorySource::Read(uint64_t offset, size_t length, std::string* out) {
    out->clear();
    if (offset >= bytes_.size()) return true;
    out->assign(bytes_.substr(static_cast<size_t>(offset), length));
    return true;
}

bool FileSource::Attach(platform::FileHandle file) {
    file_ = file;
    return platform::FileSize64(file, &size_);
}

bool FileSource::Read(uint64_t offset, size_t length, std::string* out) {
    out->clear();
    if (offset >= size_) return true;
    length = static_cast<size_t>(std::min<uint64_t>(length, size_ - offset));
    out->resize(length);
    size_t done = 0;
    while (done < length) {
        const auto chunk = static_cast<uint32_t>(std::min<size_t>(length - done, 1u << 30));
        uint32_t got = 0;
        if (!platform::ReadAt(file_, offset + done, out->data() + done, chunk, &got)) {
            MarkFailed();
            return false;
        }
        // The size was taken when the file was attached: ending before it,
        // the file shrank meanwhile, and what was read is no longer its
        // whole.
        if (got == 0) {
            MarkFailed();
            return false;
        }
        done += got;
    }
    return true;
}

}  // namespace pellucid::pdfread
