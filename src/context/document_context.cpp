// SPDX-License-Identifier: Apache-2.0
#include "context/document_context.h"

#include "security/byte_routines.h"

namespace pellucid {

DocumentContext& Document() {
    static DocumentContext document;
    return document;
}

bool ReturnToIdle(DocumentContext& doc) {
    doc.out.End();
    const bool closed = doc.output.CloseChecked();
    doc.opened_for = OpenedFor::kNothing;
    doc.set_up = false;
    ReleaseUnusedWriter(doc.engine);
    doc.pages.Discard();
    std::vector<unsigned char>().swap(doc.digest_input);  // frees it, and cannot throw
    // The file key of an encrypted document is not needed after its close.
    WipeBytes(doc.object_key.key, sizeof doc.object_key.key);
    WipeBytes(&doc.append.key, sizeof doc.append.key);
    return closed;
}

}  // namespace pellucid
