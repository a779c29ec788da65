// SPDX-License-Identifier: Apache-2.0
// The append open: reads the existing file whole, learns what the update
// needs into the AppendState and leaves the file open at its end. The fast
// route serves files of this library (Catalog 1, Pages 2, Info 3); every
// file it refuses is tried by the firmware route, which reads the numbers
// from the file.
#include <new>
#include <string_view>
#include <vector>

#include "append/append_document.h"
#include "append/general_update.h"
#include "append/scan_primitives.h"
#include "append/structure_view.h"
#include "context/document_context.h"
#include "platform/file_window.h"

namespace pellucid {
namespace {

constexpr int32_t kBackward = static_cast<int32_t>(ScanDirection::kBackward);
constexpr int32_t kForward = static_cast<int32_t>(ScanDirection::kForward);

void Reset(DocumentContext& doc) {
    AppendState& s = doc.append;
    s.kids.clear();
    s.creation_date.clear();
    s.creator.clear();
    s.producer.clear();
    s.general.reset();
    s.size = s.previous_xref_offset = s.root_number = s.info_number = s.pages_number = 0;
    doc.pages.Discard();
    doc.pages_offset = doc.info_offset = doc.xref_offset = 0;
}

enum class FastResult { kOpened, kNotThisLayout, kEncrypted };

FastResult TryFastRoute(DocumentContext& doc, platform::FileHandle h, std::vector<unsigned char>& image) {
    const auto length = static_cast<uint32_t>(image.size());
    if (!platform::Seek(h, 0) || (length > 0 && !platform::ReadExact(h, image.data(), length)))
        return FastResult::kNotThisLayout;
    const ScanBuffer b{image.data(), length};
    if (length < 9 || std::string_view(reinterpret_cast<const char*>(b.data), 7) != "%PDF-1.")
        return FastResult::kNotThisLayout;
    AppendState& s = doc.append;
    FileTail tail;
    int32_t pages = 0, info = 0;
    if (!FindTokenBackward(b, length - 1, "%%EOF", &tail.eof) ||
        !ReadNumberToLineEnd(b, tail.eof, length, "startxref\r\n", kBackward, &s.previous_xref_offset) ||
        !FindTokenBackward(b, tail.eof, "trailer", &tail.trailer))
        return FastResult::kNotThisLayout;
    if (TrailerNamesEncrypt(b, tail)) return FastResult::kEncrypted;
    const auto xref = static_cast<uint32_t>(s.previous_xref_offset);
    if (!ReadNumberToLineEnd(b, tail.trailer, length, "/Size", kForward, &s.size) ||
        !FindObjectOffset(b, xref, tail.trailer, 2, &pages) || !FindObjectOffset(b, xref, tail.trailer, 3, &info) ||
        !ParseKidsArray(b, static_cast<uint32_t>(pages), length, &s.kids) ||
        !ReadInfoTexts(b, static_cast<uint32_t>(info), length, &s))
        return FastResult::kNotThisLayout;
    return FastResult::kOpened;
}

// Appends CR LF when the file does not end with it, so that the update
// starts on a line of its own. A failed write is ignored.
void EnsureTrailingCrLf(platform::FileHandle h, const ScanBuffer& b) {
    if (b.length >= 2 && b.data[b.length - 2] == '\r' && b.data[b.length - 1] == '\n') return;
    uint32_t written = 0;
    platform::Write(h, "\r\n", 2, &written);
}

int32_t FirmwareRoute(DocumentContext& doc, platform::FileHandle h, std::vector<unsigned char>& image) {
    FileTail tail;
    if (const int32_t code = LoadAndLocateTail(h, &image, &tail); code != PELLUCID_APPEND_FAST) return code;
    const ScanBuffer b{image.data(), static_cast<uint32_t>(image.size())};
    if (TrailerNamesEncrypt(b, tail)) return PELLUCID_E_ENCRYPTED;

    AppendState& s = doc.append;
    s.previous_xref_offset = tail.startxref;
    const auto xref = static_cast<uint32_t>(tail.startxref);
    uint32_t size = 0, info = 0, root = 0, pages = 0;
    int32_t catalog_offset = 0, pages_offset = 0, info_offset = 0;
    if (!ReadNumberAfterKey(b, tail.trailer, b.length, "/Size", &size)) return PELLUCID_E_NO_SIZE;
    s.size = static_cast<int32_t>(size);
    // Object 0 is never a real object: a 0 counts as missing.
    if (!ReadNumberAfterKey(b, tail.trailer, b.length, "/Info", &info) || info == 0) return PELLUCID_E_NO_INFO_KEY;
    s.info_number = static_cast<int32_t>(info);
    if (!ReadNumberAfterKey(b, tail.trailer, b.length, "/Root", &root) || root == 0) return PELLUCID_E_NO_ROOT;
    s.root_number = static_cast<int32_t>(root);
    if (!FindObjectOffsetInChain(b, xref, tail.trailer, b.length, root, &catalog_offset))
        return PELLUCID_E_CATALOG_NOT_FOUND;
    if (!ReadNumberAfterKey(b, static_cast<uint32_t>(catalog_offset), b.length, "/Pages", &pages) || pages == 0)
        return PELLUCID_E_NO_PAGES_KEY;
    s.pages_number = static_cast<int32_t>(pages);
    if (!FindObjectOffset(b, xref, tail.trailer, pages, &pages_offset)) return PELLUCID_E_PAGES_NOT_IN_XREF;
    if (!FindObjectOffset(b, xref, tail.trailer, info, &info_offset)) return PELLUCID_E_INFO_NOT_IN_XREF;
    if (!ParseKidsArray(b, static_cast<uint32_t>(pages_offset), b.length, &s.kids)) return PELLUCID_E_KIDS;
    if (!ReadInfoTexts(b, static_cast<uint32_t>(info_offset), b.length, &s)) return PELLUCID_E_INFO_TEXTS;
    return PELLUCID_APPEND_FIRMWARE;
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
    // The update starts on a line of its own.
    uint32_t size = 0;
    if (!view.ends_with_line_end && (!platform::FileSize(h, &size) || !platform::Seek(h, size) || !EndLine(h)))
        return PELLUCID_E_READ;
    return PELLUCID_APPEND_FIRMWARE;
}

// Takes h; on every result but 1 and 34 it is closed, once.
int32_t OpenProcedure(DocumentContext& doc, platform::FileHandle h, int32_t* page_count) {
    Reset(doc);
    // The structure reader decides whether the scans below read the file
    // rightly; files of 4 GiB or more it serves alone.
    const std::unique_ptr<StructureView> view = ReadStructure(h);
    uint64_t size64 = 0;
    const bool scannable = platform::FileSize64(h, &size64) && size64 <= UINT32_MAX;
    std::vector<unsigned char> image;
    int32_t result = PELLUCID_APPEND_FAST;
    if (!scannable) {
        // The page writers and the update hold 32-bit offsets.
        result = view->error == pdfread::ReadError::kNone ? PELLUCID_E_TOO_LARGE : CodeForReadError(view->error);
    } else if (!AllocateFileImage(h, &image)) {
        platform::Close(h);
        return PELLUCID_E_NO_MEMORY;
    } else {
        try {
            switch (TryFastRoute(doc, h, image)) {
                case FastResult::kOpened:
                    if (!IsLibraryLayout(*view, doc.append, true))
                        result = view->error == pdfread::ReadError::kNone ? GeneralRoute(doc, h, *view)
                                                                          : CodeForReadError(view->error);
                    else if (!view->ends_with_line_end && !EndLine(h))
                        result = PELLUCID_E_READ;
                    break;
                // Unencrypted pages would corrupt an encrypted file.
                case FastResult::kEncrypted: result = PELLUCID_E_ENCRYPTED; break;
                case FastResult::kNotThisLayout:
                    Reset(doc);
                    result = FirmwareRoute(doc, h, image);
                    if (result == PELLUCID_APPEND_FIRMWARE && IsPlainFirmwareLayout(*view, doc.append)) {
                        EnsureTrailingCrLf(h, ScanBuffer{image.data(), static_cast<uint32_t>(image.size())});
                    } else if (view->error == pdfread::ReadError::kNone) {
                        // A well-formed file that the firmware route would
                        // misread or damage.
                        result = GeneralRoute(doc, h, *view);
                    } else if (result == PELLUCID_APPEND_FIRMWARE) {
                        result = CodeForReadError(view->error);
                    }
                    break;
            }
        } catch (const std::bad_alloc&) {
            // The Kids list or a text outgrew memory.
            result = PELLUCID_E_NO_MEMORY;
        }
    }
    if (result != PELLUCID_APPEND_FAST && result != PELLUCID_APPEND_FIRMWARE) {
        platform::Close(h);
        return result;
    }
    doc.output = h;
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
    const platform::FileHandle h =
        path != nullptr ? platform::OpenForReadWrite(path) : platform::OpenForReadWriteWide(wide_path);
    if (!platform::IsOpenFile(h)) return PELLUCID_E_OPEN_FILE;
    return OpenProcedure(doc, h, page_count);
}

}  // namespace pellucid
