// SPDX-License-Identifier: Apache-2.0
// Why the structure reader refused a file. A file that is not well formed
// is refused with one of these, never patched over.
#pragma once

namespace pellucid::pdfread {

enum class ReadError {
    kNone,
    kRead,              // the file could not be read
    kNoMemory,          // memory ran out
    kTooShort,          // too short to be a PDF
    kNotPdf,            // no "%PDF-" header
    kNoStartxref,       // no "startxref" with an offset and "%%EOF" at the end
    kBadXref,           // a cross-reference table or stream is malformed
    kXrefLoop,          // the /Prev chain comes back to a section
    kBadTrailer,        // the trailer dictionary is malformed or lacks /Size, /Root
    kBadObject,         // an object is malformed or not where the table says
    kBadStream,         // a stream's length, filter data or parameters are wrong
    kUnsupportedFilter, // a structure stream uses a filter other than Flate
    kEncrypted,         // the file is encrypted
    kBadCatalog,        // the catalog is not a dictionary with /Pages
    kBadPageTree,       // a node of the page tree is malformed
    kPageTreeLoop,      // the page tree reaches a node or page twice
    kCountMismatch,     // a node's /Count is not the number of pages under it
    kTooDeep,           // nesting beyond what the reader follows
};

// A short English description, for messages.
const char* ReadErrorText(ReadError error);

}  // namespace pellucid::pdfread
