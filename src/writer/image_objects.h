// SPDX-License-Identifier: Apache-2.0
// The image XObject of a page read by the image readers (any kind of file),
// with its soft mask and colour profile objects, and the content stream and
// Page object that place it by the page options.
#pragma once

#include <cstdint>

#include "image/byte_source.h"
#include "image/image_plan.h"
#include "platform/platform.h"
#include "security/standard_security.h"
#include "writer/page_layout.h"
#include "writer/pdf_output.h"

namespace pellucid {

struct ImageObjectNumbers {
    uint32_t image = 0;      // the image XObject
    uint32_t image_name = 0; // N of /ImN
    uint32_t content = 0;
    uint32_t page = 0;
    uint32_t parent = 0;     // the Pages object
    uint32_t soft_mask = 0;  // 0: none
    uint32_t profile = 0;    // 0: none
};

// Where each object went (the output's size just before it).
struct ImageObjectOffsets {
    uint32_t image = 0, content = 0, page = 0, soft_mask = 0, profile = 0;
};

// How many objects the page needs besides image, content and Page.
uint32_t ExtraObjectCount(const ImagePage& page);

// key, when set, encrypts every stream under its own object's key.
bool WriteImagePageObjects(PdfOutput& out, ByteSource& file, const ImagePage& page,
                           const PageLayout& layout, const ImageObjectNumbers& numbers, const ObjectKey* key,
                           ImageObjectOffsets* offsets);

}  // namespace pellucid
