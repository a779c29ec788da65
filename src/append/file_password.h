// SPDX-License-Identifier: Apache-2.0
// The password of an encrypted file that is read (for an append, or for
// its pages): the standard security handler's revision 2 (40-bit RC4, as
// this library writes it) and revision 6 (AES-256, as its secure mode
// writes it) are served; the password must be the user's or the owner's.
#pragma once

#include <cstdint>

#include "pdfread/pdf_document.h"
#include "security/standard_security.h"

namespace pellucid {

// Checks password against the Encrypt dictionary of document's trailer and
// sets *file_key. Answers PELLUCID_APPEND_FIRMWARE, or
// PELLUCID_E_ENCRYPTION_UNSUPPORTED, PELLUCID_E_BAD_PASSWORD, PELLUCID_E_READ
// (a crypto call failed).
int32_t CheckFilePassword(pdfread::PdfDocument& document, const char* password, ObjectKey* file_key);

// The decryption of an encrypted file's object streams under its key: RC4
// under the stream's object key, or AES-256-CBC under the file key.
pdfread::PdfDocument::ObjectStreamDecryption ObjectStreamDecryption(const ObjectKey& file_key);

}  // namespace pellucid
