// SPDX-License-Identifier: Apache-2.0
// The Encrypt dictionary of an encrypted document: the standard security
// handler, revision 2, with its O, U and P.
#pragma once

#include <cstdint>

#include "writer/pdf_output.h"
#include "security/standard_security.h"

namespace pellucid {

// Writes it as object number and records its offset first.
bool WriteEncryptObject(PdfOutput& out, uint32_t number, const EncryptionRecord& encryption,
                        uint32_t* offset);

}  // namespace pellucid
