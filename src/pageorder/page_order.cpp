// SPDX-License-Identifier: Apache-2.0
// The page order query: for each page in ascending object-number order, its
// position in the /Kids array. It reads the file itself, never writes it,
// and never touches the open document.
#include "pageorder/page_order.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <vector>

#include "append/scan_primitives.h"
#include "append/structure_view.h"
#include "pageorder/map_page_order.h"
#include "platform/file_window.h"
#include "platform/platform.h"

namespace pellucid {

bool MapPageOrder(const std::vector<uint32_t>& kids, int32_t count, int32_t* out) {
    if (count < 0 || kids.size() != static_cast<size_t>(count)) return false;
    // Positions ordered by object number, ties by position, so that each
    // number's first position leads its run.
    std::vector<uint32_t> order(kids.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return kids[a] != kids[b] ? kids[a] < kids[b] : a < b;
    });
    uint32_t first = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || kids[order[i]] != kids[order[i - 1]]) first = order[i];
        out[i] = static_cast<int32_t>(first);
    }
    return true;
}

namespace {

constexpr int32_t kBackward = static_cast<int32_t>(ScanDirection::kBackward);

// With out null, only the Kids are read.
bool FastRoute(platform::FileHandle h, std::vector<unsigned char>& image, int32_t count, int32_t* out,
               std::vector<uint32_t>* kids_out) {
    const auto length = static_cast<uint32_t>(image.size());
    if (!platform::Seek(h, 0) || (length > 0 && !platform::ReadExact(h, image.data(), length))) return false;
    const ScanBuffer b{image.data(), length};
    if (length < 9 || std::string_view(reinterpret_cast<const char*>(b.data), 7) != "%PDF-1.") return false;
    uint32_t eof = 0, trailer = 0;
    int32_t xref = 0, pages = 0;
    std::vector<uint32_t> kids;
    return FindTokenBackward(b, length - 1, "%%EOF", &eof) &&
           ReadNumberToLineEnd(b, eof, length, "startxref\r\n", kBackward, &xref) &&
           FindTokenBackward(b, eof, "trailer", &trailer) &&
           FindObjectOffset(b, static_cast<uint32_t>(xref), trailer, 2, &pages) &&
           ParseKidsArray(b, static_cast<uint32_t>(pages), length, &kids) &&
           (*kids_out = kids, out == nullptr || MapPageOrder(kids, count, out));
}

int32_t FirmwareRoute(platform::FileHandle h, std::vector<unsigned char>& image, int32_t count, int32_t* out,
                      std::vector<uint32_t>* kids_out) {
    FileTail tail;
    if (const int32_t code = LoadAndLocateTail(h, &image, &tail); code != PELLUCID_APPEND_FAST) return code;
    const ScanBuffer b{image.data(), static_cast<uint32_t>(image.size())};
    const auto xref = static_cast<uint32_t>(tail.startxref);
    uint32_t root = 0, pages = 0;
    int32_t catalog_offset = 0, pages_offset = 0;
    if (!ReadNumberAfterKey(b, tail.trailer, b.length, "/Root", &root)) return PELLUCID_E_NO_ROOT;
    if (!FindObjectOffsetInChain(b, xref, tail.trailer, b.length, root, &catalog_offset))
        return PELLUCID_E_CATALOG_NOT_FOUND;
    if (!ReadNumberAfterKey(b, static_cast<uint32_t>(catalog_offset), b.length, "/Pages", &pages))
        return PELLUCID_E_NO_PAGES_KEY;
    if (!FindObjectOffset(b, xref, tail.trailer, pages, &pages_offset)) return PELLUCID_E_PAGES_NOT_IN_XREF;
    std::vector<uint32_t> kids;
    if (!ParseKidsArray(b, static_cast<uint32_t>(pages_offset), b.length, &kids)) return PELLUCID_E_KIDS;
    *kids_out = kids;
    if (out == nullptr) return PELLUCID_APPEND_FIRMWARE;
    return MapPageOrder(kids, count, out) ? PELLUCID_APPEND_FIRMWARE : PELLUCID_E_COUNT_MISMATCH;
}

// The pages in tree order through the structure reader, and the route: 1
// when the file is of the library's own layout and the old scan of object 2
// reads it so, 34 otherwise. A file the reader refuses is answered by the
// old scans alone, as before (the query changes nothing, so it may answer
// from a file's Kids numbers alone).
int32_t ReadPageList(platform::FileHandle h, int32_t count, int32_t* out, std::vector<uint32_t>* pages) {
    const std::unique_ptr<StructureView> view = ReadStructure(h);
    uint64_t size64 = 0;
    const bool scannable = platform::FileSize64(h, &size64) && size64 <= UINT32_MAX;
    AppendState scanned;
    bool fast = false;
    std::vector<unsigned char> image;
    if (scannable) {
        if (!AllocateFileImage(h, &image)) return PELLUCID_E_NO_MEMORY;
        fast = FastRoute(h, image, -1, nullptr, &scanned.kids);
    }
    if (view->error == pdfread::ReadError::kNone) {
        pages->clear();
        for (const pdfread::PageTreePage& p : view->tree.pages) pages->push_back(p.ref.number);
        return fast && IsLibraryLayout(*view, scanned, false) ? PELLUCID_APPEND_FAST : PELLUCID_APPEND_FIRMWARE;
    }
    if (!scannable) return CodeForReadError(view->error);
    if (fast && (out == nullptr || MapPageOrder(scanned.kids, count, out))) {
        *pages = scanned.kids;
        return PELLUCID_APPEND_FAST;
    }
    return FirmwareRoute(h, image, count, out, pages);
}

int32_t Query(platform::FileHandle h, int32_t count, int32_t* out, int32_t* page_count) {
    if (!platform::IsOpenFile(h)) return PELLUCID_E_OPEN_FILE;
    int32_t result = PELLUCID_E_NO_MEMORY;
    try {
        std::vector<uint32_t> pages;
        result = ReadPageList(h, count, out, &pages);
        if (result == PELLUCID_APPEND_FAST || result == PELLUCID_APPEND_FIRMWARE) {
            if (page_count != nullptr) {
                if (pages.size() > INT32_MAX) result = PELLUCID_E_KIDS;
                else *page_count = static_cast<int32_t>(pages.size());
            } else if (!MapPageOrder(pages, count, out)) {
                result = PELLUCID_E_COUNT_MISMATCH;
            }
        }
    } catch (const std::bad_alloc&) {
        result = PELLUCID_E_NO_MEMORY;
    }
    platform::Close(h);
    return result;
}

}  // namespace

int32_t GetPageOrderToBinaryOrder(const PellucidWChar* path, int32_t count, int32_t* out) {
    if (path == nullptr) return PELLUCID_E_NULL_PATH;
    if (out == nullptr) return PELLUCID_E_NULL_OUT;
    return Query(platform::OpenForReadWriteWide(path), count, out, nullptr);
}

int32_t GetPageOrderReadOnly(const PellucidWChar* path, int32_t count, int32_t* out) {
    if (path == nullptr) return PELLUCID_E_NULL_PATH;
    if (out == nullptr) return PELLUCID_E_NULL_OUT;
    return Query(platform::OpenForReadWide(path), count, out, nullptr);
}

int32_t GetPageCount(const PellucidWChar* path, int32_t* count) {
    if (path == nullptr) return PELLUCID_E_NULL_PATH;
    if (count == nullptr) return PELLUCID_E_NULL_OUT;
    return Query(platform::OpenForReadWide(path), 0, nullptr, count);
}

}  // namespace pellucid
