// SPDX-License-Identifier: Apache-2.0
// A ByteSource over an image file for the header scanners: the file's
// first 16 KiB are read with one read at the first request and every
// request inside them is served from memory, so that walking a JPEG's
// markers or a TIFF's directory costs one read, not a seek and a read per
// field. A request beyond the head fills a second window of the same size
// from there (one larger than that reads what it asks for). A read past the
// end of the file and a failed read both answer false; failed() tells the
// second apart, so that what the scanners conclude is not taken from a
// file that could not be read.
#pragma once

#include <cstring>
#include <memory>

#include "image/byte_source.h"
#include "input_file.h"

namespace pellucid_tool {

class HeadByteSource final : public pellucid::ByteSource {
public:
    // Enough for the headers of the usual JPEG and for the TIFFs that put
    // their directory first; small, since all of it is copied from the
    // system's cache for every page (a TIFF whose directory follows its
    // strip takes a second read there).
    static constexpr uint32_t kHeadBytes = 16 * 1024;

    explicit HeadByteSource(InputFile& file) : file_(file) {}

    bool ReadAt(uint32_t offset, void* data, uint32_t length) override {
        if (!head_) {
            head_ = std::make_unique_for_overwrite<unsigned char[]>(kHeadBytes);
            if (!file_.ReadAt(0, head_.get(), kHeadBytes, &head_length_)) {
                head_length_ = 0;
                failed_ = true;
                return false;
            }
        }
        if (offset <= head_length_ && head_length_ - offset >= length) {
            if (length > 0) std::memcpy(data, head_.get() + offset, length);
            return true;
        }
        if (head_length_ < kHeadBytes) return false;  // the head is the whole file: past its end
        // Beyond the head (a TIFF directory after its strip): a second
        // window of the same size from the first byte asked for.
        if (far_ && offset >= far_start_ && offset - far_start_ <= far_length_ &&
            far_length_ - (offset - far_start_) >= length) {
            if (length > 0) std::memcpy(data, far_.get() + (offset - far_start_), length);
            return true;
        }
        uint32_t got = 0;
        if (length > kHeadBytes) {
            if (!file_.ReadAt(offset, data, length, &got)) {
                failed_ = true;
                return false;
            }
            return got == length;
        }
        if (!far_) far_ = std::make_unique_for_overwrite<unsigned char[]>(kHeadBytes);
        far_start_ = offset;
        if (!file_.ReadAt(offset, far_.get(), kHeadBytes, &far_length_)) {
            far_length_ = 0;
            failed_ = true;
            return false;
        }
        if (far_length_ < length) return false;  // past the end of the file
        if (length > 0) std::memcpy(data, far_.get(), length);
        return true;
    }

    // A read failed for another reason than the end of the file.
    bool failed() const { return failed_; }

    // Whether the head read holds the whole file (the size its check saw).
    bool HoldsWholeFile() const { return head_ && !failed_ && head_length_ == file_.size(); }
    // The head's bytes (the whole file, when HoldsWholeFile).
    const unsigned char* head() const { return head_.get(); }
    uint32_t head_length() const { return head_length_; }

private:
    InputFile& file_;
    std::unique_ptr<unsigned char[]> head_;
    uint32_t head_length_ = 0;
    std::unique_ptr<unsigned char[]> far_;
    uint32_t far_start_ = 0;
    uint32_t far_length_ = 0;
    bool failed_ = false;
};

}  // namespace pellucid_tool
