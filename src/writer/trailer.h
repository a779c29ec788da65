// SPDX-License-Identifier: Apache-2.0
// Trailers: of a plain native document, of an encrypted one, and of an
// update. Each ends with startxref and %%EOF.
#pragma once

#include <cstdint>
#include <string>

#include "writer/pdf_output.h"

namespace pellucid {

// /Size is the highest object number in use (writer/object_numbers.h says
// why), /Root 1, /Info 3, and /ID twice the close-time digest.
bool WriteNativeTrailer(PdfOutput& out, uint32_t size, const std::string& id, uint32_t xref_offset);
// /Root 1, /Encrypt, and /ID twice the identifier of the open; no /Info.
bool WriteEncryptedTrailer(PdfOutput& out, uint32_t size, uint32_t encrypt_number, const std::string& id,
                           uint32_t xref_offset);

struct UpdateTrailer {
    int64_t size = 0;            // the old /Size plus three per appended page
    int32_t root = 0;
    int32_t info = 0;
    int32_t previous_xref = 0;   // /Prev: the old startxref
    uint32_t xref_offset = 0;
};
bool WriteUpdateTrailer(PdfOutput& out, const UpdateTrailer& trailer);

}  // namespace pellucid
