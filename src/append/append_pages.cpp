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
#include "context/error_message.h"
#include "context/native_document.h"
#include "image/file_byte_source.h"
#include "image/whole_file.h"
#include "platform/pending_file.h"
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
    if (!Flushed(out, image_written)) return PELLUCID_E_WRITE_IMAGE;  // the caller looks into why
    if (!Flushed(out, WriteContentStream(out, record, numbers, key, end))) {
        NoteWriteCause(PELLUCID_E_WRITE_CONTENT, "its content stream");
        return PELLUCID_E_WRITE_CONTENT;
    }
    // After a fast-route open no Pages number is known.
    if (numbers.parent == 0) {
        NoteCause(PELLUCID_E_WRITE_PAGE,
                  "the file was opened by the fast route, so its firmware route's Pages number is not known: its "
                  "image and content were written, its Page object not (PellucidFileAppendWrite serves it)");
        return PELLUCID_E_WRITE_PAGE;
    }
    if (!Flushed(out, WritePageObject(out, record, numbers))) {
        NoteWriteCause(PELLUCID_E_WRITE_PAGE, "its Page object");
        return PELLUCID_E_WRITE_PAGE;
    }
    return PELLUCID_APPEND_FAST;
}

// Why the image object of a page was not written: the image looked at
// again for what the writers refuse, else the write's or read's failure.
void NoteImageFailure(uint32_t page, const char* name, const PageImage& image, const ImageInfo& info) {
    bool refused = false;
    if (image.in_memory) {
        WholeFile bytes;
        bytes.Lend(image.bytes, image.size);
        refused = NoteImageRefusal(page, name, bytes, image.size, info);
    } else if (uint64_t size = 0; platform::FileSize64(image.file, &size)) {
        if (size > UINT32_MAX) {
            NoteCause(PELLUCID_E_IMAGE_REFUSED, "page %u (%s): the file is 4 GiB or larger", page, name);
            refused = true;
        } else {
            FileByteSource bytes(image.file, static_cast<uint32_t>(size));
            refused = NoteImageRefusal(page, name, bytes, static_cast<uint32_t>(size), info);
        }
    }
    if (!refused) NotePageWriteFailure(page, name, nullptr);
}

int32_t AppendPageImage(DocumentContext& doc, AppendRoute route, const char* path, const PageImage* bytes,
                        const ImageInfo* info) {
    ++doc.pages_given;
    const uint32_t given = doc.pages_given;
    // A document opened for native writing is not ours to touch.
    if (!doc.IsIdle() && doc.opened_for != OpenedFor::kAppend) {
        NoteCause(PELLUCID_E_NOT_OPEN, "page %u: the open document is a new one, not an append; it is left as it is",
                  given);
        return PELLUCID_E_NOT_OPEN;
    }
    if (doc.IsIdle()) {
        doc.pages.Discard();
        NoteCause(PELLUCID_E_NOT_OPEN, "no document is open for append");
        return PELLUCID_E_NOT_OPEN;
    }
    if (bytes == nullptr ? path == nullptr : bytes->bytes == nullptr && bytes->size != 0) {
        if (bytes == nullptr)
            NoteCause(PELLUCID_E_NULL_PATH, "page %u: no image file was named (the path is null)", given);
        else
            NoteCause(PELLUCID_E_NULL_PATH, "page %u: the page's bytes are null, but their size is %u", given,
                      bytes->size);
        return PELLUCID_E_NULL_PATH;
    }
    // A record that gives no sound page size (a size or resolution below 1,
    // a size that overflows or comes out 0.00) is refused before anything is
    // written.
    if (info == nullptr) {
        NoteCause(PELLUCID_E_BAD_PAGE, "page %u: the page's ImageInfo is null", given);
        return PELLUCID_E_BAD_PAGE;
    }
    if (!IsSoundPageSize(*info)) {
        NoteCause(PELLUCID_E_BAD_PAGE,
                  "page %u: %d x %d pixels at %d x %d pixels per inch give no page size this library can write", given,
                  info->width, info->height, info->x_resolution, info->y_resolution);
        return PELLUCID_E_BAD_PAGE;
    }
    const char* name = bytes == nullptr ? path : "bytes in memory";

    doc.kept_image.Release();  // a page of another file ends the keeping of the last image file
    platform::OpenError open_error = platform::OpenError::kNone;
    const platform::OwnedFile file(bytes == nullptr ? platform::OpenForRead(path, &open_error) : platform::kInvalidFile);
    if (bytes == nullptr && !file.IsOpen()) {
        NoteCause(PELLUCID_E_OPEN_FILE, "page %u (%s): the image file cannot be opened: %s", given, path,
                  WhyNotOpened(open_error));
        return PELLUCID_E_OPEN_FILE;
    }
    const PageImage image = bytes != nullptr ? *bytes : PageImage{file.get()};

    // The page's image object must come after object 4, and numbers that
    // would not fit in 32 signed bits are refused, never wrapped.
    const int64_t k = static_cast<int64_t>(doc.pages.Count()) + 1;
    const int64_t image_object = ImageObjectAfter(doc.append.size, k);
    if (image_object <= 4 || PageObjectAfter(doc.append.size, k) > INT32_MAX) {
        NoteCause(PELLUCID_E_BAD_PAGE,
                  "page %u (%s): its objects would be numbered %lld to %lld (after the file's /Size %d): numbers must "
                  "be above 4 and at most 2147483647",
                  given, name, static_cast<long long>(image_object),
                  static_cast<long long>(PageObjectAfter(doc.append.size, k)), doc.append.size);
        return PELLUCID_E_BAD_PAGE;
    }

    const uint64_t image_name = doc.append.kids.size() + static_cast<uint64_t>(k);
    if (image_name > UINT32_MAX) {
        NoteCause(PELLUCID_E_BAD_PAGE, "page %u (%s): its image name /Im%llu would pass 32 bits", given, name,
                  static_cast<unsigned long long>(image_name));
        return PELLUCID_E_BAD_PAGE;
    }
    uint32_t parent = kPagesObject;
    // A file the general update serves has its new pages under a node of
    // their own, whichever pair of functions the caller uses.
    if (route == AppendRoute::kFirmware || doc.append.general) parent = static_cast<uint32_t>(doc.append.pages_number);
    const PageNumbers numbers{static_cast<uint32_t>(image_object), static_cast<uint32_t>(image_name), parent};

    // From here on the page keeps its place in the numbering, but is part
    // of the update only once all three objects are written.
    PageRecord* record = doc.pages.Add(*info, nullptr);
    int32_t result = PELLUCID_E_WRITE_IMAGE;
    try {
        // Every note of the writers is about this page of this file.
        const NoteScope about("page %u (%s)", given, name);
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
        NoteCause(PELLUCID_E_WRITE_IMAGE, "page %u (%s): memory ran out", given, name);
    }
    record->written = result == PELLUCID_APPEND_FAST;
    if (result == PELLUCID_E_WRITE_IMAGE) NoteImageFailure(given, name, image, *info);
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
