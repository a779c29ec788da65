// SPDX-License-Identifier: Apache-2.0
#include "writer/file_header.h"

#include "writer/pdf_output.h"

namespace pellucid {

// Writes the PDF 1.4 version line, ended by CR LF.
bool WriteFileHeader(PdfOutput& out) { return WriteText(out, "%PDF-1.4\r\n"); }

}  // namespace pellucid
