// SPDX-License-Identifier: Apache-2.0
// The append open: reads the existing file whole, learns what the update
// needs into the AppendState (append/route_walk.h) and leaves the file open
// at its end. Running out of memory throws; the exported function answers
// PELLUCID_E_NO_MEMORY for it, and the file's owner closes it. The fast
// route serves files of this library (Catalog 1, Pages 2, Info 3); every
// file it refuses is tried by the firmware route, which reads the numbers
// from the file.
#include <utility>
#include <vector>

#include "append/append_document.h"
#include "append/route_walk.h"
#include "append/scan_primitives.h"
#include "context/document_context.h"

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

int32_t OpenProcedure(DocumentContext& doc, platform::OwnedFile file, int32_t* page_count) {
    Reset(doc);
    // What a failed append cuts the file back to. A file whose size cannot
    // be taken is refused below (as too short); should that change, the
    // reset value keeps it from ever being cut.
    uint32_t length = 0;
    const bool have_length = platform::FileSize(file.get(), &length);
    std::vector<unsigned char> image;
    if (const int32_t sized = AllocateFileImage(file.get(), &image); sized != PELLUCID_APPEND_FAST) return sized;
    int32_t result = PELLUCID_APPEND_FAST;
    switch (WalkFastRoute(file.get(), image, WalkFor::kAppend, &doc.append)) {
        case FastWalk::kFound: break;
        // Unencrypted pages would corrupt an encrypted file.
        case FastWalk::kEncrypted: result = PELLUCID_E_ENCRYPTED; break;
        // A file that cannot be read is not taken for one of another layout:
        // the firmware route would read it again and open it by the other
        // route.
        case FastWalk::kReadFailed: result = PELLUCID_E_READ; break;
        case FastWalk::kNotThisLayout:
            Reset(doc);
            result = WalkFirmwareRoute(file.get(), image, WalkFor::kAppend, &doc.append);
            if (result == PELLUCID_APPEND_FIRMWARE) EnsureTrailingCrLf(file.get(), image);
            break;
    }
    // The file is closed on every other result.
    if (result != PELLUCID_APPEND_FAST && result != PELLUCID_APPEND_FIRMWARE) return result;
    if (have_length) doc.append.open_length = length;
    doc.output = std::move(file);
    // The update goes after the end, wherever the CR LF left it; a size that
    // cannot be had fails the first piece.
    doc.out.Begin(doc.output.get());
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
