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
    uint64_t eof_end = 0;         // one past the last "%%EOF"
    uint64_t startxref_at = 0;    // where the last "startxref" keyword is
    bool stream_form = false;     // the newest section is a cross-reference stream
    int64_t size = 0;             // /Size of the newest trailer
    uint32_t highest_object = 0;  // the highest object number any section names
    // A table or a stream begins where the last startxref points (read
    // well or not): a refusal after it is about the sections, not the tail.
    bool section_found = false;
};

// Reads the tail and every section. Only the last "%%EOF" and the
// startxref before it are looked at; bytes after that "%%EOF" are ignored.
ReadError ReadCrossReference(ByteSource& source, CrossReference* xref);

// The parts, for tests: one classic section at offset (its entries merged
// into xref where no newer section set them; its trailer into *trailer).
ReadError ReadClassicSection(ByteSource& source, uint64_t offset, CrossReference* xref, PdfObject* trailer);
// One cross-reference stream at offset.
ReadError ReadXrefStream(ByteSource& source, uint64_t offset, CrossReference* xref, PdfObject* dictionary);

}  // namespace pellucid::pdfread
