// SPDX-License-Identifier: Apache-2.0
#include "writer/trailer.h"

#include "writer/pdf_output.h"

namespace pellucid {

// Formats each kind of trailer as a single piece, so one that does not fit a TextPiece fails
// before any of it is gathered. The cross-reference section has to be written first, since its
// offset goes after startxref. An id is placed between the angle brackets as it stands, so it must
// already be hex digits, and it counts twice towards the piece's limit.
bool WriteNativeTrailer(PdfOutput& out, uint32_t size, const std::string& id, uint32_t xref_offset) {
    return WriteFormatted(out,
                          "trailer\r\n<<\r\n    /Size %u\r\n    /Root 1 0 R\r\n    /Info 3 0 R\r\n"
                          "    /ID [<%s><%s>]\r\n>>\r\nstartxref\r\n%u\r\n%%%%EOF\r\n",
                          size, id.c_str(), id.c_str(), xref_offset);
}

bool WriteEncryptedTrailer(PdfOutput& out, uint32_t size, uint32_t encrypt_number, const std::string& id,
                           uint32_t xref_offset) {
    return WriteFormatted(out,
                          "trailer\r\n<<\r\n    /Size %u\r\n    /Root 1 0 R\r\n    /Encrypt %u 0 R\r\n"
                          "    /ID[<%s><%s>]\r\n>>\r\nstartxref\r\n%u\r\n%%%%EOF\r\n",
                          size, encrypt_number, id.c_str(), id.c_str(), xref_offset);
}

bool WriteUpdateTrailer(PdfOutput& out, const UpdateTrailer& t) {
    return WriteFormatted(out,
                          "trailer\r\n<<\r\n    /Size %lld\r\n    /Root %d 0 R\r\n    /Info %d 0 R\r\n    /Prev %d\r\n"
                          ">>\r\nstartxref\r\n%u\r\n%%%%EOF\r\n",
                          static_cast<long long>(t.size), t.root, t.info, t.previous_xref, t.xref_offset);
}

}  // namespace pellucid
