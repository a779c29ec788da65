// SPDX-License-Identifier: Apache-2.0
#include "context/native_close.h"

#include <vector>

#include "context/error_message.h"
#include "writer/catalog_object.h"
#include "writer/encrypt_object.h"
#include "writer/object_numbers.h"
#include "writer/pages_object.h"
#include "writer/trailer.h"
#include "writer/xref_section.h"

namespace pellucid {

namespace {

// The closing pieces in their order; the code of the first that could not
// be gathered (a failed write of a full buffer, an offset beyond 32 bits),
// or PELLUCID_OK.
int32_t WriteClosingPieces(DocumentContext& doc) {
    PdfOutput& out = doc.out;
    const uint32_t n = doc.pages.Count();
    const bool encrypted = doc.mode == PELLUCID_MODE_ENCRYPTED;
    if (encrypted) {
        doc.encrypt_object = EncryptObject(n);
        if (!WriteEncryptObject(out, doc.encrypt_object, doc.encryption, &doc.encrypt_offset))
            return PELLUCID_E_WRITE_INFO;
    }
    // Only the pages whose objects were all written; a page that failed
    // keeps its numbers (its entries are free) but is not in the document.
    // Slots that hold a page's extra objects are numbered but not pages.
    std::vector<uint32_t> kids;
    kids.reserve(n);
    uint32_t k = 1;
    for (const PageRecord* p = doc.pages.Head(); p != nullptr; p = p->next, ++k)
        if (p->written && !p->auxiliary) kids.push_back(PageObject(k));
    if (!WritePagesObject(out, kPagesObject, kids, KidsFailure::kFinishTheObject, &doc.pages_offset) ||
        !WriteCatalogObject(out, &doc.catalog_offset))
        return PELLUCID_E_WRITE_PAGES;
    const NativeXref table{doc.catalog_offset, doc.pages_offset, doc.info_offset, &doc.pages, encrypted,
                           doc.encrypt_offset};
    if (!WriteNativeXrefTable(out, table, doc.digest_input, &doc.close_digest, &doc.xref_offset))
        return PELLUCID_E_WRITE_XREF;
    const uint32_t size = NativeSize(n, encrypted);
    const bool trailer = encrypted ? WriteEncryptedTrailer(out, size, doc.encrypt_object, doc.identifier, doc.xref_offset)
                                   : WriteNativeTrailer(out, size, doc.close_digest, doc.xref_offset);
    return trailer ? PELLUCID_OK : PELLUCID_E_WRITE_TRAILER;
}

const char* PieceName(int32_t code) {
    switch (code) {
        case PELLUCID_E_WRITE_INFO: return "the encryption dictionary";
        case PELLUCID_E_WRITE_PAGES: return "the page tree and catalog";
        case PELLUCID_E_WRITE_XREF: return "the cross-reference table";
        default: return "the trailer";
    }
}

}  // namespace

bool WriteNativeClose(DocumentContext& doc) {
    // What was gathered goes to the file even after a failure.
    const int32_t gathered = WriteClosingPieces(doc);
    if (Flushed(doc.out, gathered == PELLUCID_OK)) return true;
    // The pieces go out together at the end: a failure of that last write
    // is the trailer's, which it holds.
    NoteWriteCause(gathered == PELLUCID_OK ? PELLUCID_E_WRITE_TRAILER : gathered,
                   gathered == PELLUCID_OK ? "the document's closing pieces, its trailer with them" : PieceName(gathered));
    return false;
}

}  // namespace pellucid
