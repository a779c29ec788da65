// SPDX-License-Identifier: Apache-2.0
// The append open: reads the existing file's structure (pdfread), learns
// what the update needs into the AppendPlan (append/route_walk.h) and
// leaves the file open at its end. Running out of memory throws; the
// exported function answers PELLUCID_E_NO_MEMORY for it, and the file's
// owner closes it. The fast route serves files of this library's own
// layout (Catalog 1, Pages 2, Info 3, a flat tree, plain Info texts); a
// general layout the firmware route's update describes exactly goes that
// route; every other well-formed PDF gets the general update
// (append/general_update.h).
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "append/append_document.h"
#include "append/general_update.h"
#include "append/route_walk.h"
#include "append/scan_primitives.h"
#include "append/structure_view.h"
#include "context/document_context.h"
#include "context/error_message.h"
#include "context/native_document.h"
#include "pdfread/read_detail.h"
#include "platform/file_window.h"
#include "platform/platform.h"
#include "security/byte_routines.h"
#include "security/object_encryption.h"
#include "security/password_check.h"
#include "security/revision6_password.h"

namespace pellucid {
namespace {

void Reset(DocumentContext& doc) {
    doc.append = AppendPlan{};
    doc.pages_given = 0;
    doc.pages.Discard();
    doc.pages_offset = doc.info_offset = doc.xref_offset = 0;
}

// Whether the file's last two bytes are CR LF: the firmware route's update
// adds them otherwise.
bool EndsWithCrLf(const ScanBuffer& b) {
    return b.length >= 2 && b.At(b.length - 2) == '\r' && b.At(b.length - 1) == '\n';
}

// Writes text at the end of the file, where the update starts.
bool WriteAtEnd(platform::FileHandle h, const std::string& text) {
    uint32_t size = 0, written = 0;
    const auto length = static_cast<uint32_t>(text.size());
    return platform::FileSize(h, &size) && platform::Seek(h, size) &&
           platform::Write(h, text.data(), length, &written) && written == length;
}

// Every file that neither route's own update serves soundly: the general
// update, from the structure reader's view.
// key: the file key of an encrypted file, else null.
int32_t GeneralRoute(DocumentContext& doc, StructureView& view, std::string* start, const ObjectKey* key = nullptr) {
    Reset(doc);
    auto plan = std::make_shared<GeneralUpdate>();
    const uint64_t pages = view.tree.pages.size();
    // A refusal of the plan names its own cause, not one the route tests met.
    pdfread::ClearReadDetail();
    if (const pdfread::ReadError e = PlanGeneralUpdate(view.document, std::move(view.tree), plan.get(), key);
        e != pdfread::ReadError::kNone)
        return CodeForReadError(e);
    if (pages > INT32_MAX) {
        NoteCause(PELLUCID_E_KIDS, "the page tree has %llu pages, more than a count holds",
                  static_cast<unsigned long long>(pages));
        return PELLUCID_E_KIDS;
    }
    AppendPlan& s = doc.append;
    // The pages are numbered after the new node, which holds them.
    s.size = static_cast<int32_t>(plan->node_number);
    s.pages_number = static_cast<int32_t>(plan->node_number);
    s.previous_xref_offset = static_cast<int64_t>(plan->startxref);
    for (const pdfread::PageTreePage& p : plan->tree.pages) s.kids.push_back(p.ref.number);
    s.general = std::move(plan);
    // The update starts on a line of its own, after the last revision's
    // marker, completed where the file lacks it.
    *start = !view.end_completion.empty() ? view.end_completion : view.ends_with_line_end ? "" : "\r\n";
    return PELLUCID_APPEND_FIRMWARE;
}

void NoteTooLarge(uint64_t size) {
    NoteCause(PELLUCID_E_TOO_LARGE, "the file's size cannot be had, or it is 4 GiB or larger (%llu bytes)",
              static_cast<unsigned long long>(size));
}

// A refusal of the walks (or a failed read under them), noted.
int32_t Walked(int32_t code, const StructureView& view, const AppendPlan& facts) {
    NoteWalkRefusal(code, view, facts);
    return code;
}

// Decides the route and fills the AppendPlan; *start is what must be
// written before the update (a line end, or the rest of the last %%EOF).
// With a password (not null) an encrypted file is read and, when the
// password opens it, takes the general update with the new objects
// encrypted.
int32_t Route(DocumentContext& doc, platform::FileHandle h, const char* password, std::string* start) {
    start->clear();
    // The structure reader decides whether the old walks read the file
    // rightly.
    const std::unique_ptr<StructureView> view = ReadStructure(h, password != nullptr);
    if (view->encrypted) {
        const int32_t checked = ReadEncryptedTree(*view, password, &doc.append.key);
        if (checked != PELLUCID_APPEND_FIRMWARE) return checked;
        ObjectKey key = doc.append.key;
        const int32_t routed = GeneralRoute(doc, *view, start, &key);
        doc.append.encrypted = true;
        doc.append.key = key;
        WipeBytes(&key, sizeof key);
        return routed;
    }
    const bool readable = view->error == pdfread::ReadError::kNone;
    uint64_t size64 = 0;
    // The page writers and the update hold 32-bit offsets.
    if (!platform::FileSize64(h, &size64) || size64 > UINT32_MAX) {
        NoteTooLarge(size64);
        return PELLUCID_E_TOO_LARGE;
    }
    // A file the reader reads and the old walks cannot: the general update.
    if (readable && !view->walkable) return GeneralRoute(doc, *view, start);
    // An encrypted file the reader found (its trailer names /Encrypt) is
    // that, whatever the old walks would stumble on first in a layout not
    // theirs (a secure-mode file's LF startxref line, say).
    if (view->error == pdfread::ReadError::kEncrypted) return Walked(PELLUCID_E_ENCRYPTED, *view, doc.append);
    // The old walks read the file through the reader's windows. A read that
    // failed under them (the file shrank, say) leaves their answer unfounded.
    if (view->file_size > UINT32_MAX) {
        NoteTooLarge(view->file_size);
        return PELLUCID_E_TOO_LARGE;
    }
    const ScanBuffer bytes = view->Bytes();
    const FastWalk fast = WalkFastRouteIn(bytes, WalkFor::kAppend, &doc.append);
    if (view->source.Failed()) return Walked(PELLUCID_E_READ, *view, doc.append);
    switch (fast) {
        case FastWalk::kFound:
            if (!IsLibraryLayout(*view, doc.append, true)) {
                if (view->source.Failed()) return Walked(PELLUCID_E_READ, *view, doc.append);
                return readable ? GeneralRoute(doc, *view, start) : CodeForReadError(view->error);
            }
            if (!view->ends_with_line_end) *start = "\r\n";
            return PELLUCID_APPEND_FAST;
        // Unencrypted pages would corrupt an encrypted file.
        case FastWalk::kEncrypted: return Walked(PELLUCID_E_ENCRYPTED, *view, doc.append);
        // A file that cannot be read is not taken for one of another layout.
        case FastWalk::kReadFailed: return Walked(PELLUCID_E_READ, *view, doc.append);
        case FastWalk::kNotThisLayout: break;
    }
    Reset(doc);
    const int32_t result = WalkFirmwareRouteIn(bytes, WalkFor::kAppend, &doc.append);
    if (view->source.Failed()) return Walked(PELLUCID_E_READ, *view, doc.append);
    if (result == PELLUCID_APPEND_FIRMWARE && IsPlainFirmwareLayout(*view, doc.append)) {
        if (!EndsWithCrLf(bytes)) *start = "\r\n";
        return view->source.Failed() ? Walked(PELLUCID_E_READ, *view, doc.append) : result;
    }
    // A well-formed file that the firmware route would misread or damage.
    if (readable) return GeneralRoute(doc, *view, start);
    return result == PELLUCID_APPEND_FIRMWARE ? CodeForReadError(view->error)
                                              : RefusalCode(*view, result, doc.append);
}

int32_t OpenProcedure(DocumentContext& doc, platform::OwnedFile file, const char* password, int32_t* page_count) {
    Reset(doc);
    // What a failed append cuts the file back to. A file whose size cannot
    // be taken is refused below; should that change, the reset value keeps
    // it from ever being cut.
    uint32_t length = 0;
    const bool have_length = platform::FileSize(file.get(), &length);
    std::string start;
    int32_t result = Route(doc, file.get(), password, &start);
    // The file is closed on every other result.
    if (result != PELLUCID_APPEND_FAST && result != PELLUCID_APPEND_FIRMWARE) return result;
    // A file shorter now than when the open began was cut by another
    // program while it was read: what was read of it no longer stands.
    uint32_t size = 0;
    if (have_length && (!platform::FileSize(file.get(), &size) || size < length)) {
        NoteCause(PELLUCID_E_READ,
                  "the file is %u bytes long now, %u when the open began: another program cut it while it was read",
                  size, length);
        return PELLUCID_E_READ;
    }
    // Only now is the file written to: the line end the update needs, or
    // the rest of the last revision's %%EOF (a failure to write it is
    // ignored on the firmware route's plain layout, as before, and refused
    // otherwise), and the position put at the end, where the appended
    // objects go.
    if (!start.empty() && !WriteAtEnd(file.get(), start) && (result == PELLUCID_APPEND_FAST || doc.append.general)) {
        NoteWriteCause(PELLUCID_E_READ, "the line end the update starts with");
        return PELLUCID_E_READ;
    }
    if (!platform::FileSize(file.get(), &size) || !platform::Seek(file.get(), size)) {
        NoteCause(PELLUCID_E_READ, "the file's size or end cannot be had");
        return PELLUCID_E_READ;
    }
    if (have_length) doc.append.open_length = length;
    doc.output = std::move(file);
    // The update goes after the end, wherever the CR LF left it; a size that
    // cannot be had fails the first piece.
    doc.out.Begin(doc.output.get());
    doc.opened_for = OpenedFor::kAppend;
    doc.mode = PELLUCID_MODE_PLAIN;
    doc.append.fast_route = result == PELLUCID_APPEND_FAST;
    *page_count = static_cast<int32_t>(doc.append.kids.size());
    return result;
}

}  // namespace

int32_t AppendOpen(DocumentContext& doc, const char* path, const PellucidWChar* wide_path, int32_t* page_count,
                   const char* password) {
    if (path == nullptr && wide_path == nullptr) {
        NoteCause(PELLUCID_E_NULL_PATH, "the path is null");
        return PELLUCID_E_NULL_PATH;
    }
    if (page_count == nullptr) {
        NoteCause(PELLUCID_E_NULL_OUT, "the pointer for the page count is null");
        return PELLUCID_E_NULL_OUT;
    }
    if (!doc.IsIdle()) {
        NoteCause(PELLUCID_E_BUSY, "a document is already open (%s); close it first",
                  doc.output_name.empty() ? "a new one" : doc.output_name.c_str());
        return PELLUCID_E_BUSY;
    }
    const std::string name = path != nullptr ? path : WideNameForMessage(wide_path);
    platform::OpenError why = platform::OpenError::kNone;
    platform::OwnedFile file(path != nullptr ? platform::OpenForReadWrite(path, &why)
                                             : platform::OpenForReadWriteWide(wide_path, &why));
    if (!file.IsOpen()) {
        NoteOpenFailure(why, name.c_str(), false);
        return PELLUCID_E_OPEN_FILE;
    }
    doc.output_name = name;
    NameCallSubject(name.c_str());
    const int32_t result = OpenProcedure(doc, std::move(file), password, page_count);
    // A refused open keeps no key.
    if (result != PELLUCID_APPEND_FAST && result != PELLUCID_APPEND_FIRMWARE) {
        WipeBytes(&doc.append.key, sizeof doc.append.key);
        doc.append.encrypted = false;
    }
    return result;
}

}  // namespace pellucid
