// SPDX-License-Identifier: Apache-2.0
// The image-file entry points: probe a file, set up a document of image
// files, and write one page of an image file.
#pragma once

#include <cstdint>
#include <memory>

#include "context/kept_image_file.h"
#include "image/file_byte_source.h"
#include "image/image_plan.h"
#include "pellucid.h"
#include "platform/owned_file.h"
#include "security/standard_security.h"
#include "writer/page_layout.h"
#include "writer/page_list.h"
#include "writer/pdf_output.h"

namespace pellucid {

struct DocumentContext;

int32_t ProbeImagePath(const char* path, int32_t page, PellucidImageFacts* facts);
int32_t SetupImageDocument(DocumentContext& doc, int32_t type, const char* password, const DocumentDate* date,
                           const PellucidDocumentInfo* info);
int32_t WriteImageFilePage(DocumentContext& doc, const char* path, int32_t page,
                           const PellucidPageOptions* options);

// A page of an image file read and placed, ready to write; it holds the
// file open for the copy of its coded data (or reads it through the kept
// file, which stays open after it).
struct PreparedImagePage {
    platform::OwnedFile file;
    std::unique_ptr<FileByteSource> bytes;
    FileByteSource* read_from = nullptr;  // bytes, or the kept file's
    ImagePage ready;
    PageLayout layout;
    double x_dpi = 0, y_dpi = 0;  // the resolution the layout was made with
};
// PELLUCID_OK, or PELLUCID_E_BAD_OPTIONS, _OPEN_FILE, _IMAGE_REFUSED;
// nothing is written. With keep given, a TIFF page is read through the file
// it holds when that is the same file, and a TIFF file opened here is left
// in it for the next page; it is released whenever the page is of another
// file or fails.
int32_t PrepareImagePage(const char* path, int32_t page, const PellucidPageOptions* options,
                         PreparedImagePage* out, KeptImageFile* keep = nullptr);
// How many three-object slots the page takes: 2 when its image needs a soft
// mask or profile object.
uint32_t SlotsFor(const PreparedImagePage& prepared);
// Notes why WritePreparedPage failed: the system's reason of a failed
// write, else image data that could not be read or decoded.
void NoteImageDataFailure();
// Writes the page's objects numbered from first_object, adds its records
// (the extra slot marked auxiliary) to pages, and flushes the output.
bool WritePreparedPage(PdfOutput& out, PreparedImagePage& prepared, PageList& pages, uint32_t first_object,
                       uint32_t image_name, uint32_t parent, const ObjectKey* key);

}  // namespace pellucid
