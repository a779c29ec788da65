// SPDX-License-Identifier: Apache-2.0
#include "append/route_walk.h"

#include "append/scan_primitives.h"
#include "pellucid.h"

namespace pellucid {
namespace {

// ReadNumberToLineEnd is given its direction as a plain integer, hence the casts.
constexpr int32_t kBackward = static_cast<int32_t>(ScanDirection::kBackward);
constexpr int32_t kForward = static_cast<int32_t>(ScanDirection::kForward);

}  // namespace

// The caller sizes image beforehand: that size is how many bytes are read from the start of the
// file. An empty image skips the read and is then refused as too short.
FastWalk WalkFastRoute(platform::FileHandle h, std::vector<unsigned char>& image, WalkFor purpose,
                       AppendPlan* s) {
    const auto length = static_cast<uint32_t>(image.size());
    if (!platform::Seek(h, 0) || (length > 0 && !platform::ReadExact(h, image.data(), length)))
        return FastWalk::kReadFailed;
    return WalkFastRouteIn(ScanBuffer{image.data(), length}, purpose, s);
}

// Tries the one fixed layout in which object 2 is the page tree node and object 3 is Info. Any
// step that does not fit answers kNotThisLayout without a cause, and s may by then be partly
// filled. For purposes other than kAppend, the encryption test, /Size and Info are passed over.
FastWalk WalkFastRouteIn(const ScanBuffer& b, WalkFor purpose, AppendPlan* s) {
    const bool update = purpose == WalkFor::kAppend;
    const uint32_t length = b.length;
    if (length < 9) return FastWalk::kNotThisLayout;
    // Compares the seven bytes of "%PDF-1.", so a header of %PDF-1.4 passes and %PDF-2.0 fails at
    // the major version. The length test above keeps these reads in range.
    for (uint32_t i = 0; i < 7; ++i)
        if (b.At(i) != static_cast<unsigned char>("%PDF-1."[i])) return FastWalk::kNotThisLayout;
    FileTail tail;
    int32_t pages = 0, info = 0, startxref = 0;
    // Works from the end of the file: the last %%EOF first, then the startxref line and the
    // trailer found backwards from it. An earlier revision's trailer is thus not taken while a
    // later one lies before that %%EOF.
    if (!FindTokenBackward(b, length - 1, "%%EOF", &tail.eof) ||
        !ReadNumberToLineEnd(b, tail.eof, length, kStartxrefLine, kBackward, &startxref) ||
        !FindTokenBackward(b, tail.eof, "trailer", &tail.trailer))
        return FastWalk::kNotThisLayout;
    s->previous_xref_offset = startxref;
    // Comes before the layout tests that follow, so an encrypted file is told apart from one that
    // merely has another layout.
    if (update && TrailerNamesEncrypt(b, tail)) return FastWalk::kEncrypted;
    const auto xref = static_cast<uint32_t>(startxref);
    if (update && !ReadNumberToLineEnd(b, tail.trailer, length, "/Size", kForward, &s->size))
        return FastWalk::kNotThisLayout;
    // The numbers 2 and 3 are fixed by this layout and not read from the trailer;
    // WalkFirmwareRouteIn follows /Root and /Info instead.
    if (!FindObjectOffset(b, xref, tail.trailer, 2, &pages)) return FastWalk::kNotThisLayout;
    if (update && !FindObjectOffset(b, xref, tail.trailer, 3, &info)) return FastWalk::kNotThisLayout;
    if (!ParseKidsArray(b, static_cast<uint32_t>(pages), length, &s->kids)) return FastWalk::kNotThisLayout;
    if (update && !ReadInfoTexts(b, static_cast<uint32_t>(info), length, s)) return FastWalk::kNotThisLayout;
    return FastWalk::kFound;
}

int32_t WalkFirmwareRoute(platform::FileHandle h, std::vector<unsigned char>& image, WalkFor purpose,
                          AppendPlan* s) {
    FileTail tail;
    // PELLUCID_APPEND_FAST here means only that the tail was found and the walk may go on; the
    // walk itself reports success as PELLUCID_APPEND_FIRMWARE.
    if (const int32_t code = LoadAndLocateTail(h, &image, &tail); code != PELLUCID_APPEND_FAST) return code;
    return WalkFirmwareRouteIn(ScanBuffer{image.data(), static_cast<uint32_t>(image.size())}, tail, purpose, s);
}

// For bytes already in memory: locates the tail in b, then shares the walk below.
int32_t WalkFirmwareRouteIn(const ScanBuffer& b, WalkFor purpose, AppendPlan* s) {
    FileTail tail;
    if (const int32_t code = LocateTail(b, &tail); code != PELLUCID_APPEND_FAST) return code;
    return WalkFirmwareRouteIn(b, tail, purpose, s);
}

// Follows the references instead of assuming numbers: with /Root 1 0 R in the trailer and /Pages 2
// 0 R in the catalog, it looks up object 1, then object 2, then reads the Kids there. Each step
// has its own error code, so the order of the steps decides which one a file with several faults
// gets.
int32_t WalkFirmwareRouteIn(const ScanBuffer& b, const FileTail& tail, WalkFor purpose, AppendPlan* s) {
    const bool update = purpose == WalkFor::kAppend;
    if (update && TrailerNamesEncrypt(b, tail)) return PELLUCID_E_ENCRYPTED;

    s->previous_xref_offset = tail.startxref;
    const auto xref = static_cast<uint32_t>(tail.startxref);
    uint32_t size = 0, info = 0, root = 0, pages = 0;
    int32_t catalog_offset = 0, pages_offset = 0, info_offset = 0;
    if (update) {
        if (!ReadNumberAfterKey(b, tail.trailer, b.length, "/Size", &size)) return PELLUCID_E_NO_SIZE;
        s->size = static_cast<int32_t>(size);
        // Object 0 is never a real object: a 0 counts as missing.
        if (!ReadNumberAfterKey(b, tail.trailer, b.length, "/Info", &info) || info == 0)
            return PELLUCID_E_NO_INFO_KEY;
        s->info_number = static_cast<int32_t>(info);
    }
    // The page order query takes a 0 as it reads it.
    if (!ReadNumberAfterKey(b, tail.trailer, b.length, "/Root", &root) || (update && root == 0))
        return PELLUCID_E_NO_ROOT;
    s->root_number = static_cast<int32_t>(root);
    // The catalog is searched for through the chain of cross-reference sections, as an update need
    // not list it again. The Pages node and Info are looked up below in the newest section alone,
    // and a file that does not list them there is refused.
    if (!FindObjectOffsetInChain(b, xref, tail.trailer, b.length, root, &catalog_offset))
        return PELLUCID_E_CATALOG_NOT_FOUND;
    // The search for /Pages starts at the catalog's offset, so the catalog must be located first.
    if (!ReadNumberAfterKey(b, static_cast<uint32_t>(catalog_offset), b.length, "/Pages", &pages) ||
        (update && pages == 0))
        return PELLUCID_E_NO_PAGES_KEY;
    s->pages_number = static_cast<int32_t>(pages);
    if (!FindObjectOffset(b, xref, tail.trailer, pages, &pages_offset)) return PELLUCID_E_PAGES_NOT_IN_XREF;
    if (update && !FindObjectOffset(b, xref, tail.trailer, info, &info_offset)) return PELLUCID_E_INFO_NOT_IN_XREF;
    if (!ParseKidsArray(b, static_cast<uint32_t>(pages_offset), b.length, &s->kids)) return PELLUCID_E_KIDS;
    if (update && !ReadInfoTexts(b, static_cast<uint32_t>(info_offset), b.length, s)) return PELLUCID_E_INFO_TEXTS;
    return PELLUCID_APPEND_FIRMWARE;
}

}  // namespace pellucid
