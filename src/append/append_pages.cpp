// SPDX-License-Identifier: Apache-2.0
// One appended page: image XObject, content stream and Page object written
// after the end of the existing file, numbered after the file's /Size
// (writer/object_numbers.h). Every failure forgets the pages appended since
// the open; their bytes stay in the file, unreferenced.
#include <cstdint>

#include "append/append_document.h"
#include "context/document_context.h"
#include "writer/content_stream.h"
#include "writer/image_object.h"
#include "writer/object_numbers.h"
#include "writer/page_object.h"

namespace pellucid {
namespace {

// Forgets the pages appended since the open unless dismissed: every way
// out but success, an exception on the way included.
class ForgetPagesOnFailure {
public:
    explicit ForgetPagesOnFailure(DocumentContext& doc) : doc_(doc) {}
    ForgetPagesOnFailure(const ForgetPagesOnFailure&) = delete;
    ForgetPagesOnFailure& operator=(const ForgetPagesOnFailure&) = delete;
    ~ForgetPagesOnFailure() {
        if (!kept_) doc_.pages.Discard();
    }
    void Keep() { kept_ = true; }

private:
    DocumentContext& doc_;
    bool kept_ = false;
};

}  // namespace

int32_t AppendPage(AppendRoute route, const char* path, const ImageInfo* info) {
    DocumentContext& doc = Document();
    // A document opened for native writing is not ours to touch.
    if (!doc.IsIdle() && doc.opened_for != OpenedFor::kAppend) return PELLUCID_E_NOT_OPEN;
    ForgetPagesOnFailure forget(doc);
    if (doc.IsIdle()) return PELLUCID_E_NOT_OPEN;
    if (path == nullptr) return PELLUCID_E_NULL_PATH;
    // A zero resolution gives no page size: refused before anything is
    // written.
    if (info == nullptr || info->x_resolution == 0 || info->y_resolution == 0) return PELLUCID_E_BAD_PAGE;

    const platform::OwnedFile image(platform::OpenForRead(path));
    if (!image.IsOpen()) return PELLUCID_E_OPEN_FILE;

    // The page's image object must come after object 4, and numbers that
    // would not fit in 32 signed bits are refused, never wrapped.
    const int64_t k = static_cast<int64_t>(doc.pages.Count()) + 1;
    const int64_t image_object = ImageObjectAfter(doc.append.size, k);
    if (image_object <= 4 || PageObjectAfter(doc.append.size, k) > INT32_MAX) return PELLUCID_E_BAD_PAGE;

    uint32_t position = 0;
    PageRecord* record = doc.pages.Add(*info, &position);

    const uint64_t name = doc.append.kids.size() + static_cast<uint64_t>(position);
    if (name > UINT32_MAX) return PELLUCID_E_BAD_PAGE;
    uint32_t parent = kPagesObject;
    // A file the general update serves has its new pages under a node of
    // their own, whichever pair of functions the caller uses.
    if (route == AppendRoute::kFirmware || doc.append.general) parent = static_cast<uint32_t>(doc.append.pages_number);
    const PageNumbers numbers{static_cast<uint32_t>(image_object), static_cast<uint32_t>(name), parent};

    const platform::FileHandle out = doc.output.get();
    if (!WriteImageObject(out, image.get(), record, numbers, nullptr)) return PELLUCID_E_WRITE_IMAGE;
    // The general update writes files of other producers: their streams end
    // as the format says (PDF/A files stay PDF/A).
    const StreamEnd end = doc.append.general ? StreamEnd::kPlain : StreamEnd::kTabbed;
    if (!WriteContentStream(out, record, numbers, nullptr, end)) return PELLUCID_E_WRITE_CONTENT;
    // After a fast-route open no Pages number is known.
    if (parent == 0) return PELLUCID_E_WRITE_PAGE;
    if (!WritePageObject(out, record, numbers)) return PELLUCID_E_WRITE_PAGE;
    forget.Keep();
    return PELLUCID_APPEND_FAST;
}

}  // namespace pellucid
