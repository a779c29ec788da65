// SPDX-License-Identifier: Apache-2.0
#include "writer/trailer.h"

#include "shared/xref_serialiser.h"
#include "writer/output_text_sink.h"
#include "writer/pdf_output.h"

namespace pellucid {

using shared::IdEntry;
using shared::NumberEntry;
using shared::ReferenceEntry;

// Closes a PDF with its trailer dictionary, in one variant per kind of document. Each function
// wraps the output in a text sink and passes its entries to shared::WriteTrailer, whose result it
// returns. The cross-reference offset is an input, so that section's position must be known first.
bool WriteNativeTrailer(PdfOutput& out, uint32_t size, const std::string& id, uint32_t xref_offset) {
    OutputTextSink sink(out);
    return shared::WriteTrailer(sink, shared::kLibraryTrailerLayout,
                                {NumberEntry("Size", size), ReferenceEntry("Root", 1), ReferenceEntry("Info", 3),
                                 IdEntry(id, true)},
                                xref_offset);
}

bool WriteEncryptedTrailer(PdfOutput& out, uint32_t size, uint32_t encrypt_number, const std::string& id,
                           uint32_t xref_offset) {
    OutputTextSink sink(out);
    // /Info is left out because object 3 is a free entry in an encrypted document's table.
    return shared::WriteTrailer(sink, shared::kLibraryTrailerLayout,
                                {NumberEntry("Size", size), ReferenceEntry("Root", 1),
                                 ReferenceEntry("Encrypt", encrypt_number), IdEntry(id, false)},
                                xref_offset);
}

bool WriteUpdateTrailer(PdfOutput& out, const UpdateTrailer& t) {
    OutputTextSink sink(out);
    // The suffix turns a plain number into a reference of generation 0: root 1 gives "/Root 1 0
    // R".
    return shared::WriteTrailer(sink, shared::kLibraryTrailerLayout,
                                {NumberEntry("Size", t.size), NumberEntry("Root", t.root) + " 0 R",
                                 NumberEntry("Info", t.info) + " 0 R", NumberEntry("Prev", t.previous_xref)},
                                t.xref_offset);
}

}  // namespace pellucid
