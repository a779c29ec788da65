// SPDX-License-Identifier: Apache-2.0
// The close of a native document in modes 0 and 1.
#pragma once

#include "context/document_context.h"

namespace pellucid {

// Encrypt dictionary (mode 1), Pages, Catalog, cross-reference table with
// the close-time digest, trailer; stops at the first failure.
bool WriteNativeClose(DocumentContext& doc);

}  // namespace pellucid
