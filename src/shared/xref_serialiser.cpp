// SPDX-License-Identifier: Apache-2.0
#include "shared/xref_serialiser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace pellucid::shared {
namespace {

// Builds cross-reference tables, trailers and cross-reference stream rows. Table lines are
// formatted in a fixed buffer, then pass through Line to the optional digest and on to the sink;
// trailer and startxref text goes straight to the sink, outside the digest. The caller keeps the
// order: Begin, then each Subsection followed by as many entries as its heading announces. A false
// answer can leave earlier text already written.
bool Put(TextSink& out, const char* text) { return out.Write(text, std::strlen(text)); }
bool Put(TextSink& out, std::string_view text) { return out.Write(text.data(), text.size()); }

}  // namespace

// When the digest refuses a line it is not written; when the sink fails, the digest already holds
// it.
bool XrefTableWriter::Line(const char* text, size_t length) {
    return (digest_ == nullptr || digest_->Add(text, length)) && out_.Write(text, length);
}

bool XrefTableWriter::Formatted(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf answers the length the full text needs, so 1024 or more means it was cut; such a
    // line reaches neither digest nor sink.
    return n >= 0 && static_cast<size_t>(n) < sizeof line && Line(line, static_cast<size_t>(n));
}

bool XrefTableWriter::Begin() { return Formatted("xref%s", layout_.keyword_end); }

bool XrefTableWriter::Subsection(uint64_t first, uint64_t count) {
    return Formatted("%llu %llu%s", static_cast<unsigned long long>(first), static_cast<unsigned long long>(count),
                     layout_.heading_end);
}

bool XrefTableWriter::Head() { return Formatted("0000000000 65535 f\r\n"); }

bool XrefTableWriter::InUse(uint64_t offset) {
    // Offset 1234 gives "0000001234 00000 n" and CR LF, 20 bytes. The width pads but does not cut,
    // so offsets must stay within ten digits.
    return Formatted("%010llu 00000 n\r\n", static_cast<unsigned long long>(offset));
}

bool XrefTableWriter::Free() { return Formatted("0000000000 %05u f\r\n", static_cast<unsigned>(layout_.free_generation)); }

bool WriteTrailer(TextSink& out, const TrailerLayout& layout, std::initializer_list<std::string_view> entries,
                  uint64_t xref_offset) {
    if (!Put(out, "trailer") || !Put(out, layout.line_end) || !Put(out, "<<")) return false;
    // The layout supplies all spacing: the entry "/Size 7" in the engine's layout gives "<< /Size
    // 7 >>".
    for (std::string_view entry : entries)
        if (!Put(out, layout.entry_lead) || !Put(out, entry)) return false;
    return Put(out, layout.dictionary_close) && Put(out, layout.line_end) &&
           WriteStartXref(out, layout.line_end, xref_offset);
}

bool WriteStartXref(TextSink& out, const char* line_end, uint64_t xref_offset) {
    char text[1024];
    const int n = std::snprintf(text, sizeof text, "startxref%s%llu%s%%%%EOF%s", line_end,
                                static_cast<unsigned long long>(xref_offset), line_end, line_end);
    return n >= 0 && static_cast<size_t>(n) < sizeof text && out.Write(text, static_cast<size_t>(n));
}

std::string ReferenceEntry(const char* key, uint64_t number) {
    return std::string("/") + key + " " + std::to_string(number) + " 0 R";
}

std::string NumberEntry(const char* key, int64_t value) { return std::string("/") + key + " " + std::to_string(value); }

std::string IdEntry(const std::string& id, bool spaced) {
    // The id goes in unescaped, so it must already be hexadecimal text.
    return std::string(spaced ? "/ID [<" : "/ID[<") + id + "><" + id + ">]";
}

void AppendXrefStreamRow(std::vector<unsigned char>* rows, const XrefStreamWidths& widths, unsigned type,
                         uint64_t field, uint64_t second) {
    rows->push_back(static_cast<unsigned char>(type));
    // Width 4 shifts by 24, 16, 8 and 0, so 0x1234 becomes 00 00 12 34. Bits above the width are
    // dropped, and width 0 writes no byte.
    for (int shift = 8 * (widths.field - 1); shift >= 0; shift -= 8)
        rows->push_back(static_cast<unsigned char>(field >> shift));
    for (int shift = 8 * (widths.second - 1); shift >= 0; shift -= 8)
        rows->push_back(static_cast<unsigned char>(second >> shift));
}

}  // namespace pellucid::shared
