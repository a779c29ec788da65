// SPDX-License-Identifier: Apache-2.0
// The Pages object: the Kids array of Page object references and their
// count. A native document writes it once at its close; an update writes a
// new one under the old number, with the old Kids and the appended pages
// (another producer's file gets writer/added_pages_node.h instead).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer/pdf_output.h"

namespace pellucid {

// What happens after a Kids line could not be written.
enum class KidsFailure {
    kStop,            // nothing more is written
    kFinishTheObject  // the rest of the object is still written (the native close)
};

// Writes the object as number with one line per kid; records its offset
// first. False when anything could not be written.
bool WritePagesObject(PdfOutput& out, uint32_t number, const std::vector<uint32_t>& kids,
                      KidsFailure on_failure, uint32_t* offset);

}  // namespace pellucid
