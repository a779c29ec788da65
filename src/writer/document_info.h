// SPDX-License-Identifier: Apache-2.0
// The information dictionary of a document made from image files: title,
// author, subject and keywords as PDF text strings, and pellucid with its
// version as Creator and Producer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "writer/info_object.h"
#include "writer/pdf_output.h"

namespace pellucid {

struct DocumentTexts {
    std::string title, author, subject, keywords;  // UTF-8
};

// A PDF text string for UTF-8 text: a literal string for printable ASCII,
// else UTF-16BE in hexadecimal. False for ill-formed UTF-8.
bool PdfTextString(const std::string& utf8, std::string* out);
// Where the first byte that is not part of well-formed UTF-8 is in text
// (by PdfTextString's rules); text.size() when there is none.
size_t FirstIllFormedByte(const std::string& text);

// Writes Info (object 3), records its offset and appends its entries to
// the digest input of the close, as the plain document's Info object does.
bool WriteImageDocumentInfo(PdfOutput& out, const DocumentTexts& texts, const InfoDate& date,
                            uint32_t* offset, std::vector<unsigned char>* digest_input);

}  // namespace pellucid
