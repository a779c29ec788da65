#include "image/fax_strip.h"

#include <array>

namespace pellucid {
namespace {

enum FieldType : uint16_t { kShort = 3, kLong = 4, kRational = 5 };

struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

uint16_t Little16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Little32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool ShortOrLong(const Entry& e) { return (e.type == kShort || e.type == kLong) && e.count == 1; }
bool ShortIs(const Entry& e, uint32_t v) { return e.type == kShort && e.count == 1 && e.value == v; }

// The required tags, each a bit of the seen set.
enum Required : unsigned {
    kWidth = 1u << 0, kLength = 1u << 1, kCompression = 1u << 2, kPhotometric = 1u << 3,
    kStripOffsets = 1u << 4, kRowsPerStrip = 1u << 5, kStripByteCounts = 1u << 6,
    kXResolution = 1u << 7, kYResolution = 1u << 8,
    kAllRequired = (1u << 9) - 1,
};

// Checks one entry; on acceptance records what it keeps and which required
// tag it was.
bool CheckEntry(const Entry& e, FaxStripInfo* info, unsigned* seen) {
    switch (e.tag) {
        case 254: return e.type == kLong && e.count == 1 && (e.value == 0 || (e.value & 2) != 0);
        case 256: *seen |= kWidth; return ShortOrLong(e);
        case 257: *seen |= kLength; return ShortOrLong(e);
        case 258: return ShortIs(e, 1);
        case 259: *seen |= kCompression; return ShortIs(e, 3);
        case 262: *seen |= kPhotometric; return ShortIs(e, 0);
        case 266:
            if (!(ShortIs(e, 1) || ShortIs(e, 2))) return false;
            info->natural_bit_order = e.value == 1 ? 1 : 0;
            return true;
        case 273:
            *seen |= kStripOffsets;
            if (!ShortOrLong(e)) return false;
            info->strip_offset = e.value;
            return true;
        case 274: return ShortIs(e, 1);
        case 277: return ShortIs(e, 1);
        case 278: *seen |= kRowsPerStrip; return ShortOrLong(e);
        case 279:
            *seen |= kStripByteCounts;
            if (!ShortOrLong(e)) return false;
            info->strip_length = e.value;
            return true;
        case 282: *seen |= kXResolution; return e.type == kRational && e.count == 1;
        case 283: *seen |= kYResolution; return e.type == kRational && e.count == 1;
        case 284: return ShortIs(e, 1);
        case 292:
            if (!(e.type == kLong && e.count == 1 && (e.value == 0 || e.value == 4))) return false;
            info->byte_align = (e.value & 4) == 0 ? 1 : 0;
            return true;
        case 296: return ShortIs(e, 2);
        case 297: return e.type == kShort && e.count == 2 && e.value == 0;
        default: return true;
    }
}

}  // namespace

bool LocateFaxStrip(platform::FileHandle file, FaxStripInfo* info) {
    unsigned char head[8];
    if (!platform::Seek(file, 0) || !platform::ReadExact(file, head, sizeof head)) return false;
    // The byte-order mark is not checked: every number is read little-endian,
    // so a big-endian file fails here on its magic (0x2A00).
    if (Little16(head + 2) != 42) return false;
    uint32_t ifd = Little32(head + 4);
    if (ifd > 0x7FFFFFFEu) return false;
    unsigned char count_bytes[2];
    if (!platform::Seek(file, ifd) || !platform::ReadExact(file, count_bytes, 2)) return false;
    const uint32_t entries = Little16(count_bytes);

    unsigned seen = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        unsigned char raw[12];
        if (!platform::ReadExact(file, raw, sizeof raw)) return false;
        Entry e{Little16(raw), Little16(raw + 2), Little32(raw + 4), Little32(raw + 8)};
        // A required tag counts as seen only once its entry is accepted.
        unsigned tag_seen = 0;
        if (!CheckEntry(e, info, &tag_seen)) return false;
        seen |= tag_seen;
    }
    unsigned char next[4];
    if (!platform::ReadExact(file, next, sizeof next)) return false;
    return seen == kAllRequired && Little32(next) == 0;
}

namespace {
constexpr std::array<unsigned char, 256> BuildReversalTable() {
    std::array<unsigned char, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if (v & (1u << bit)) r |= 0x80u >> bit;
        table[v] = static_cast<unsigned char>(r);
    }
    return table;
}
constexpr std::array<unsigned char, 256> kReversed = BuildReversalTable();
}  // namespace

void ReverseBitOrder(unsigned char* buffer, size_t length) {
    for (size_t i = 0; i < length; ++i) buffer[i] = kReversed[buffer[i]];
}

}  // namespace pellucid
