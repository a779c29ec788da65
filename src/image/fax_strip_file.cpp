// SPDX-License-Identifier: Apache-2.0
// The fax TIFF locator over an open platform file. Kept apart from the
// locator itself, which the command-line tool shares without the platform
// layer.
#include "image/fax_strip.h"
#include "image/file_byte_source.h"

#include <cstring>
#include <vector>

namespace pellucid {

bool LocateFaxStrip(platform::FileHandle file, FaxStripInfo* info, FaxImageFacts* facts) {
    // Knowing the size saves a read at the end of the file for every window
    // near it (the directory usually follows the strip). A size that cannot
    // be told (or passes 4 GiB) leaves the windows to find the end.
    uint32_t size = 0;
    const bool sized = platform::FileSize(file, &size);
    FileByteSource source = sized ? FileByteSource(file, size) : FileByteSource(file);
    return LocateFaxStripInFile(source, info, facts);
}

namespace {

// The strip held in memory, read at its offsets in the file.
class HeldStrip final : public ByteSource {
public:
    HeldStrip(const std::vector<unsigned char>& bytes, uint32_t offset) : bytes_(bytes), offset_(offset) {}
    bool ReadAt(uint32_t offset, void* data, uint32_t length) override {
        const HeldBytes held{bytes_.data(), offset_, static_cast<uint32_t>(bytes_.size())};
        const unsigned char* at = held.At(offset, length);
        if (at == nullptr) return false;
        if (length > 0) std::memcpy(data, at, length);
        return true;
    }

private:
    const std::vector<unsigned char>& bytes_;
    uint32_t offset_;
};

// Keeps /EncodedByteAlign only when no EOL code starts inside a byte.
bool ScanAlignment(ByteSource& source, FaxStripInfo* info) {
    switch (ScanFaxEols(source, *info)) {
        case FaxEolAlignment::kOnByteBoundaries: return true;
        case FaxEolAlignment::kOffByteBoundaries: info->byte_align = 0; return true;
        case FaxEolAlignment::kReadFailed: return false;
    }
    return false;
}

}  // namespace

bool LocateFaxStripScanned(ByteSource& source, FaxStripInfo* info, FaxImageFacts* facts) {
    if (!LocateFaxStrip(source, info, nullptr, facts)) return false;
    return info->byte_align != 1 || ScanAlignment(source, info);
}

bool LocateFaxStripInFile(FileByteSource& source, FaxStripInfo* info, FaxImageFacts* facts,
                          std::vector<unsigned char>* strip) {
    if (strip != nullptr) strip->clear();
    if (!LocateFaxStrip(source, info, nullptr, facts)) return false;
    if (info->byte_align == 1) {
        // A strip the window does not hold is read once, here, when it is
        // small enough to keep: the scan and then the copy take it from
        // memory. A larger one is read by both.
        const bool hold = strip != nullptr && info->strip_length > 0 && info->strip_length <= kHeldStripBytes &&
                          source.Window().At(info->strip_offset, info->strip_length) == nullptr;
        if (hold) {
            strip->resize(info->strip_length);
            if (!source.ReadAt(info->strip_offset, strip->data(), info->strip_length)) {
                strip->clear();
                return false;
            }
        }
        const std::vector<unsigned char> none;
        HeldStrip held(hold ? *strip : none, info->strip_offset);
        ByteSource& scanned = hold ? static_cast<ByteSource&>(held) : source;
        return ScanAlignment(scanned, info);
    }
    return true;
}

}  // namespace pellucid
