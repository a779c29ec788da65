// SPDX-License-Identifier: Apache-2.0
#include "pdfread/byte_source.h"

#include <algorithm>

#include "platform/file_window.h"

namespace pellucid::pdfread {

bool ByteSource::Load(uint64_t start, size_t length, uint64_t offset) {
    std::string bytes;
    if (!Read(start, length, &bytes) || bytes.size() <= offset - start) {
        failed_ = true;
        return false;
    }
    window_start_ = start;
    window_ = std::move(bytes);
    window_data_ = window_.data();
    window_size_ = window_.size();
    return true;
}

int ByteSource::Refill(uint64_t offset) {
    // A failed read ends what the source gives: a scan that goes on after
    // it costs no read per byte.
    if (failed_ || offset >= Size()) return -1;
    const uint64_t end = window_start_ + window_size_;
    const bool had_window = window_size_ > 0;
    // A scan that runs on past either end of its window.
    if (had_window && offset >= end && offset - end < run_) {
        run_ = std::min(run_ * 2, kLongestWindow);
        if (!Load(offset, run_, offset)) return -1;
    } else if (had_window && offset < window_start_ && window_start_ - offset <= run_) {
        run_ = std::min(run_ * 2, kLongestWindow);
        const uint64_t start = window_start_ > run_ ? window_start_ - run_ : 0;
        if (!Load(start, static_cast<size_t>(window_start_ - start), offset)) return -1;
    } else {
        // A jump: the window starts a little before the byte, so that a
        // scan going backward does not refill at once.
        run_ = kWindow;
        const uint64_t back = std::min<uint64_t>(offset, kWindow / 4);
        if (!Load(offset - back, kWindow, offset)) return -1;
    }
    return static_cast<unsigned char>(window_data_[offset - window_start_]);
}

void ByteSource::Expect(uint64_t offset, size_t length) {
    if (failed_ || offset >= Size() || length == 0) return;
    length = static_cast<size_t>(std::min<uint64_t>({length, kWindow, Size() - offset}));
    if (offset >= window_start_ && offset - window_start_ + length <= window_size_) return;
    // Objects close after the window (pages between small images) are read
    // on to as a scan would, in windows that grow: the system then sees one
    // stream it reads ahead of, where a read per object would each wait for
    // the disk once the file is not cached.
    const uint64_t end = window_start_ + window_size_;
    if (window_size_ > 0 && offset >= end && offset - end <= kReadThrough) {
        run_ = std::min(run_ * 2, kLongestWindow);
        Load(end, static_cast<size_t>(std::max<uint64_t>(run_, offset + length - end)), offset);
        return;
    }
    run_ = kWindow;
    Load(offset, length, offset);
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
