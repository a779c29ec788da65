// SPDX-License-Identifier: Apache-2.0
#include "context/document_context.h"

#include "security/byte_routines.h"

namespace pellucid {

DocumentContext& Document() {
    static DocumentContext document;
    return document;
}

void ReturnToIdle(DocumentContext& doc) {
    doc.output.Reset();
    doc.opened_for = OpenedFor::kNothing;
    ReleaseUnusedWriter(doc.engine);
    doc.pages.Discard();
    doc.digest_input.clear();
    doc.digest_input.shrink_to_fit();
    // The file key of an encrypted document is not needed after its close.
    WipeBytes(doc.object_key.key, sizeof doc.object_key.key);
}

}  // namespace pellucid
