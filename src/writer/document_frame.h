// SPDX-License-Identifier: Apache-2.0
// The pieces of a native document that are not pages: header and Info at
// set-up; Encrypt dictionary, Pages, Catalog, cross-reference table (with
// the close-time digest) and trailer at close.
//
// Numbering with n pages: Catalog 1, Pages 2, Info 3, page k's image,
// content and Page objects 3k+1, 3k+2, 3k+3, the Encrypt dictionary 3n+4.
#pragma once

#include <cstdint>

#include "context/document_context.h"

namespace pellucid {

struct InfoDate {
    int32_t year, month, day, hour, minute, second;
    int32_t offset_minutes;  // east of UTC
};

inline constexpr const char kInfoCreator[] = "Veduruz Irirov";
inline constexpr const char kInfoProducer[] = "Veduruz Irirov Image Conversion";

bool WriteHeader(platform::FileHandle out);
// Writes Info (object 3) and appends its text to the digest input.
bool WriteInfoObject(DocumentContext& doc, const char* creator, const char* producer, const InfoDate& date);

// "Z", "+hh'mm'" or "-hh'mm'" for an offset in minutes east of UTC.
bool FormatTimeZoneSuffix(int32_t offset_minutes, char* out, size_t capacity);

// The close sequence; stops at the first failure.
bool WriteNativeClose(DocumentContext& doc);

}  // namespace pellucid
