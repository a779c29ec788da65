// SPDX-License-Identifier: Apache-2.0
#include "image/jpeg_header.h"

#include <cstring>
#include <memory>
#include <new>

namespace pellucid {
namespace {

// Walks the marker segments of a JPEG from the start of the file and collects frame size,
// component count, resolution and the Adobe flag in one JpegHeader. ReadJpegHeader drives the walk
// with a single 32-bit offset and hands an EXIF segment to ReadExifResolution, which parses the
// TIFF structure in memory and bounds its reads by the segment's length. Once a frame is recorded,
// later segments are skipped by length until the first scan header, where the walk ends.
// IsSoundJpegPage judges the filled header without touching the source.
uint16_t Big16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// C4, C8 and CC lie inside the SOF range but are not frames (Huffman tables, a reserved code,
// arithmetic conditioning), so a size read from them would be garbage.
bool IsFrameMarker(unsigned char m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Reads XResolution, YResolution and ResolutionUnit from the first IFD of
// the TIFF structure inside an EXIF segment.
void ReadExifResolution(const unsigned char* tiff, size_t length, JpegHeader* header) {
    if (length < 8) return;
    bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return;
    auto u16 = [&](size_t at) -> uint32_t {
        return little ? (tiff[at] | tiff[at + 1] << 8) : (tiff[at] << 8 | tiff[at + 1]);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return little ? (tiff[at] | tiff[at + 1] << 8 | tiff[at + 2] << 16 | static_cast<uint32_t>(tiff[at + 3]) << 24)
                      : (static_cast<uint32_t>(tiff[at]) << 24 | tiff[at + 1] << 16 | tiff[at + 2] << 8 | tiff[at + 3]);
    };
    if (u16(2) != 42) return;
    uint32_t ifd = u32(4);
    // Subtracting instead of adding 2 to ifd keeps an offset near the top of 32 bits from wrapping
    // past the check.
    if (ifd > length || length - ifd < 2) return;
    uint32_t entries = u16(ifd);
    double x = 0, y = 0;
    int unit = 2;
    for (uint32_t i = 0; i < entries; ++i) {
        size_t at = ifd + 2 + 12 * static_cast<size_t>(i);
        if (at + 12 > length) break;
        uint32_t tag = u16(at), type = u16(at + 2), count = u32(at + 4);
        if ((tag == 282 || tag == 283) && type == 5 && count == 1) {
            // A rational does not fit in the entry's four value bytes, so they hold its offset
            // from the TIFF header: 720000 over 10000 there gives 72.
            uint32_t where = u32(at + 8);
            if (where > length || length - where < 8) continue;
            uint32_t num = u32(where), den = u32(where + 4);
            double value = den == 0 ? 0 : static_cast<double>(num) / den;
            (tag == 282 ? x : y) = value;
        } else if (tag == 296 && type == 3 && count == 1) {
            // A SHORT sits in the first two value bytes in either byte order; read as 32 bits, a
            // big-endian 2 would come out as 131072.
            unit = static_cast<int>(u16(at + 8));
        }
    }
    if (x > 0 && y > 0) {
        header->has_exif_resolution = true;
        header->exif_x = x;
        header->exif_y = y;
        header->exif_unit = unit;
    }
}

}  // namespace

bool ReadJpegHeader(ByteSource& source, JpegHeader* header) {
    *header = JpegHeader{};
    unsigned char soi[2];
    if (!source.ReadAt(0, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return false;

    uint32_t at = 2;
    for (;;) {
        unsigned char mark[2];
        if (!source.ReadAt(at, mark, 2) || mark[0] != 0xFF) return true;
        // Fill bytes: any number of 0xFF may precede a marker code.
        while (mark[1] == 0xFF) {
            ++at;
            if (!source.ReadAt(at, mark, 2)) return true;
        }
        unsigned char m = mark[1];
        at += 2;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // no length
        if (m == 0xD9) return true;                            // EOI
        if (m == 0xDA && !header->has_frame) return true;      // scan data before any frame
        unsigned char len_bytes[2];
        if (!source.ReadAt(at, len_bytes, 2)) return true;
        uint32_t length = Big16(len_bytes);
        if (length < 2) return true;
        uint32_t payload = length - 2;
        uint32_t body = at + 2;

        if (m == 0xDA) {
            // The first byte after the scan header starts the coded data;
            // an EOI there, or the end of the file, means there is none.
            unsigned char first[2];
            const uint32_t data = body + payload;
            if (data < body || !source.ReadAt(data, first, 1)) return true;
            if (first[0] != 0xFF) {
                header->has_scan_data = true;
            } else if (source.ReadAt(data + 1, first + 1, 1)) {
                header->has_scan_data = first[1] != 0xD9;
            }
            header->scan_data = data;
            return true;
        }
        if (header->has_frame) {
            // Tables and the like between the frame and the scan.
        } else if (IsFrameMarker(m)) {
            unsigned char sof[6];
            if (payload < 6 || !source.ReadAt(body, sof, 6)) return true;
            header->has_frame = true;
            header->height = Big16(sof + 1);
            header->width = Big16(sof + 3);
            header->components = sof[5];
        } else if (m == 0xE0 && payload >= 12) {
            unsigned char jfif[12];
            if (source.ReadAt(body, jfif, 12) && std::memcmp(jfif, "JFIF\0", 5) == 0) {
                header->has_jfif_density = true;
                header->jfif_units = jfif[7];
                header->jfif_x = Big16(jfif + 8);
                header->jfif_y = Big16(jfif + 10);
            }
        } else if (m == 0xE1 && payload >= 14 && !header->has_exif_resolution) {
            // At most 64 KiB; without memory for it the resolution is just
            // not known, and no exception leaves the scan.
            std::unique_ptr<unsigned char[]> exif(new (std::nothrow) unsigned char[payload]);
            if (exif && source.ReadAt(body, exif.get(), payload) && std::memcmp(exif.get(), "Exif\0\0", 6) == 0)
                ReadExifResolution(exif.get() + 6, payload - 6, header);
        } else if (m == 0xEE && payload >= 5) {
            unsigned char adobe[5];
            if (source.ReadAt(body, adobe, 5) && std::memcmp(adobe, "Adobe", 5) == 0) header->adobe = true;
        }
        at = body + payload;
        if (at < body) return true;  // offset overflow: a damaged file
    }
}

bool JpegEndsWhole(ByteSource& source, uint32_t size, const JpegHeader& header) {
    if (!header.has_scan_data || size <= header.scan_data) return false;
    // The marker's FF may stand at lowest..size-2.
    const uint32_t lowest = size - header.scan_data > kJpegTailBytes ? size - kJpegTailBytes : header.scan_data + 1;
    unsigned char window[4096];
    uint32_t end = size;  // the bytes before end are still to be looked at
    while (end >= lowest + 2) {
        const uint32_t start = end - lowest > sizeof window ? end - sizeof window : lowest;
        if (!source.ReadAt(start, window, end - start)) return false;
        for (uint32_t i = end - start - 1; i > 0; --i)
            if (window[i] == 0xD9 && window[i - 1] == 0xFF) return true;
        end = start + 1;  // the next window ends with this one's first byte: a marker across the two is seen
    }
    // Not in the end: a long trailer (a phone's appended video, say) may
    // follow the marker, so the rest of the file is looked through from
    // the scan data on, as the only FF D9 after it is the end of image.
    if (lowest <= header.scan_data + 1) return false;
    for (uint32_t at = header.scan_data; at < lowest + 1;) {
        const uint32_t length = lowest + 1 - at > sizeof window ? sizeof window : lowest + 1 - at;
        if (!source.ReadAt(at, window, length)) return false;
        for (uint32_t i = 0; i + 1 < length; ++i)
            if (window[i] == 0xFF && window[i + 1] == 0xD9) return true;
        if (length < 2) break;
        at += length - 1;  // the next window starts with this one's last byte
    }
    return false;
}

bool IsSoundJpegPage(const JpegHeader& header, bool is_jpeg, uint32_t width, uint32_t height) {
    return is_jpeg && header.has_frame && header.has_scan_data && header.width == width &&
           (header.height == height || header.height == 0);
}

}  // namespace pellucid
