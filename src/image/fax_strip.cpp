// SPDX-License-Identifier: Apache-2.0
#include "image/fax_strip.h"

#include <array>

namespace pellucid {
namespace {

enum FieldType : uint16_t { kShort = 3, kLong = 4, kRational = 5 };

// Field types as bits of a rule's set of accepted types.
constexpr uint32_t kShortBit = 1u << kShort, kLongBit = 1u << kLong, kRationalBit = 1u << kRational;

enum class Keep { kNothing, kFillOrder, kStripOffset, kStripLength, kT4Options };

// What an entry of a known tag must hold. The value field is taken whole as
// one 32-bit number, so a SHORT's two padding bytes must be zero too.
struct TagRule {
    uint16_t tag;
    uint32_t types;
    uint32_t count;
    bool (*accepts)(uint32_t value);
    uint32_t required;  // FaxRequiredTag bit, or 0
    Keep keep;
};

bool AnyValue(uint32_t) { return true; }
bool IsZero(uint32_t v) { return v == 0; }
bool IsOne(uint32_t v) { return v == 1; }
bool IsTwo(uint32_t v) { return v == 2; }
bool IsThree(uint32_t v) { return v == 3; }
bool IsOneOrTwo(uint32_t v) { return v == 1 || v == 2; }
bool IsZeroOrFour(uint32_t v) { return v == 0 || v == 4; }
bool ZeroOrPageOfSeveral(uint32_t v) { return v == 0 || (v & 2) != 0; }

constexpr TagRule kRules[] = {
    {254, kLongBit, 1, ZeroOrPageOfSeveral, 0, Keep::kNothing},             // NewSubfileType
    {256, kShortBit | kLongBit, 1, AnyValue, kFaxImageWidth, Keep::kNothing},
    {257, kShortBit | kLongBit, 1, AnyValue, kFaxImageLength, Keep::kNothing},
    {258, kShortBit, 1, IsOne, 0, Keep::kNothing},                          // BitsPerSample
    {259, kShortBit, 1, IsThree, kFaxCompression, Keep::kNothing},          // Group 3
    {262, kShortBit, 1, IsZero, kFaxPhotometric, Keep::kNothing},           // white is zero
    {266, kShortBit, 1, IsOneOrTwo, 0, Keep::kFillOrder},
    {273, kShortBit | kLongBit, 1, AnyValue, kFaxStripOffsets, Keep::kStripOffset},
    {274, kShortBit, 1, IsOne, 0, Keep::kNothing},                          // Orientation
    {277, kShortBit, 1, IsOne, 0, Keep::kNothing},                          // SamplesPerPixel
    {278, kShortBit | kLongBit, 1, AnyValue, kFaxRowsPerStrip, Keep::kNothing},
    {279, kShortBit | kLongBit, 1, AnyValue, kFaxStripByteCounts, Keep::kStripLength},
    {282, kRationalBit, 1, AnyValue, kFaxXResolution, Keep::kNothing},      // the rational is not read
    {283, kRationalBit, 1, AnyValue, kFaxYResolution, Keep::kNothing},
    {284, kShortBit, 1, IsOne, 0, Keep::kNothing},                          // PlanarConfiguration
    {292, kLongBit, 1, IsZeroOrFour, 0, Keep::kT4Options},
    {296, kShortBit, 1, IsTwo, 0, Keep::kNothing},                          // ResolutionUnit: inch
    {297, kShortBit, 2, IsZero, 0, Keep::kNothing},                         // PageNumber 0, 0
};

const TagRule* FindRule(uint16_t tag) {
    for (const TagRule& rule : kRules)
        if (rule.tag == tag) return &rule;
    return nullptr;
}

uint16_t Little16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Little32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool Refuse(FaxRefusal* why, FaxRefusalReason reason) {
    if (why != nullptr) why->reason = reason;
    return false;
}

void KeepValue(Keep keep, uint32_t value, FaxStripInfo* info) {
    switch (keep) {
        case Keep::kNothing: break;
        case Keep::kFillOrder: info->natural_bit_order = value == 1 ? 1 : 0; break;
        case Keep::kStripOffset: info->strip_offset = value; break;
        case Keep::kStripLength: info->strip_length = value; break;
        case Keep::kT4Options: info->byte_align = (value & 4) == 0 ? 1 : 0; break;
    }
}

// The value of a SHORT sits in the low half of the value field.
uint32_t NumberOf(uint16_t type, uint32_t value) { return type == kShort ? value & 0xFFFF : value; }

void ReadRational(ByteSource& source, uint32_t offset, uint32_t* numerator, uint32_t* denominator) {
    unsigned char raw[8];
    if (!source.ReadAt(offset, raw, sizeof raw)) return;
    *numerator = Little32(raw);
    *denominator = Little32(raw + 4);
}

}  // namespace

bool LocateFaxStrip(ByteSource& source, FaxStripInfo* info, FaxRefusal* why, FaxImageFacts* facts) {
    if (why != nullptr) *why = FaxRefusal{};
    // The byte-order mark is not checked: every number is read little-endian,
    // so a big-endian file fails here on its magic (0x2A00).
    unsigned char head[8];
    if (!source.ReadAt(0, head, 4)) return Refuse(why, FaxRefusalReason::kTruncated);
    if (Little16(head + 2) != 42) return Refuse(why, FaxRefusalReason::kBadMagic);
    if (!source.ReadAt(4, head + 4, 4)) return Refuse(why, FaxRefusalReason::kTruncated);
    const uint32_t ifd = Little32(head + 4);
    if (ifd > 0x7FFFFFFEu) return Refuse(why, FaxRefusalReason::kDirectoryOffset);
    unsigned char count_bytes[2];
    if (!source.ReadAt(ifd, count_bytes, 2)) return Refuse(why, FaxRefusalReason::kTruncated);
    const uint32_t entries = Little16(count_bytes);

    // The directory ends at most 2 + 12 * 65535 + 4 bytes after an offset of
    // at most 0x7FFFFFFE, so no position below wraps.
    uint32_t seen = 0;
    uint32_t at = ifd + 2;
    FaxImageFacts found;
    uint32_t x_at = 0, y_at = 0;
    for (uint32_t i = 0; i < entries; ++i, at += 12) {
        unsigned char raw[12];
        if (!source.ReadAt(at, raw, sizeof raw)) return Refuse(why, FaxRefusalReason::kTruncated);
        const uint16_t tag = Little16(raw), type = Little16(raw + 2);
        const uint32_t count = Little32(raw + 4), value = Little32(raw + 8);
        const TagRule* rule = FindRule(tag);
        if (rule == nullptr) continue;  // other tags change nothing
        const bool type_ok = type < 32 && (rule->types & (1u << type)) != 0;
        if (!type_ok || count != rule->count || !rule->accepts(value)) {
            if (why != nullptr) *why = FaxRefusal{FaxRefusalReason::kBadEntry, tag, type, count, value, 0};
            return false;
        }
        seen |= rule->required;
        KeepValue(rule->keep, value, info);
        if (tag == 256) found.width = NumberOf(type, value);
        if (tag == 257) found.length = NumberOf(type, value);
        if (tag == 282) x_at = value;
        if (tag == 283) y_at = value;
    }
    unsigned char next[4];
    if (!source.ReadAt(at, next, sizeof next)) return Refuse(why, FaxRefusalReason::kTruncated);
    if (seen != kFaxAllRequired) {
        if (why != nullptr) *why = FaxRefusal{FaxRefusalReason::kMissingTags, 0, 0, 0, 0, kFaxAllRequired & ~seen};
        return false;
    }
    if (Little32(next) != 0) return Refuse(why, FaxRefusalReason::kSeveralPages);

    // An empty strip draws nothing: a page of it is no page.
    if (info->strip_length == 0) return Refuse(why, FaxRefusalReason::kEmptyStrip);
    // The strip must lie inside the file, so that the copy never runs past
    // its end after the object's /Length has been written: its last byte has
    // to be readable.
    const uint32_t last = info->strip_offset + (info->strip_length - 1);
    unsigned char byte;
    if (last < info->strip_offset || !source.ReadAt(last, &byte, 1))
        return Refuse(why, FaxRefusalReason::kStripOutsideFile);
    if (facts != nullptr) {
        ReadRational(source, x_at, &found.x_numerator, &found.x_denominator);
        ReadRational(source, y_at, &found.y_numerator, &found.y_denominator);
        *facts = found;
    }
    return true;
}

FaxEolAlignment ScanFaxEols(ByteSource& source, const FaxStripInfo& strip) {
    unsigned char chunk[16384];
    uint32_t zeros = 0;  // zero bits in a row before the current bit
    uint64_t bit = 0;    // the current bit's position in the strip
    for (uint32_t done = 0; done < strip.strip_length;) {
        const uint32_t n = strip.strip_length - done < sizeof chunk ? strip.strip_length - done
                                                                    : static_cast<uint32_t>(sizeof chunk);
        if (!source.ReadAt(strip.strip_offset + done, chunk, n)) return FaxEolAlignment::kReadFailed;
        if (strip.natural_bit_order == 0) ReverseBitOrder(chunk, n);
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned byte = chunk[i];
            if (byte == 0) {  // the common run of fill or white
                zeros += 8;
                bit += 8;
                continue;
            }
            for (int b = 7; b >= 0; --b, ++bit) {
                if ((byte >> b & 1u) == 0) {
                    ++zeros;
                    continue;
                }
                // The 1 that ends an EOL code: the code began 11 bits before.
                if (zeros >= 11 && (bit - 11) % 8 != 0) return FaxEolAlignment::kOffByteBoundaries;
                zeros = 0;
            }
        }
        done += n;
    }
    return FaxEolAlignment::kOnByteBoundaries;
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
