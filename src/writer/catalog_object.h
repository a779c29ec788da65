// SPDX-License-Identifier: Apache-2.0
// The Catalog of a native document (object 1), pointing at Pages 2. An
// update keeps the old Catalog.
#pragma once

#include <cstdint>

#include "writer/pdf_output.h"

namespace pellucid {

// Records its offset first.
bool WriteCatalogObject(PdfOutput& out, uint32_t* offset);

}  // namespace pellucid
