// SPDX-License-Identifier: Apache-2.0
// The document-wide texts every mode writes into its Info dictionary (and
// PDF/A into its XMP metadata as well): producer, creator tool and date.
#pragma once

#include <cstdint>
#include <string>

namespace vornex {

struct DocumentDate {
    int32_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int32_t utc_offset_minutes = 0;  // east of UTC
};

struct DocumentFacts {
    std::string producer;  // printable ASCII only, so Info and XMP agree byte for byte
    DocumentDate date;
    bool has_date = false;  // only a set-up that carries a date gives one
};

// Non-printable and non-ASCII bytes become '?'.
std::string PrintableAscii(const char* text, size_t max_length);

// "D:YYYYMMDDHHmmSS" with "Z" or "+HH'mm'"/"-HH'mm'".
std::string PdfDate(const DocumentDate& date);
// "YYYY-MM-DDTHH:MM:SS" with "Z" or "+HH:MM"/"-HH:MM".
std::string XmpDate(const DocumentDate& date);

// The XMP packet of a PDF/A-1b document, matching its Info dictionary.
std::string PdfaMetadata(const DocumentFacts& facts);

}  // namespace vornex
