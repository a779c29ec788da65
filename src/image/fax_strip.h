// SPDX-License-Identifier: Apache-2.0
// The one TIFF shape the library accepts for a fax page (a single strip of
// CCITT Group 3 one-dimensional data, little-endian, one directory), where
// its strip lies, and the bit-order reversal of strip bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/byte_source.h"
#include "platform/platform.h"

namespace pellucid {

struct FaxStripInfo {
    uint32_t strip_offset = 0;
    uint32_t strip_length = 0;
    uint32_t natural_bit_order = 1;  // 0: reverse the bits of every byte
    uint32_t byte_align = 0;         // 1: "/EncodedByteAlign true"
};

// The tags that must be present, one bit each.
enum FaxRequiredTag : uint32_t {
    kFaxImageWidth = 1u << 0,
    kFaxImageLength = 1u << 1,
    kFaxCompression = 1u << 2,
    kFaxPhotometric = 1u << 3,
    kFaxStripOffsets = 1u << 4,
    kFaxRowsPerStrip = 1u << 5,
    kFaxStripByteCounts = 1u << 6,
    kFaxXResolution = 1u << 7,
    kFaxYResolution = 1u << 8,
    kFaxAllRequired = (1u << 9) - 1,
};

// Why a file was refused, for callers that explain it (the command-line
// tool); the library itself only needs yes or no.
enum class FaxRefusalReason {
    kNone,
    kBadMagic,          // bytes 2-3 do not read 42 little-endian
    kDirectoryOffset,   // the directory offset is above 0x7FFFFFFE
    kTruncated,         // the header, directory or an entry lies past the end
    kBadEntry,          // an entry of a known tag with a type, count or value not accepted
    kMissingTags,       // a required tag is missing (missing_tags says which)
    kSeveralPages,      // the next-directory offset is not zero
    kStripOutsideFile,  // the strip runs past the end of the file
    kEmptyStrip,        // the strip holds no bytes: a page that draws nothing
};

struct FaxRefusal {
    FaxRefusalReason reason = FaxRefusalReason::kNone;
    uint16_t tag = 0, type = 0;  // the entry refused (kBadEntry)
    uint32_t count = 0, value = 0;
    uint32_t missing_tags = 0;   // FaxRequiredTag bits (kMissingTags)
};

// What else the accepted directory states, for callers that size the page
// from the file (the command-line tool); the library takes these from its
// caller instead. A SHORT's value is its low 16 bits; a resolution is a
// RATIONAL, numerator over denominator (0 over 0 when it cannot be read).
struct FaxImageFacts {
    uint32_t width = 0, length = 0;
    uint32_t x_numerator = 0, x_denominator = 0;
    uint32_t y_numerator = 0, y_denominator = 0;
};

// Checks the TIFF and fills info with what its tags say. Answers false for
// any other shape, a failed read, a strip of 0 bytes, or a strip that does
// not lie inside the file; info is then not to be used, and why (when
// given) says what failed.
// A read past the end of the file is a refusal; nothing is allocated. When
// facts is given and the file is accepted, it also receives the pixel size
// and the two resolutions (reading the rationals takes two more reads).
bool LocateFaxStrip(ByteSource& source, FaxStripInfo* info, FaxRefusal* why = nullptr,
                    FaxImageFacts* facts = nullptr);

// The same over an open file, for writing the page (in the library only;
// the tool has its own files); moves the file position. Here byte_align
// also looks at the strip itself: "/EncodedByteAlign true" tells a reader
// that every line begins on a byte boundary, which T4Options 0 alone does
// not make true, so it is kept only when no EOL code of the strip starts
// inside a byte (ScanFaxEols). A failed read of the strip fails the call.
// When facts is given it receives the directory's pixel size and
// resolutions, as above.
bool LocateFaxStrip(platform::FileHandle file, FaxStripInfo* info, FaxImageFacts* facts = nullptr);

// The same over a window on the file (file_byte_source.h; sized, so that no
// read goes to find the end), which keeps the bytes it read: a small
// file's strip is among them, ready to copy without reading it again. With
// strip given, a strip of up to kHeldStripBytes that is not in the window
// and must be scanned is read into it once, for the scan and the copy
// (strip->empty() otherwise).
class FileByteSource;
inline constexpr uint32_t kHeldStripBytes = 256 * 1024;
// The same over any source (a file held in memory), the strip scanned there.
bool LocateFaxStripScanned(ByteSource& source, FaxStripInfo* info, FaxImageFacts* facts = nullptr);
bool LocateFaxStripInFile(FileByteSource& source, FaxStripInfo* info, FaxImageFacts* facts = nullptr,
                          std::vector<unsigned char>* strip = nullptr);

// Whether the directory states the pixel size a caller gives for the page.
inline bool FaxSizeIs(const FaxImageFacts& facts, uint32_t width, uint32_t height) {
    return facts.width == width && facts.length == height;
}

// Where the EOL codes of a strip start. An EOL code is 11 zero bits and a 1
// (any longer run of zeros before the 1 is fill), and nothing else in Group
// 3 one-dimensional data holds 11 zeros in a row, so every such run ends an
// EOL code; bits are taken in the order FillOrder gives.
enum class FaxEolAlignment {
    kOnByteBoundaries,   // none, or every one starts on a byte of the strip
    kOffByteBoundaries,  // at least one starts inside a byte
    kReadFailed,
};
FaxEolAlignment ScanFaxEols(ByteSource& source, const FaxStripInfo& strip);

// Reverses the bit order of each byte in place (0x01 -> 0x80).
void ReverseBitOrder(unsigned char* buffer, size_t length);

}  // namespace pellucid
