// SPDX-License-Identifier: Apache-2.0
#include "writer/catalog_object.h"

#include "writer/pdf_output.h"

namespace pellucid {

// The offset is taken before any byte is written, so it points at "1 0 obj" itself.
bool WriteCatalogObject(PdfOutput& out, uint32_t* offset) {
    if (!OutputSize(out, offset)) return false;
    return WriteText(out, "1 0 obj\r\n  <<\r\n    /Type /Catalog\r\n    /Pages 2 0 R\r\n  >>\r\nendobj\r\n");
}

}  // namespace pellucid
