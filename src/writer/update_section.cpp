// SPDX-License-Identifier: Apache-2.0
#include "writer/update_section.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "writer/xref_section.h"

namespace pellucid {
namespace {

// Builds the closing section of an update as text in memory. UpdateSectionText picks the stream or
// table form, and both group the entries into runs of consecutive numbers through ForEachRun,
// which relies on their ascending order. Only the table form can fail, and then the caller's
// string is left untouched.
std::string Uint(uint64_t v) { return std::to_string(v); }

// Calls each(first, count) for every run of consecutive numbers.
template <typename Each>
void ForEachRun(const std::vector<SectionEntry>& entries, Each each) {
    // The callback gets an index into entries, not an object number: numbers 4, 5, 21, 22, 23 give
    // (0, 2) and (2, 3).
    for (size_t i = 0; i < entries.size();) {
        size_t j = i;
        while (j + 1 < entries.size() && entries[j + 1].number == entries[j].number + 1) ++j;
        each(i, j - i + 1);
        i = j + 1;
    }
}

std::string StreamText(const UpdateSection& s) {
    std::vector<SectionEntry> rows = s.entries;
    // The stream lists itself, at the section's own offset; its number must be above the others to
    // keep the order.
    rows.push_back({s.stream_number, 0, s.offset});
    // The width comes from this offset alone, so every entry must lie before the section.
    const int width = s.offset + 1 > 0xFFFFFFFFull ? 8 : 4;
    std::string data, index;
    ForEachRun(rows, [&](size_t first, size_t count) {
        index += (index.empty() ? "" : " ") + Uint(rows[first].number) + " " + Uint(count);
    });
    for (const SectionEntry& e : rows) {
        data += '\x01';
        // High byte first, as cross-reference streams require.
        for (int b = width - 1; b >= 0; --b) data += static_cast<char>((e.offset >> (8 * b)) & 0xFF);
        data += static_cast<char>(e.generation >> 8);
        data += static_cast<char>(e.generation & 0xFF);
    }
    return UpdateXrefStreamHead(Uint(s.stream_number), Uint(s.size), width, index, Uint(data.size()),
                                s.trailer_entries) +
           data + "\r\nendstream\r\nendobj\r\n";
}

bool TableText(const UpdateSection& s, std::string* text) {
    std::string section = "xref\r\n";
    bool fits = true;
    ForEachRun(s.entries, [&](size_t first, size_t count) {
        section += Uint(s.entries[first].number) + " " + Uint(count) + "\r\n";
        for (size_t i = first; i < first + count; ++i) {
            // Ten digits keep each line at exactly 20 bytes, which readers rely on to seek to an
            // entry.
            if (s.entries[i].offset > 9999999999ull) fits = false;
            char line[32];
            std::snprintf(line, sizeof line, "%010" PRIu64 " %05u n\r\n", s.entries[i].offset,
                          s.entries[i].generation);
            section += line;
        }
    });
    if (!fits) return false;
    *text = section + "trailer\r\n<< /Size " + Uint(s.size) + s.trailer_entries + " >>\r\n";
    return true;
}

}  // namespace

bool UpdateSectionText(const UpdateSection& section, std::string* text) {
    std::string body;
    if (section.stream_form) {
        body = StreamText(section);
    } else if (!TableText(section, &body)) {
        return false;
    }
    *text = body + "startxref\r\n" + Uint(section.offset) + "\r\n%%EOF\r\n";
    return true;
}

}  // namespace pellucid
