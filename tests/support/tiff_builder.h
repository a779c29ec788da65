// SPDX-License-Identifier: Apache-2.0
// Small TIFF files built byte by byte from a table of tags, for the cases
// that are about one tag or one byte of a fax TIFF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellucid_test {

struct TiffEntry {
    uint16_t tag, type;
    uint32_t count, value;  // the value field, taken whole
};

enum TiffType : uint16_t { kTiffShort = 3, kTiffLong = 4, kTiffRational = 5 };

// The layout: 8-byte header, the strip at offset 8, the directory after it.
struct TiffLayout {
    std::string mark = "II";
    uint16_t magic = 42;
    std::vector<TiffEntry> entries;
    std::string strip = std::string("\x00\x01\x80\xF0\x0F\xC3\x3C\xFF", 8);
    uint32_t next_directory = 0;
    bool directory_offset_set = false;  // else it follows the strip
    uint32_t directory_offset = 0;
};

inline constexpr uint32_t kTinyStripOffset = 8;

// A single-strip Group 3 fax TIFF that the library accepts: 16 x 4 pixels,
// 200 x 100 pixels per inch (the rationals' values live outside the file's
// directory and are not read), FillOrder and T4Options absent.
inline TiffLayout AcceptedFaxLayout() {
    TiffLayout t;
    t.entries = {
        {256, kTiffShort, 1, 16},   {257, kTiffShort, 1, 4},  {258, kTiffShort, 1, 1},
        {259, kTiffShort, 1, 3},    {262, kTiffShort, 1, 0},  {273, kTiffLong, 1, kTinyStripOffset},
        {277, kTiffShort, 1, 1},    {278, kTiffLong, 1, 4},   {279, kTiffLong, 1, 8},
        {282, kTiffRational, 1, 0}, {283, kTiffRational, 1, 0}, {296, kTiffShort, 1, 2},
    };
    return t;
}

// Replaces the entry of tag, or adds it at the end.
inline void SetEntry(TiffLayout* t, TiffEntry e) {
    for (TiffEntry& have : t->entries)
        if (have.tag == e.tag) {
            have = e;
            return;
        }
    t->entries.push_back(e);
}
inline void RemoveEntry(TiffLayout* t, uint16_t tag) {
    std::erase_if(t->entries, [tag](const TiffEntry& e) { return e.tag == tag; });
}

inline void PutLittle16(std::string* s, uint32_t v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>(v >> 8 & 0xFF));
}
inline void PutLittle32(std::string* s, uint32_t v) {
    PutLittle16(s, v & 0xFFFF);
    PutLittle16(s, v >> 16);
}

inline std::string BuildTiff(const TiffLayout& t) {
    std::string s = t.mark;
    if (t.mark == "MM") {
        s.push_back(static_cast<char>(t.magic >> 8));
        s.push_back(static_cast<char>(t.magic & 0xFF));
    } else {
        PutLittle16(&s, t.magic);
    }
    const uint32_t directory =
        t.directory_offset_set ? t.directory_offset : kTinyStripOffset + static_cast<uint32_t>(t.strip.size());
    PutLittle32(&s, directory);
    s += t.strip;
    PutLittle16(&s, static_cast<uint32_t>(t.entries.size()));
    for (const TiffEntry& e : t.entries) {
        PutLittle16(&s, e.tag);
        PutLittle16(&s, e.type);
        PutLittle32(&s, e.count);
        PutLittle32(&s, e.value);
    }
    PutLittle32(&s, t.next_directory);
    return s;
}

// Where the first directory's strip lies, read independently of the
// library: little-endian, first StripOffsets and StripByteCounts values.
struct TiffStrip {
    uint32_t offset = 0, length = 0;
    bool found = false;
};
inline TiffStrip ReadTiffStrip(const std::string& bytes) {
    auto at16 = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]) |
                                                            static_cast<unsigned char>(bytes[i + 1]) << 8); };
    auto at32 = [&](size_t i) { return at16(i) | at16(i + 2) << 16; };
    TiffStrip strip;
    if (bytes.size() < 8) return strip;
    const size_t directory = at32(4);
    if (directory + 2 > bytes.size()) return strip;
    const size_t entries = at16(directory);
    bool have_offset = false, have_length = false;
    for (size_t i = 0; i < entries && directory + 2 + 12 * i + 12 <= bytes.size(); ++i) {
        const size_t e = directory + 2 + 12 * i;
        const uint32_t value = at16(e + 2) == kTiffShort ? at16(e + 8) : at32(e + 8);
        if (at16(e) == 273) strip.offset = value, have_offset = true;
        if (at16(e) == 279) strip.length = value, have_length = true;
    }
    strip.found = have_offset && have_length && strip.offset + strip.length <= bytes.size();
    return strip;
}

// The bytes with the bit order of each one mirrored.
inline std::string MirroredBits(std::string bytes) {
    for (char& c : bytes) {
        unsigned v = static_cast<unsigned char>(c), r = 0;
        for (int bit = 0; bit < 8; ++bit) r = r << 1 | (v >> bit & 1);
        c = static_cast<char>(r);
    }
    return bytes;
}

}  // namespace pellucid_test
