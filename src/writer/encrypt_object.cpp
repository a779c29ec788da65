// SPDX-License-Identifier: Apache-2.0
#include "writer/encrypt_object.h"

#include "writer/pdf_output.h"

namespace pellucid {

// Takes the output size as the object's offset, then writes the whole dictionary in one formatted
// call. O and U arrive as hex text and go between angle brackets unchanged; P is printed signed.
bool WriteEncryptObject(PdfOutput& out, uint32_t number, const EncryptionRecord& encryption,
                        uint32_t* offset) {
    if (!OutputSize(out, offset)) return false;
    return WriteFormatted(out,
                          "%u 0 obj\r\n\t<<\r\n\t/Filter /Standard\r\n\t/V 1\r\n\t/R 2\r\n\t/P %d\r\n"
                          "\t/O<%s>\r\n\t/U<%s>\r\n\t>>\r\nendobj\r\n",
                          number, encryption.permissions, encryption.owner_hex.c_str(),
                          encryption.user_hex.c_str());
}

}  // namespace pellucid
