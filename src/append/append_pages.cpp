// SPDX-License-Identifier: Apache-2.0
// One appended page: image XObject, content stream and Page object written
// after the end of the existing file, numbered from the file's /Size + 1.
// Every failure forgets the pages appended since the open; their bytes stay
// in the file, unreferenced.
#include <cstdint>

#include "append/append_document.h"
#include "context/document_context.h"
#include "writer/page_objects.h"

namespace pellucid {
namespace {

int32_t Fail(DocumentContext& doc, platform::FileHandle image, int32_t code) {
    if (platform::IsOpenFile(image)) platform::Close(image);
    doc.pages.Discard();
    return code;
}

}  // namespace

int32_t AppendPage(AppendRoute route, const char* path, const ImageInfo* info) {
    DocumentContext& doc = Document();
    if (doc.IsIdle()) return Fail(doc, platform::kInvalidFile, PELLUCID_E_NOT_OPEN);
    // A document opened for native writing is not ours to touch.
    if (doc.opened_for != OpenedFor::kAppend) return PELLUCID_E_NOT_OPEN;
    if (path == nullptr) return Fail(doc, platform::kInvalidFile, PELLUCID_E_NULL_PATH);
    // A zero resolution gives no page size: refused before anything is
    // written.
    if (info == nullptr || info->x_resolution == 0 || info->y_resolution == 0)
        return Fail(doc, platform::kInvalidFile, PELLUCID_E_BAD_PAGE);

    const platform::FileHandle image = platform::OpenForRead(path);
    if (!platform::IsOpenFile(image)) return Fail(doc, platform::kInvalidFile, PELLUCID_E_OPEN_FILE);

    // base = S + 3c - 3; the page takes base + 4 .. base + 6. Numbers that
    // would not fit in 32 signed bits are refused, never wrapped.
    const int64_t c = doc.pages.Count();
    const int64_t base = static_cast<int64_t>(doc.append.size) + 3 * c - 3;
    if (base <= 0 || base + 6 > INT32_MAX) return Fail(doc, image, PELLUCID_E_BAD_PAGE);

    uint32_t position = 0;
    PageRecord* record = nullptr;
    try {
        record = doc.pages.Add(*info, &position);
    } catch (...) {
        record = nullptr;
    }
    if (record == nullptr) return Fail(doc, image, PELLUCID_E_BAD_PAGE);

    const uint64_t name = doc.append.kids.size() + static_cast<uint64_t>(position);
    if (name > UINT32_MAX) return Fail(doc, image, PELLUCID_E_BAD_PAGE);
    uint32_t parent = 2;
    // A file the general update serves has its new pages under a node of
    // their own, whichever pair of functions the caller uses.
    if (route == AppendRoute::kFirmware || doc.append.general) parent = static_cast<uint32_t>(doc.append.pages_number);
    const PageNumbers numbers{static_cast<uint32_t>(base + 4), static_cast<uint32_t>(name), parent};

    if (!WriteImageObject(doc.output, image, record, numbers, nullptr))
        return Fail(doc, image, PELLUCID_E_WRITE_IMAGE);
    if (!WriteContentStream(doc.output, record, numbers, nullptr)) return Fail(doc, image, PELLUCID_E_WRITE_CONTENT);
    // After a fast-route open no Pages number is known.
    if (parent == 0) return Fail(doc, image, PELLUCID_E_WRITE_PAGE);
    if (!WritePageObject(doc.output, record, numbers)) return Fail(doc, image, PELLUCID_E_WRITE_PAGE);
    platform::Close(image);
    return PELLUCID_APPEND_FAST;
}

}  // namespace pellucid
