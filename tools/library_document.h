// SPDX-License-Identifier: Apache-2.0
// A document of the library's handle interface, owned by the command that
// makes it, and the library's own words for why a call on it failed.
#pragma once

#include <memory>
#include <string>

#include "pellucid.h"

namespace pellucid_tool {

struct FreeDocument {
    void operator()(PellucidDocument* document) const { PellucidDocumentFree(document); }
};
// Freed however the command ends: one not closed is abandoned (nothing of
// it kept, an append's file cut back to what it was).
using OwnedDocument = std::unique_ptr<PellucidDocument, FreeDocument>;

// The message of the document's last failed call, or of the thread's when
// document is null. The library names files as it was given them: a
// document written under a temporary name is named by shown instead, and a
// message that begins with that name ("OUT.pdf: ...") or with the page it
// is about ("page 2 (scan.jpg): ...") loses it, since the tool's own words
// before it name the file and the page already.
std::string LibraryMessage(const PellucidDocument* document, const std::string& written = "",
                           const std::string& shown = "");

}  // namespace pellucid_tool
