// SPDX-License-Identifier: Apache-2.0
// A page's Page object: its parent, its image resource, its size and its
// content stream.
#pragma once

#include "writer/pdf_output.h"
#include "writer/object_numbers.h"
#include "writer/page_list.h"

namespace pellucid {

// Records its offset in the record first.
bool WritePageObject(PdfOutput& out, PageRecord* record, const PageNumbers& numbers);

}  // namespace pellucid
