// SPDX-License-Identifier: Apache-2.0
#include "pdfread/read_error.h"

namespace pellucid::pdfread {

// Turns a ReadError into a fixed English phrase for messages, one case for each enumerator. The
// results are string literals, so they stay valid for the whole run and the caller must not free
// them.
const char* ReadErrorText(ReadError error) {
    switch (error) {
        case ReadError::kNone: return "no error";
        case ReadError::kRead: return "the file could not be read";
        case ReadError::kNoMemory: return "out of memory";
        case ReadError::kTooShort: return "the file is too short to be a PDF";
        case ReadError::kNotPdf: return "the file does not begin with a PDF header";
        case ReadError::kNoStartxref: return "no startxref offset and %%EOF at the end of the file";
        case ReadError::kBadXref: return "a cross-reference section is malformed";
        case ReadError::kXrefLoop: return "the cross-reference sections point back at each other";
        case ReadError::kBadTrailer: return "the trailer is malformed or lacks /Size or /Root";
        case ReadError::kBadObject: return "an object is malformed or not where the cross-reference section says";
        case ReadError::kBadStream: return "a stream's length or data is malformed";
        case ReadError::kUnsupportedFilter: return "a cross-reference or object stream uses an unsupported filter";
        case ReadError::kEncrypted: return "the file is encrypted";
        case ReadError::kBadCatalog: return "the catalog is not a dictionary with /Pages";
        case ReadError::kBadPageTree: return "a node of the page tree is malformed";
        // Also the answer when an indirect /Kids array is reached twice.
        case ReadError::kPageTreeLoop: return "the page tree reaches a node or page twice";
        // Covers a /Count that is absent, negative or not an integer as well.
        case ReadError::kCountMismatch: return "a page tree node's /Count is not the number of its pages";
        case ReadError::kTooDeep: return "objects are nested too deeply";
    }
    // Reached only by a value outside the enumeration. With no default label, compilers that check
    // switches over enums can point out an enumerator added without its text.
    return "unknown error";
}

}  // namespace pellucid::pdfread
