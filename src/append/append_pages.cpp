// SPDX-License-Identifier: Apache-2.0
// One appended page: image XObject, content stream and Page object written
// after the end of the existing file, numbered after the file's /Size
// (writer/object_numbers.h). A page that fails once its record is taken
// keeps its three numbers but is left out at the close; a failure forgets
// no other page.
#include <cstdint>
#include <new>

#include "append/append_document.h"
#include "context/document_context.h"
#include "writer/content_stream.h"
#include "writer/image_object.h"
#include "writer/object_numbers.h"
#include "writer/page_geometry.h"
#include "writer/page_object.h"

namespace pellucid {
namespace {

// The image from the open file, or from its bytes in memory (bytes set).
struct PageImage {
    platform::FileHandle file = platform::kInvalidFile;
    const unsigned char* bytes = nullptr;
    uint32_t size = 0;
    bool in_memory = false;
};

// The page's three objects; the code of the first that fails, or 1. Each
// object goes to the file before the next is begun, so that a failed write
// is answered with the code of its object.
// key: the file's key when it is encrypted, else null.
int32_t WriteObjects(PdfOutput& out, const PageImage& image, PageRecord* record, const PageNumbers& numbers,
                     StreamEnd end, ObjectKey* key) {
    const bool image_written = image.in_memory
                                   ? WriteImageObjectFromMemory(out, image.bytes, image.size, record, numbers, key)
                                   : WriteImageObject(out, image.file, record, numbers, key);
    if (!Flushed(out, image_written)) return PELLUCID_E_WRITE_IMAGE;
    if (!Flushed(out, WriteContentStream(out, record, numbers, key, end))) return PELLUCID_E_WRITE_CONTENT;
    // After a fast-route open no Pages number is known.
    if (numbers.parent == 0) return PELLUCID_E_WRITE_PAGE;
    if (!Flushed(out, WritePageObject(out, record, numbers))) return PELLUCID_E_WRITE_PAGE;
    return PELLUCID_APPEND_FAST;
}

int32_t AppendPageImage(DocumentContext& doc, AppendRoute route, const char* path, const PageImage* bytes,
                        const ImageInfo* info) {
    // A document opened for native writing is not ours to touch.
    if (!doc.IsIdle() && doc.opened_for != OpenedFor::kAppend) return PELLUCID_E_NOT_OPEN;
    if (doc.IsIdle()) {
        doc.pages.Discard();
        return PELLUCID_E_NOT_OPEN;
    }
    if (bytes == nullptr ? path == nullptr : bytes->bytes == nullptr && bytes->size != 0) return PELLUCID_E_NULL_PATH;
    // A record that gives no sound page size (a size or resolution below 1,
    // a size that overflows or comes out 0.00) is refused before anything is
    // written.
    if (info == nullptr || !IsSoundPageSize(*info)) return PELLUCID_E_BAD_PAGE;

    doc.kept_image.Release();  // a page of another file ends the keeping of the last image file
    const platform::OwnedFile file(bytes == nullptr ? platform::OpenForRead(path) : platform::kInvalidFile);
    if (bytes == nullptr && !file.IsOpen()) return PELLUCID_E_OPEN_FILE;
    const PageImage image = bytes != nullptr ? *bytes : PageImage{file.get()};

    // The page's image object must come after object 4, and numbers that
    // would not fit in 32 signed bits are refused, never wrapped.
    const int64_t k = static_cast<int64_t>(doc.pages.Count()) + 1;
    const int64_t image_object = ImageObjectAfter(doc.append.size, k);
    if (image_object <= 4 || PageObjectAfter(doc.append.size, k) > INT32_MAX) return PELLUCID_E_BAD_PAGE;

    const uint64_t name = doc.append.kids.size() + static_cast<uint64_t>(k);
    if (name > UINT32_MAX) return PELLUCID_E_BAD_PAGE;
    uint32_t parent = kPagesObject;
    // A file the general update serves has its new pages under a node of
    // their own, whichever pair of functions the caller uses.
    if (route == AppendRoute::kFirmware || doc.append.general) parent = static_cast<uint32_t>(doc.append.pages_number);
    const PageNumbers numbers{static_cast<uint32_t>(image_object), static_cast<uint32_t>(name), parent};

    // From here on the page keeps its place in the numbering, but is part
    // of the update only once all three objects are written.
    PageRecord* record = doc.pages.Add(*info, nullptr);
    int32_t result = PELLUCID_E_WRITE_IMAGE;
    try {
        // The general update writes files of other producers: their streams
        // end as the format says (PDF/A files stay PDF/A).
        result = WriteObjects(doc.out, image, record, numbers,
                              doc.append.general ? StreamEnd::kPlain : StreamEnd::kTabbed,
                              doc.append.encrypted ? &doc.append.key : nullptr);
    } catch (const std::bad_alloc&) {
        // Out of memory reading the image's header: the page fails like a
        // refused image, keeping its numbers. What was gathered of it goes
        // to the file, as for any failed page.
        doc.out.Flush();
    }
    record->written = result == PELLUCID_APPEND_FAST;
    return result;
}

}  // namespace

int32_t AppendPage(DocumentContext& doc, AppendRoute route, const char* path, const ImageInfo* info) {
    return AppendPageImage(doc, route, path, nullptr, info);
}

int32_t AppendPageFromMemory(DocumentContext& doc, AppendRoute route, const void* data, uint32_t size,
                             const ImageInfo* info) {
    const PageImage bytes{platform::kInvalidFile, static_cast<const unsigned char*>(data), size, true};
    return AppendPageImage(doc, route, nullptr, &bytes, info);
}

}  // namespace pellucid
