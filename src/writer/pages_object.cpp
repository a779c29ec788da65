// SPDX-License-Identifier: Apache-2.0
#include "writer/pages_object.h"

#include "writer/pdf_output.h"

namespace pellucid {

// Writes the page tree node piece by piece, stopping the list at the first reference that fails;
// an empty list still gives a complete object with /Count 0.
bool WritePagesObject(PdfOutput& out, uint32_t number, const std::vector<uint32_t>& kids,
                      KidsFailure on_failure, uint32_t* offset) {
    if (!OutputSize(out, offset)) return false;
    if (!WriteFormatted(out, "%u 0 obj\r\n\t<<\r\n\t/Type /Pages\r\n\t/Kids[\r\n", number)) return false;
    bool ok = true;
    for (size_t i = 0; i < kids.size() && ok; ++i) ok = WriteFormatted(out, "\t\t%u 0 R\r\n", kids[i]);
    if (!ok && on_failure == KidsFailure::kStop) return false;
    const bool tail = WriteFormatted(out, "\t]\r\n\t/Count %zu\r\n\t>>\r\nendobj\r\n", kids.size());
    // Finishing the object does not hide a lost reference: the result stays false.
    return ok && tail;
}

}  // namespace pellucid
