// SPDX-License-Identifier: Apache-2.0
// A page's content stream, which paints the image over the whole page.
#pragma once

#include "writer/pdf_output.h"
#include "security/standard_security.h"
#include "writer/object_numbers.h"
#include "writer/page_list.h"

namespace pellucid {

// Records its offset in the record first. key, when set, encrypts the
// stream under that object's key (its object number is set here).
// How a content stream ends: the library's own files put a tab before
// "endstream" (outside /Length); kPlain ends the data with an end of line
// alone, as PDF/A and strict readers want.
enum class StreamEnd { kTabbed, kPlain };

bool WriteContentStream(PdfOutput& out, PageRecord* record, const PageNumbers& numbers,
                        ObjectKey* key, StreamEnd end = StreamEnd::kTabbed);

}  // namespace pellucid
