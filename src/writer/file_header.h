// SPDX-License-Identifier: Apache-2.0
// The first line of a native document.
#pragma once

#include "writer/pdf_output.h"

namespace pellucid {

bool WriteFileHeader(PdfOutput& out);

}  // namespace pellucid
