// SPDX-License-Identifier: Apache-2.0
#include "image/exif_orientation.h"

#include <cstdint>
#include <cstring>

namespace pellucid {
namespace {

uint16_t Get16(const unsigned char* p, bool big) {
    return big ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}
// Each byte is widened before shifting, since a byte of 0x80 or more shifted left by 24 would not
// fit in an int.
uint32_t Get32(const unsigned char* p, bool big) {
    return big ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
               : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

// The orientation in an EXIF segment's TIFF structure (length bytes at tiff).
int FromTiff(ByteSource& s, uint32_t tiff, uint32_t length) {
    unsigned char h[8];
    if (length < 8 || !s.ReadAt(tiff, h, 8)) return 1;
    bool big;
    if (h[0] == 'I' && h[1] == 'I') big = false;
    else if (h[0] == 'M' && h[1] == 'M') big = true;
    else return 1;
    if (Get16(h + 2, big) != 42) return 1;
    const uint32_t ifd = Get32(h + 4, big);
    unsigned char n[2];
    // The offset counts from the TIFF header. length is at least 8 here, so length - 2 cannot
    // wrap.
    if (ifd > length - 2 || !s.ReadAt(tiff + ifd, n, 2)) return 1;
    const uint32_t count = Get16(n, big);
    for (uint32_t i = 0; i < count && i < 512; ++i) {
        // Entries are 12 bytes each after the 2-byte count: with ifd 8, entry 1 starts at 8 + 2 +
        // 12 = 22.
        const uint64_t at = uint64_t{ifd} + 2 + 12ull * i;
        if (at + 12 > length) return 1;
        unsigned char e[12];
        if (!s.ReadAt(tiff + static_cast<uint32_t>(at), e, 12)) return 1;
        if (Get16(e, big) == 0x0112 && Get16(e + 2, big) == 3 && Get32(e + 4, big) == 1) {
            // A lone SHORT fills the first two bytes of the 4-byte value field in either byte
            // order, so it is read as 16 bits.
            const int value = Get16(e + 8, big);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

}  // namespace

// Walks the marker segments from the start until an Exif one is found; every failure along the way
// yields 1, the upright orientation.
int ReadJpegOrientation(ByteSource& s) {
    unsigned char soi[2];
    if (!s.ReadAt(0, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return 1;
    uint32_t at = 2;
    for (int markers = 0; markers < 1000; ++markers) {
        unsigned char m[4];
        if (!s.ReadAt(at, m, 4) || m[0] != 0xFF) return 1;
        if (m[1] == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (m[1] == 0xDA || m[1] == 0xD9) return 1;  // image data: no EXIF before it
        const uint32_t length = static_cast<uint32_t>(m[2] << 8 | m[3]);
        if (length < 2) return 1;
        // The length counts its own 2 bytes, then the 6-byte identifier and at least an 8-byte
        // TIFF header. The TIFF data thus starts at + 10 and spans length - 8. An APP1 segment
        // with another identifier is stepped over.
        if (m[1] == 0xE1 && length >= 2 + 6 + 8) {
            unsigned char id[6];
            if (s.ReadAt(at + 4, id, 6) && std::memcmp(id, "Exif\0\0", 6) == 0) return FromTiff(s, at + 10, length - 8);
        }
        at += 2 + length;
    }
    return 1;
}

OrientationTransform TransformFor(int orientation) {
    switch (orientation) {
        case 2: return {0, true};
        case 3: return {180, false};
        // Mirroring and then a half turn amounts to a top-to-bottom flip.
        case 4: return {180, true};
        case 5: return {270, true};
        case 6: return {90, false};
        case 7: return {90, true};
        case 8: return {270, false};
        default: return {0, false};
    }
}

}  // namespace pellucid
