// SPDX-License-Identifier: Apache-2.0
// The page order query: for each page in ascending object-number order, its
// position in the page order. It reads the file itself, never writes it,
// and never touches the open document. The structure reader gives the
// pages in tree order, however nested; the old walks say whether the file
// is of the library's own layout (result 1), and answer alone for an
// unencrypted file the reader refuses. An encrypted file's tree is read
// as it stands where its dictionaries are in the file, and with the key of
// its password where they are in its (encrypted) object streams.
#include "pageorder/page_order.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "append/route_walk.h"
#include "append/scan_primitives.h"
#include "append/structure_view.h"
#include "context/error_message.h"
#include "context/native_document.h"
#include "pageorder/map_page_order.h"
#include "pdfread/read_error.h"
#include "platform/file_window.h"
#include "platform/owned_file.h"
#include "security/byte_routines.h"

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

int32_t ReadFailed() {
    NoteCause(PELLUCID_E_READ, "reading the file failed, or another program cut it while it was read");
    return PELLUCID_E_READ;
}

// The page list and its route. With out null only the list is wanted;
// otherwise a walk of the old scans that answers alone maps into out.
// Running out of memory throws; the exported function answers
// PELLUCID_E_NO_MEMORY for it, and the file's owner closes the file.
int32_t PageList(platform::FileHandle h, const char* password, int32_t count, int32_t* out,
                 std::vector<uint32_t>* pages) {
    const std::unique_ptr<StructureView> view = ReadStructure(h, true);
    if (view->encrypted) {
        ObjectKey key;
        const int32_t read = ReadEncryptedTree(*view, password, &key);
        WipeBytes(&key, sizeof key);
        if (read != PELLUCID_APPEND_FIRMWARE) return read;
    }
    uint64_t size64 = 0;
    const bool scannable = platform::FileSize64(h, &size64) && size64 <= UINT32_MAX;
    AppendPlan fast_facts;
    bool fast = false;
    // The old walks read the file through the reader's windows; a read that
    // failed under them (the file shrank, say) leaves their answer unfounded.
    const ScanBuffer bytes = view->Bytes();
    // A file that another program cut while it was read: an answer would
    // stand on bytes it no longer holds. Asked before anything is written
    // to out.
    const auto cut = [&] {
        uint64_t now = 0;
        return !platform::FileSize64(h, &now) || now < view->file_size;
    };
    const bool readable = view->error == pdfread::ReadError::kNone;
    if (scannable && view->file_size <= UINT32_MAX && (!readable || view->walkable)) {
        fast = WalkFastRouteIn(bytes, WalkFor::kPageOrder, &fast_facts) == FastWalk::kFound;
        if (view->source.Failed()) return ReadFailed();
    }
    if (view->error == pdfread::ReadError::kNone) {
        pages->clear();
        for (const pdfread::PageTreePage& p : view->tree.pages) pages->push_back(p.ref.number);
        const bool library = fast && IsLibraryLayout(*view, fast_facts, false);
        if (view->source.Failed() || cut()) return ReadFailed();
        return library ? PELLUCID_APPEND_FAST : PELLUCID_APPEND_FIRMWARE;
    }
    // The query changes nothing: a file the reader refuses is answered from
    // its Kids numbers, as the old walks read them.
    // The old walks hold 32-bit offsets.
    if (!scannable || view->file_size > UINT32_MAX) {
        NoteCause(PELLUCID_E_TOO_LARGE,
                  "the file's size cannot be had, or it is 4 GiB or larger (%llu bytes), and its structure could not "
                  "be read (%s)",
                  static_cast<unsigned long long>(view->file_size > size64 ? view->file_size : size64),
                  pdfread::ReadErrorText(view->error));
        return PELLUCID_E_TOO_LARGE;
    }
    if (cut()) return ReadFailed();
    if (fast && (out == nullptr || MapPageOrder(fast_facts.kids, count, out))) {
        *pages = fast_facts.kids;
        return PELLUCID_APPEND_FAST;
    }
    AppendPlan facts;
    const int32_t result = WalkFirmwareRouteIn(bytes, WalkFor::kPageOrder, &facts);
    if (view->source.Failed() || cut()) return ReadFailed();
    *pages = facts.kids;
    return result == PELLUCID_APPEND_FIRMWARE ? result : RefusalCode(*view, result, facts);
}

// h: the file path names, opened (error: why not).
int32_t Query(const PellucidWChar* path, platform::FileHandle h, platform::OpenError error, const char* password,
              int32_t count, int32_t* out, int32_t* page_count) {
    const platform::OwnedFile file(h);
    const std::string name = WideNameForMessage(path);
    if (!file.IsOpen()) {
        NoteOpenFailure(error, name.c_str(), false);
        return PELLUCID_E_OPEN_FILE;
    }
    std::vector<uint32_t> pages;
    const int32_t result = PageList(file.get(), password, count, out, &pages);
    if (result != PELLUCID_APPEND_FAST && result != PELLUCID_APPEND_FIRMWARE) return result;
    if (page_count != nullptr) {
        if (pages.size() > INT32_MAX) {
            NoteCause(PELLUCID_E_KIDS, "the page tree has %zu pages, more than a count holds", pages.size());
            return PELLUCID_E_KIDS;
        }
        *page_count = static_cast<int32_t>(pages.size());
        return result;
    }
    if (MapPageOrder(pages, count, out)) return result;
    NoteCause(PELLUCID_E_COUNT_MISMATCH, "count is %d, but the file has %zu pages", count, pages.size());
    return PELLUCID_E_COUNT_MISMATCH;
}

}  // namespace

int32_t GetPageOrderToBinaryOrder(const PellucidWChar* path, int32_t count, int32_t* out) {
    if (path == nullptr) return PELLUCID_E_NULL_PATH;
    if (out == nullptr) return PELLUCID_E_NULL_OUT;
    platform::OpenError error = platform::OpenError::kNone;
    const platform::FileHandle h = platform::OpenForReadWriteWide(path, &error);
    return Query(path, h, error, nullptr, count, out, nullptr);
}

int32_t GetPageOrderReadOnly(const PellucidWChar* path, const char* password, int32_t count, int32_t* out) {
    if (path == nullptr) return PELLUCID_E_NULL_PATH;
    if (out == nullptr) return PELLUCID_E_NULL_OUT;
    platform::OpenError error = platform::OpenError::kNone;
    const platform::FileHandle h = platform::OpenForReadWide(path, &error);
    return Query(path, h, error, password, count, out, nullptr);
}

int32_t GetPageCount(const PellucidWChar* path, const char* password, int32_t* count) {
    if (path == nullptr) return PELLUCID_E_NULL_PATH;
    if (count == nullptr) return PELLUCID_E_NULL_OUT;
    platform::OpenError error = platform::OpenError::kNone;
    const platform::FileHandle h = platform::OpenForReadWide(path, &error);
    return Query(path, h, error, password, 0, nullptr, count);
}

}  // namespace pellucid
