// SPDX-License-Identifier: Apache-2.0
// A page's image XObject, carrying the image file's bytes unchanged: a
// JPEG as DCTDecode, the strip of a CCITT fax TIFF as CCITTFaxDecode. The
// native writer and the append path share it; they differ only in object
// numbers, image name and parent.
#pragma once

#include "writer/pdf_output.h"
#include "security/standard_security.h"
#include "writer/object_numbers.h"
#include "writer/page_list.h"

namespace pellucid {

// Records its offset in the record first. key, when set, encrypts the
// stream under that object's key (its object number is set here).
bool WriteImageObject(PdfOutput& out, platform::FileHandle image, PageRecord* record,
                      const PageNumbers& numbers, ObjectKey* key);
// The same for an image whose size its open told (no further query).
bool WriteImageObject(PdfOutput& out, platform::FileHandle image, uint32_t image_size, PageRecord* record,
                      const PageNumbers& numbers, ObjectKey* key);
// The same for an image file's bytes in memory (the caller's, read whole),
// which are all it reads.
bool WriteImageObjectFromMemory(PdfOutput& out, const unsigned char* image, uint32_t image_size, PageRecord* record,
                                const PageNumbers& numbers, ObjectKey* key);

}  // namespace pellucid
