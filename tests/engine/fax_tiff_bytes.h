// SPDX-License-Identifier: Apache-2.0
// A single-strip little-endian fax TIFF built in memory, for tests that care
// about one tag (FillOrder, T4Options) rather than the pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellucid_test {

struct FaxTiffSpec {
    uint32_t width = 64;
    uint32_t height = 16;
    int fill_order = 0;  // 0: no FillOrder tag
    int t4_options = -1; // -1: no T4Options tag
    std::string strip;   // the coded data, stored as given
    uint32_t dpi = 200;
};

inline std::string FaxTiffBytes(const FaxTiffSpec& s) {
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    std::vector<Entry> entries = {{256, 4, s.width}, {257, 4, s.height}, {258, 3, 1}, {259, 3, 3}, {262, 3, 0}};
    if (s.fill_order != 0) entries.push_back({266, 3, static_cast<uint32_t>(s.fill_order)});
    entries.push_back({273, 4, 0});  // strip offset, patched below
    entries.push_back({277, 3, 1});
    entries.push_back({278, 4, s.height});
    entries.push_back({279, 4, static_cast<uint32_t>(s.strip.size())});
    entries.push_back({282, 5, 0});  // resolutions, patched below
    entries.push_back({283, 5, 0});
    if (s.t4_options >= 0) entries.push_back({292, 4, static_cast<uint32_t>(s.t4_options)});
    entries.push_back({296, 3, 2});

    const uint32_t ifd_size = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    const uint32_t rational = 8 + ifd_size;
    const uint32_t strip = rational + 8;
    std::string out;
    auto put16 = [&out](uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    out += "II";
    put16(42);
    put32(8);
    put16(static_cast<uint32_t>(entries.size()));
    for (Entry e : entries) {
        if (e.tag == 273) e.value = strip;
        if (e.tag == 282 || e.tag == 283) e.value = rational;
        put16(e.tag);
        put16(e.type);
        put32(1);
        put32(e.value);
    }
    put32(0);
    put32(s.dpi);
    put32(1);
    return out + s.strip;
}

}  // namespace pellucid_test
