// SPDX-License-Identifier: Apache-2.0
// The append open: reads the existing file's structure (pdfread), learns
// what the update needs into the AppendState (append/route_walk.h) and
// leaves the file open at its end. Running out of memory throws; the
// exported function answers PELLUCID_E_NO_MEMORY for it, and the file's
// owner closes it. The fast route serves files of this library's own
// layout (Catalog 1, Pages 2, Info 3, a flat tree, plain Info texts); a
// general layout the firmware route's update describes exactly goes that
// route; every other well-formed PDF gets the general update
// (append/general_update.h).
#include <utility>
#include <vector>

#include "append/append_document.h"
#include "append/general_update.h"
#include "append/route_walk.h"
#include "append/scan_primitives.h"
#include "append/structure_view.h"
#include "context/document_context.h"
#include "platform/file_window.h"

namespace pellucid {
namespace {

void Reset(DocumentContext& doc) {
    doc.append = AppendState{};
    doc.pages.Discard();
    doc.pages_offset = doc.info_offset = doc.xref_offset = 0;
}

// Appends CR LF when the file does not end with it, so that the update
// starts on a line of its own. A failed write is ignored.
void EnsureTrailingCrLf(platform::FileHandle h, const std::vector<unsigned char>& image) {
    const size_t n = image.size();
    if (n >= 2 && image[n - 2] == '\r' && image[n - 1] == '\n') return;
    uint32_t written = 0;
    platform::Write(h, "\r\n", 2, &written);
}

// Ends the file's last line, so that the update starts on a line of its
// own (the file position is at the end, where the read left it).
bool EndLine(platform::FileHandle h) {
    uint32_t written = 0;
    return platform::Write(h, "\r\n", 2, &written) && written == 2;
}

// Every file that neither route's own update serves soundly: the general
// update, from the structure reader's view.
int32_t GeneralRoute(DocumentContext& doc, platform::FileHandle h, StructureView& view) {
    Reset(doc);
    auto plan = std::make_shared<GeneralUpdate>();
    const uint64_t pages = view.tree.pages.size();
    if (const pdfread::ReadError e = PlanGeneralUpdate(view.document, std::move(view.tree), plan.get());
        e != pdfread::ReadError::kNone)
        return CodeForReadError(e);
    if (pages > INT32_MAX) return PELLUCID_E_KIDS;
    AppendState& s = doc.append;
    // The pages are numbered after the new node, which holds them.
    s.size = static_cast<int32_t>(plan->node_number);
    s.pages_number = static_cast<int32_t>(plan->node_number);
    s.previous_xref_offset = static_cast<int32_t>(plan->startxref & 0x7FFFFFFF);
    for (const pdfread::PageTreePage& p : plan->tree.pages) s.kids.push_back(p.ref.number);
    s.general = std::move(plan);
    uint32_t size = 0;
    if (!view.ends_with_line_end && (!platform::FileSize(h, &size) || !platform::Seek(h, size) || !EndLine(h)))
        return PELLUCID_E_READ;
    return PELLUCID_APPEND_FIRMWARE;
}

int32_t Route(DocumentContext& doc, platform::FileHandle h) {
    // The structure reader decides whether the old walks read the file
    // rightly.
    const std::unique_ptr<StructureView> view = ReadStructure(h);
    const bool readable = view->error == pdfread::ReadError::kNone;
    uint64_t size64 = 0;
    // The page writers and the update hold 32-bit offsets.
    if (!platform::FileSize64(h, &size64) || size64 > UINT32_MAX)
        return readable ? PELLUCID_E_TOO_LARGE : CodeForReadError(view->error);
    std::vector<unsigned char> image;
    AllocateFileImage(h, &image);
    switch (WalkFastRoute(h, image, WalkFor::kAppend, &doc.append)) {
        case FastWalk::kFound:
            if (!IsLibraryLayout(*view, doc.append, true))
                return readable ? GeneralRoute(doc, h, *view) : CodeForReadError(view->error);
            if (!view->ends_with_line_end && !EndLine(h)) return PELLUCID_E_READ;
            return PELLUCID_APPEND_FAST;
        // Unencrypted pages would corrupt an encrypted file.
        case FastWalk::kEncrypted: return PELLUCID_E_ENCRYPTED;
        case FastWalk::kNotThisLayout: break;
    }
    Reset(doc);
    const int32_t result = WalkFirmwareRoute(h, image, WalkFor::kAppend, &doc.append);
    if (result == PELLUCID_APPEND_FIRMWARE && IsPlainFirmwareLayout(*view, doc.append)) {
        EnsureTrailingCrLf(h, image);
        return result;
    }
    // A well-formed file that the firmware route would misread or damage.
    if (readable) return GeneralRoute(doc, h, *view);
    return result == PELLUCID_APPEND_FIRMWARE ? CodeForReadError(view->error) : result;
}

int32_t OpenProcedure(DocumentContext& doc, platform::OwnedFile file, int32_t* page_count) {
    Reset(doc);
    const int32_t result = Route(doc, file.get());
    // The file is closed on every other result.
    if (result != PELLUCID_APPEND_FAST && result != PELLUCID_APPEND_FIRMWARE) return result;
    doc.output = std::move(file);
    doc.opened_for = OpenedFor::kAppend;
    doc.mode = PELLUCID_MODE_PLAIN;
    *page_count = static_cast<int32_t>(doc.append.kids.size());
    return result;
}

}  // namespace

int32_t AppendOpen(const char* path, const PellucidWChar* wide_path, int32_t* page_count) {
    if (path == nullptr && wide_path == nullptr) return PELLUCID_E_NULL_PATH;
    if (page_count == nullptr) return PELLUCID_E_NULL_OUT;
    DocumentContext& doc = Document();
    if (!doc.IsIdle()) return PELLUCID_E_BUSY;
    platform::OwnedFile file(path != nullptr ? platform::OpenForReadWrite(path)
                                             : platform::OpenForReadWriteWide(wide_path));
    if (!file.IsOpen()) return PELLUCID_E_OPEN_FILE;
    return OpenProcedure(doc, std::move(file), page_count);
}

}  // namespace pellucid
