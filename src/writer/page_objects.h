// SPDX-License-Identifier: Apache-2.0
// The three objects of one page: the image XObject carrying the image
// file's bytes, the content stream that paints it over the page, and the
// Page object. The native writer and the append path share them; they
// differ only in object numbers, image name and parent.
#pragma once

#include <cstdint>

#include "context/page_list.h"
#include "platform/platform.h"
#include "security/standard_security.h"

namespace pellucid {

// Page size in hundredths of a point: the pixel size is first truncated to
// whole hundredths of an inch, then converted.
struct PageGeometry {
    uint32_t width, height;
};
// Resolutions must not be 0.
PageGeometry ComputePageGeometry(const ImageInfo& image);

// Where a page's objects go.
struct PageNumbers {
    uint32_t image_object;    // the image XObject; content and page follow
    uint32_t image_name;      // N of /ImN
    uint32_t parent;          // the Pages object
};

// Each records its offset in the record first. key, when set, encrypts the
// stream under that object's key (its object number is set here).
bool WriteImageObject(platform::FileHandle out, platform::FileHandle image, PageRecord* record,
                      const PageNumbers& numbers, ObjectKey* key);
bool WriteContentStream(platform::FileHandle out, PageRecord* record, const PageNumbers& numbers,
                        ObjectKey* key);
bool WritePageObject(platform::FileHandle out, PageRecord* record, const PageNumbers& numbers);

}  // namespace pellucid
