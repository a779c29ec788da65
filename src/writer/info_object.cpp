// SPDX-License-Identifier: Apache-2.0
#include "writer/info_object.h"

#include <cstdio>

#include "writer/object_numbers.h"
#include "writer/pdf_output.h"

namespace pellucid {

// Writes the document information dictionary in two forms that share one time zone formatter. Both
// record the output size before the first byte, so the offset points at the object header, and
// both give up at the first failure, which can leave a partial object behind. The native form
// builds its entries in memory because the same bytes also feed the digest; the update form writes
// straight out.
bool FormatTimeZoneSuffix(int32_t m, char* out, size_t capacity) {
    int n;
    // The sign is written apart from the digits, so both parts are made positive: -330 gives 5 and
    // 30, and -30 still shows its sign as -00'30'.
    if (m == 0)
        n = std::snprintf(out, capacity, "Z");
    else if (m > 0)
        n = std::snprintf(out, capacity, "+%02d'%02d'", m / 60, m % 60);
    else
        n = std::snprintf(out, capacity, "-%02d'%02d'", m / -60, (-m) % 60);
    // snprintf returns the length the whole text needs without its NUL, so n equal to capacity
    // already means a cut suffix.
    return n > 0 && static_cast<size_t>(n) < capacity;
}

bool WriteInfoObject(PdfOutput& out, const char* creator, const char* producer, const InfoDate& d,
                     uint32_t* offset, std::vector<unsigned char>* digest_input) {
    if (!OutputSize(out, offset)) return false;
    if (!WriteFormatted(out, "%u 0 obj\r\n<<\r\n", kInfoObject)) return false;
    char zone[8];
    if (!FormatTimeZoneSuffix(d.offset_minutes, zone, sizeof zone)) return false;
    TextPiece info;
    if (!FormatPiece(&info,
                     "    /CreationDate (D:%04d%02d%02d%02d%02d%02d%s)\r\n"
                     "    /Creator (%s)\r\n"
                     "    /Producer (%s)\r\n"
                     "    /ModDate (D:%04d%02d%02d%02d%02d%02d%s)\r\n",
                     d.year, d.month, d.day, d.hour, d.minute, d.second, zone, creator, producer,
                     d.year, d.month, d.day, d.hour, d.minute, d.second, zone))
        return false;
    // Just the four entries enter the digest, without the object header or the closing >>, and
    // before their write is known to succeed.
    digest_input->insert(digest_input->end(), info.data, info.data + info.length);
    return WritePiece(out, info) && WriteText(out, ">>\r\nendobj\r\n");
}

bool WriteUpdateInfoObject(PdfOutput& out, uint32_t number, const InfoTexts& texts,
                           const InfoDate& m, uint32_t* offset) {
    if (!OutputSize(out, offset)) return false;
    char zone[16];
    if (!FormatTimeZoneSuffix(m.offset_minutes, zone, sizeof zone)) return false;
    // The old texts go back between the parentheses byte for byte; they are
    // written as they were read, not through the formatter, which would
    // stop at a NUL byte.
    return WriteFormatted(out, "%u 0 obj\r\n<<\r\n", number) && WriteText(out, "    /CreationDate (") &&
           WriteText(out, texts.creation_date) && WriteText(out, ")\r\n    /Creator (") &&
           WriteText(out, texts.creator) && WriteText(out, ")\r\n    /Producer (") && WriteText(out, texts.producer) &&
           WriteFormatted(out, ")\r\n    /ModDate (D:%04d%02d%02d%02d%02d%02d%s)\r\n", m.year, m.month, m.day, m.hour,
                          m.minute, m.second, zone) &&
           WriteText(out, ">>\r\nendobj\r\n");
}

}  // namespace pellucid
