// SPDX-License-Identifier: Apache-2.0
// The information dictionary of a document made from image files: title,
// author, subject and keywords as PDF text strings, and pellucid with its
// version as Creator and Producer.
#pragma once

#include <string>

#include "context/document_context.h"
#include "writer/document_frame.h"

namespace pellucid {

struct DocumentTexts {
    std::string title, author, subject, keywords;  // UTF-8
};

// A PDF text string for UTF-8 text: a literal string for printable ASCII,
// else UTF-16BE in hexadecimal. False for ill-formed UTF-8.
bool PdfTextString(const std::string& utf8, std::string* out);

// Writes Info (object 3) and appends its text to the digest input, as the
// plain document's Info object does.
bool WriteImageDocumentInfo(DocumentContext& doc, const DocumentTexts& texts, const InfoDate& date);

}  // namespace pellucid
