// SPDX-License-Identifier: Apache-2.0
// The Info dictionary: the native one written at set-up, and the one an
// update writes, which keeps the old texts and takes a new /ModDate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "writer/pdf_output.h"

namespace pellucid {

struct InfoDate {
    int32_t year, month, day, hour, minute, second;
    int32_t offset_minutes;  // east of UTC
};

inline constexpr const char kInfoCreator[] = "Veduruz Irirov";
inline constexpr const char kInfoProducer[] = "Veduruz Irirov Image Conversion";

// "Z", "+hh'mm'" or "-hh'mm'" for an offset in minutes east of UTC.
bool FormatTimeZoneSuffix(int32_t offset_minutes, char* out, size_t capacity);

// Writes the native Info object (number 3) with the date as both creation
// and modification date, records its offset, and appends the dictionary's
// entries to the digest input of the close.
bool WriteInfoObject(PdfOutput& out, const char* creator, const char* producer, const InfoDate& date,
                     uint32_t* offset, std::vector<unsigned char>* digest_input);

// The texts an update carries over from the old Info object: the raw bytes
// between their parentheses.
struct InfoTexts {
    std::string_view creation_date;
    std::string_view creator;
    std::string_view producer;
};
// Writes the Info object of an update as object number, the old texts
// byte for byte and the modification date; records its offset.
bool WriteUpdateInfoObject(PdfOutput& out, uint32_t number, const InfoTexts& texts,
                           const InfoDate& modified, uint32_t* offset);

}  // namespace pellucid
