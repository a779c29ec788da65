// SPDX-License-Identifier: Apache-2.0
#include "context/native_close.h"

#include <vector>

#include "writer/catalog_object.h"
#include "writer/encrypt_object.h"
#include "writer/object_numbers.h"
#include "writer/pages_object.h"
#include "writer/trailer.h"
#include "writer/xref_section.h"

namespace pellucid {

bool WriteNativeClose(DocumentContext& doc) {
    const platform::FileHandle out = doc.output.get();
    const uint32_t n = doc.pages.Count();
    const bool encrypted = doc.mode == PELLUCID_MODE_ENCRYPTED;
    if (encrypted) {
        doc.encrypt_object = EncryptObject(n);
        if (!WriteEncryptObject(out, doc.encrypt_object, doc.encryption, &doc.encrypt_offset)) return false;
    }
    std::vector<uint32_t> kids;
    kids.reserve(n);
    for (uint32_t k = 1; k <= n; ++k) kids.push_back(PageObject(k));
    if (!WritePagesObject(out, kPagesObject, kids, KidsFailure::kFinishTheObject, &doc.pages_offset) ||
        !WriteCatalogObject(out, &doc.catalog_offset))
        return false;
    const NativeXref table{doc.catalog_offset, doc.pages_offset, doc.info_offset, &doc.pages, encrypted,
                           doc.encrypt_offset};
    if (!WriteNativeXrefTable(out, table, doc.digest_input, &doc.close_digest, &doc.xref_offset)) return false;
    const uint32_t size = NativeSize(n, encrypted);
    return encrypted ? WriteEncryptedTrailer(out, size, doc.encrypt_object, doc.identifier, doc.xref_offset)
                     : WriteNativeTrailer(out, size, doc.close_digest, doc.xref_offset);
}

}  // namespace pellucid
