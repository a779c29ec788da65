// SPDX-License-Identifier: Apache-2.0
// The cross-reference section and trailer, in the two layouts this system
// writes: the library's (CR LF throughout, an indented trailer) and the
// engine's (LF after the keywords, a one-line trailer). A table is written
// entry by entry as the caller walks its objects, full (from object 0) or
// as an update's subsections; its lines may feed a digest on the way (the
// native close's /ID). The stream form's rows are built here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The formats are checked as the C99 printf family that formats them (on
// mingw-w64 its own, not msvcrt's).
#if defined(__MINGW32__)
#define PELLUCID_SHARED_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define PELLUCID_SHARED_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace pellucid::shared {

// Where the text goes; Write answers false when it could not take it all.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual bool Write(const char* data, size_t length) = 0;
};

// What the lines of a table are digested into.
class DigestSink {
public:
    virtual ~DigestSink() = default;
    virtual bool Add(const char* data, size_t length) = 0;
};

struct XrefLayout {
    const char* keyword_end;   // after "xref"
    const char* heading_end;   // after a subsection's "first count"
    uint16_t free_generation;  // of a free entry other than object 0
};
inline constexpr XrefLayout kLibraryXrefLayout{"\r\n", "\r\n", 0};
inline constexpr XrefLayout kEngineXrefLayout{"\n", "\n", 65535};

// The table. Entries are 20 bytes each, CR LF ended, in every layout.
class XrefTableWriter {
public:
    XrefTableWriter(TextSink& out, const XrefLayout& layout) : out_(out), layout_(layout) {}
    // From now on (until digest is null) every line written is also added
    // to digest, before it is written.
    void DigestInto(DigestSink* digest) { digest_ = digest; }

    bool Begin();  // "xref"
    bool Subsection(uint64_t first, uint64_t count);
    bool Head();  // object 0: free, generation 65535
    bool InUse(uint64_t offset);
    bool Free();  // an object not in the document: offset 0

private:
    bool Line(const char* text, size_t length);
    bool Formatted(const char* format, ...) PELLUCID_SHARED_PRINTF(2, 3);

    TextSink& out_;
    XrefLayout layout_;
    DigestSink* digest_ = nullptr;
};

struct TrailerLayout {
    const char* line_end;          // after "trailer", "startxref", its offset, "%%EOF"
    const char* entry_lead;        // before each entry, after "<<"
    const char* dictionary_close;  // after the last entry, ">>" included
};
inline constexpr TrailerLayout kLibraryTrailerLayout{"\r\n", "\r\n    ", "\r\n>>"};
inline constexpr TrailerLayout kEngineTrailerLayout{"\n", " ", " >>"};

// "trailer", the dictionary of the given entries ("/Size 7", "/Root 1 0 R"),
// then startxref and %%EOF.
bool WriteTrailer(TextSink& out, const TrailerLayout& layout, std::initializer_list<std::string_view> entries,
                  uint64_t xref_offset);
// startxref, the offset and %%EOF alone (after a cross-reference stream).
bool WriteStartXref(TextSink& out, const char* line_end, uint64_t xref_offset);

// Trailer entries.
std::string ReferenceEntry(const char* key, uint64_t number);  // "/Root 1 0 R"
std::string NumberEntry(const char* key, int64_t value);       // "/Size 12"
// "/ID [<id><id>]", or "/ID[<id><id>]" unspaced.
std::string IdEntry(const std::string& id, bool spaced);

// One row of a cross-reference stream: the type (0 free, 1 in use, 2 in an
// object stream) in one byte, then two fields big-endian in the given
// widths.
struct XrefStreamWidths {
    int field = 4;
    int second = 2;
};
void AppendXrefStreamRow(std::vector<unsigned char>* rows, const XrefStreamWidths& widths, unsigned type,
                         uint64_t field, uint64_t second);

}  // namespace pellucid::shared
