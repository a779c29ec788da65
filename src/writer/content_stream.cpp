// SPDX-License-Identifier: Apache-2.0
#include "writer/content_stream.h"

#include <string>

#include "security/aes_v3.h"
#include "security/byte_routines.h"
#include "writer/page_geometry.h"
#include "writer/pdf_output.h"

namespace pellucid {

bool WriteContentStream(PdfOutput& out, PageRecord* record, const PageNumbers& numbers,
                        ObjectKey* key, StreamEnd end) {
    if (!OutputSize(out, &record->content_offset)) return false;
    const PageGeometry g = ComputePageGeometry(record->image);
    TextPiece body;
    if (!FormatPiece(&body, "\tq\r\n\t%u.%02u 0 0 %u.%02u 0 0 cm\r\n\t/Im%u Do\r\n\tQ", g.width / 100,
                     g.width % 100, g.height / 100, g.height % 100, numbers.image_name))
        return false;
    const uint32_t object = numbers.image_object + 1;
    const char* tail = end == StreamEnd::kTabbed ? "\r\n\tendstream\r\nendobj\r\n" : "\r\nendstream\r\nendobj\r\n";
    if (key != nullptr && key->aes) {
        // AES-256 (appends to such files): the vector and padded blocks.
        std::string stored;
        TextPiece head;
        return EncryptAesV3(key->aes_key, std::string(body.data, body.length), &stored) &&
               FormatPiece(&head, "%u 0 obj\r\n\t<</Length %zu>>\r\n\tstream\r\n", object, stored.size()) &&
               WritePiece(out, head) && WriteBytes(out, stored.data(), stored.size()) && WriteText(out, tail);
    }
    TextPiece head;
    if (!FormatPiece(&head, "%u 0 obj\r\n\t<</Length %zu>>\r\n\tstream\r\n", object, body.length)) return false;
    if (key != nullptr) {
        key->object_number = object;
        key->generation = 0;
        unsigned char input[10];
        BuildObjectKeyInput(*key, input);
        if (!Rc4Buffer(reinterpret_cast<unsigned char*>(body.data), body.length, input, sizeof input, kObjectKeyBits))
            return false;
    }
    // The tab before "endstream" lies outside /Length, and MuPDF says the
    // Length is incorrect. The byte stays: stored files and existing
    // appends rely on it.
    return WritePiece(out, head) && WritePiece(out, body) && WriteText(out, tail);
}

}  // namespace pellucid
