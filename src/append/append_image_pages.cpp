// SPDX-License-Identifier: Apache-2.0
// One page of an image file of any kind appended to an open update,
// numbered after the file's /Size like the pages of PellucidFileAppendWrite
// (a second slot of three numbers when its image needs a soft mask or
// profile object). A page that fails keeps its numbers but is left out of
// the update, as the update's other pages are.
#include <cstdint>
#include <new>

#include "append/append_document.h"
#include "context/document_context.h"
#include "context/error_message.h"
#include "context/image_document.h"
#include "writer/object_numbers.h"

namespace pellucid {

int32_t AppendImageFilePage(DocumentContext& doc, const char* path, int32_t page, const PellucidPageOptions* options) {
    ++doc.pages_given;
    if (doc.IsIdle() || doc.opened_for != OpenedFor::kAppend) {
        if (doc.IsIdle())
            NoteCause(PELLUCID_E_NOT_OPEN, "no document is open for append");
        else
            NoteCause(PELLUCID_E_NOT_OPEN,
                      "page %u: the open document is a new one, not an append (PellucidImageFileWrite serves it)",
                      doc.pages_given);
        return PELLUCID_E_NOT_OPEN;
    }
    if (path == nullptr) {
        NoteCause(PELLUCID_E_NULL_PATH, "page %u: no image file was named (the path is null)", doc.pages_given);
        return PELLUCID_E_NULL_PATH;
    }
    // Every note below is about this page of this file.
    const NoteScope about("page %u (%s)", doc.pages_given, path);
    PreparedImagePage prepared;
    if (const int32_t r = PrepareImagePage(path, page, options, &prepared, &doc.kept_image); r != PELLUCID_OK) return r;

    // Numbers after object 4 that fit in 32 signed bits, never wrapped.
    const int64_t k = static_cast<int64_t>(doc.pages.Count()) + 1;
    const int64_t image_object = ImageObjectAfter(doc.append.size, k);
    const int64_t last = PageObjectAfter(doc.append.size, k + SlotsFor(prepared) - 1);
    if (image_object <= 4 || last > INT32_MAX) {
        NoteCause(PELLUCID_E_BAD_PAGE,
                  "its objects would be numbered %lld to %lld (after the file's /Size %d): numbers must be above 4 and "
                  "at most 2147483647",
                  static_cast<long long>(image_object), static_cast<long long>(last), doc.append.size);
        return PELLUCID_E_BAD_PAGE;
    }
    const uint64_t name = doc.append.kids.size() + static_cast<uint64_t>(k);
    if (name > UINT32_MAX) {
        NoteCause(PELLUCID_E_BAD_PAGE, "its image name /Im%llu would pass 32 bits",
                  static_cast<unsigned long long>(name));
        return PELLUCID_E_BAD_PAGE;
    }
    // The firmware route's open found the file's own Pages object.
    const uint32_t parent = doc.append.pages_number > 0 ? static_cast<uint32_t>(doc.append.pages_number) : kPagesObject;
    bool written = false;
    try {
        written = WritePreparedPage(doc.out, prepared, doc.pages, static_cast<uint32_t>(image_object),
                                    static_cast<uint32_t>(name), parent,
                                    doc.append.encrypted ? &doc.append.key : nullptr);
    } catch (const std::bad_alloc&) {
        NoteCause(PELLUCID_E_WRITE_IMAGE, "memory ran out");
    }
    if (!written) {
        NoteImageDataFailure();
        doc.out.Flush();  // what was gathered of it goes to the file, as for any failed page
        doc.kept_image.Release();
    }
    return written ? PELLUCID_APPEND_FAST : PELLUCID_E_WRITE_IMAGE;
}

}  // namespace pellucid
