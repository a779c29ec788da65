// SPDX-License-Identifier: Apache-2.0
// The cross-reference information of a file: every section from the last
// startxref back through /Prev (and the /XRefStm of hybrid files), merged
// newest first, with the newest trailer.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "pdfread/byte_source.h"
#include "pdfread/pdf_object.h"
#include "pdfread/read_error.h"

namespace pellucid::pdfread {

struct XrefEntry {
    enum class Type : uint8_t { kFree, kInUse, kCompressed };
    Type type = Type::kFree;
    uint64_t offset = 0;      // kInUse: byte offset; kCompressed: the object stream's number
    uint32_t generation = 0;  // kInUse: generation; kCompressed: index in the stream
};

struct CrossReference {
    std::map<uint32_t, XrefEntry> entries;
    PdfObject trailer;            // the newest trailer (of a stream: its dictionary)
    uint64_t startxref = 0;       // the last startxref value
    uint64_t eof_end = 0;         // one past the last "%%EOF" (the file's end when it is cut, below)
    uint64_t startxref_at = 0;    // where the last "startxref" keyword is
    bool stream_form = false;     // the newest section is a cross-reference stream
    int64_t size = 0;             // /Size of the newest trailer
    uint32_t highest_object = 0;  // the highest object number any section names
    // A table or a stream begins where the last startxref points (read
    // well or not): a refusal after it is about the sections, not the tail.
    bool section_found = false;
    // How many bytes of the last revision's "%%EOF" the file holds: 5, or
    // fewer when the file ends inside it or right after the startxref
    // line's end (a readable revision whose end was cut short).
    uint8_t eof_kept = 5;
};

// The end of a file cut short inside its last revision's end: "startxref",
// its offset and a line end, then only a part of "%%EOF" (or none of it).
struct CutEnd {
    uint64_t startxref_at = 0;  // where the "startxref" keyword is
    uint64_t offset = 0;        // the offset it gives
    uint8_t eof_kept = 0;       // how many bytes of "%%EOF" follow its line end (0 to 4)
};
bool FindCutEnd(ByteSource& source, CutEnd* end);

// Whether the bytes from `from` on end with a cross-reference section whose
// startxref line is cut short or missing: a whole trailer dictionary or
// cross-reference stream and after it at most a part of "startxref", or the
// keyword with its offset but no line end after the offset (whose digits
// may be cut). Such a revision is whole but for where its section is,
// which is not guessed.
bool EndsInCutStartxrefLine(ByteSource& source, uint64_t from);

// Reads the tail and every section. Only the last "%%EOF" and the
// startxref before it are looked at; bytes after that "%%EOF" are ignored,
// unless they are a revision whose end is cut short (FindCutEnd) and that
// is whole: its sections and trailer sound, and every object its newest
// section lists present before its startxref line. Then that revision is
// read, and eof_kept says how much of its marker is there. A file that
// ends in a cut startxref line (EndsInCutStartxrefLine) is refused
// (kNoStartxref): reading the revision before it would drop the last one.
ReadError ReadCrossReference(ByteSource& source, CrossReference* xref);

// The parts, for tests: one classic section at offset (its entries merged
// into xref where no newer section set them; its trailer into *trailer).
ReadError ReadClassicSection(ByteSource& source, uint64_t offset, CrossReference* xref, PdfObject* trailer);
// One cross-reference stream at offset.
ReadError ReadXrefStream(ByteSource& source, uint64_t offset, CrossReference* xref, PdfObject* dictionary);

}  // namespace pellucid::pdfread
