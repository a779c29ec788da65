// SPDX-License-Identifier: Apache-2.0
// The append close: the incremental update section that makes the appended
// pages part of the document. A new Pages object (old Kids with the new
// pages at the end or at an insertion position), a new Info object, a
// cross-reference section for these and the page objects, and a trailer
// with /Prev. The catalog keeps pointing at the same Pages number.
#include <cstdint>
#include <utility>
#include <vector>

#include "append/append_document.h"
#include "append/general_update.h"
#include "context/document_context.h"
#include "context/error_message.h"
#include "platform/pending_file.h"
#include "writer/info_object.h"
#include "writer/object_numbers.h"
#include "writer/pages_object.h"
#include "writer/trailer.h"
#include "writer/xref_section.h"

namespace pellucid {
namespace {

struct UpdateNumbers {
    int32_t pages, info, root;
};

UpdateNumbers NumbersFor(AppendRoute route, const AppendPlan& s) {
    if (route == AppendRoute::kFast) return {kPagesObject, kInfoObject, kCatalogObject};
    return {s.pages_number, s.info_number, s.root_number};
}

// The old Kids with the new Page objects at position: those of the pages
// that were written, each under the number of its place (slots that hold
// a page's extra objects are numbered but are not pages).
std::vector<uint32_t> MergedKids(const AppendPlan& s, const PageList& pages, int32_t position) {
    std::vector<uint32_t> kids = s.kids;
    std::vector<uint32_t> added;
    int64_t k = 1;
    for (const PageRecord* r = pages.Head(); r != nullptr; r = r->next, ++k)
        if (r->written && !r->auxiliary) added.push_back(static_cast<uint32_t>(PageObjectAfter(s.size, k)));
    const auto at = position == -1 ? kids.end() : kids.begin() + position;
    kids.insert(at, added.begin(), added.end());
    return kids;
}

InfoDate ModificationDate(const platform::LocalTime& now) {
    return {now.year, now.month, now.day, now.hour, now.minute, now.second, now.utc_offset_minutes};
}

int32_t WriteUpdate(DocumentContext& doc, AppendRoute route, int32_t position, const platform::LocalTime& now) {
    if (doc.pages.WrittenCount() == 0) {
        if (doc.pages_given == 0)
            NoteCause(PELLUCID_E_NOTHING_APPENDED, "%s: no page was appended; the file is left as it was",
                      CallSubject());
        else
            NoteCause(PELLUCID_E_NOTHING_APPENDED,
                      "%s: none of the %u page(s) given was appended; the file is left as it was", CallSubject(),
                      doc.pages_given);
        return PELLUCID_E_NOTHING_APPENDED;
    }
    // The classic way to abandon an append: refused below as out of range.
    if (position == -2)
        NoteCause(PELLUCID_E_WRITE_PAGES, "%s: the append was abandoned (position -2); the file is as it was",
                  CallSubject());
    if (doc.append.general) {
        const int32_t written = WriteGeneralUpdate(doc, *doc.append.general, position, now);
        if (written != PELLUCID_APPEND_FAST) NoteWriteCause(written, "the update; the file is cut back to what it was");
        return written;
    }
    const UpdateNumbers n = NumbersFor(route, doc.append);
    const auto k = static_cast<int64_t>(doc.append.kids.size());
    // Checked before the Pages object is begun, so a bad position leaves no
    // half-written object behind.
    if (position != -1 && (position < 0 || position > k)) {
        NoteCause(PELLUCID_E_WRITE_PAGES,
                  "position %d is not one of -1 or 0 to the file's page count, %lld; nothing was written", position,
                  static_cast<long long>(k));
        return PELLUCID_E_WRITE_PAGES;
    }
    if (n.pages == 0) {
        NoteCause(PELLUCID_E_WRITE_PAGES,
                  "%s: the file was opened by the fast route, so its firmware route's Pages number is not known: close "
                  "it with PellucidAppendClose",
                  CallSubject());
        return PELLUCID_E_WRITE_PAGES;
    }
    // Each object goes to the file before the next is begun, so that a
    // failed write is answered with the code of its object.
    PdfOutput& out = doc.out;
    std::vector<uint32_t> kids = MergedKids(doc.append, doc.pages, position);
    if (!Flushed(out, WritePagesObject(out, static_cast<uint32_t>(n.pages), kids, KidsFailure::kStop,
                                       &doc.pages_offset))) {
        NoteWriteCause(PELLUCID_E_WRITE_PAGES, "the Pages object; the file is cut back to what it was");
        return PELLUCID_E_WRITE_PAGES;
    }
    doc.append.kids = std::move(kids);
    const AppendPlan& s = doc.append;
    if (!Flushed(out, WriteUpdateInfoObject(out, static_cast<uint32_t>(n.info),
                                            InfoTexts{s.creation_date, s.creator, s.producer}, ModificationDate(now),
                                            &doc.info_offset))) {
        NoteWriteCause(PELLUCID_E_WRITE_INFO, "the Info object; the file is cut back to what it was");
        return PELLUCID_E_WRITE_INFO;
    }
    const UpdateXref section{static_cast<uint32_t>(n.pages), doc.pages_offset,   static_cast<uint32_t>(n.info),
                             doc.info_offset,                ImageObjectAfter(s.size, 1), &doc.pages};
    if (!Flushed(out, WriteUpdateXrefSection(out, section, &doc.xref_offset))) {
        NoteWriteCause(PELLUCID_E_WRITE_XREF, "the cross-reference section; the file is cut back to what it was");
        return PELLUCID_E_WRITE_XREF;
    }
    // The classic routes read the offset as the old walks do, in 32 bits.
    const UpdateTrailer trailer{SizeAfterPages(s.size, doc.pages.Count()), n.root, n.info,
                                static_cast<int32_t>(s.previous_xref_offset), doc.xref_offset};
    if (!Flushed(out, WriteUpdateTrailer(out, trailer))) {
        NoteWriteCause(PELLUCID_E_WRITE_TRAILER, "the trailer; the file is cut back to what it was");
        return PELLUCID_E_WRITE_TRAILER;
    }
    return PELLUCID_APPEND_FAST;
}

// A failed append leaves the file as the open found it: unless kept, the
// file is cut back to its length at the open, before it is let go, so that
// nothing of the failed update stays and no one else's later bytes can be
// lost to a clean-up from outside.
// With flush, the cut is put on disk too, so that a crash after the file
// is let go cannot bring the abandoned bytes back either.
class CutBackUnlessKept {
public:
    explicit CutBackUnlessKept(DocumentContext& doc, bool flush = false) : doc_(doc), flush_(flush) {}
    CutBackUnlessKept(const CutBackUnlessKept&) = delete;
    CutBackUnlessKept& operator=(const CutBackUnlessKept&) = delete;
    ~CutBackUnlessKept() {
        if (kept_) return;
        if (platform::Truncate(doc_.output.get(), doc_.append.open_length) && flush_)
            platform::FlushToDisk(doc_.output.get());
    }
    void Keep() { kept_ = true; }

private:
    DocumentContext& doc_;
    bool flush_;
    bool kept_ = false;
};

// Whether an append is open to be closed. Pages an idle document holds
// (from failed page writes) are let go; a document opened for native
// writing is not the append's to close.
bool OpenForAppend(DocumentContext& doc) {
    if (doc.IsIdle()) {
        doc.pages.Discard();
        NoteCause(PELLUCID_E_NOT_OPEN, "no document is open for append");
        return false;
    }
    if (doc.opened_for != OpenedFor::kAppend) {
        NoteCause(PELLUCID_E_NOT_OPEN, "%s: the open document is a new one, not an append; it is left open",
                  CallSubject());
        return false;
    }
    return true;
}

}  // namespace

int32_t AppendClose(DocumentContext& doc, AppendRoute route, int32_t position) {
    const platform::LocalTime now = platform::LocalTimeNow();
    if (!OpenForAppend(doc)) return PELLUCID_E_NOT_OPEN;
    // The document ends however the update ends; an exception on the way
    // (memory for the merged Kids) is answered PELLUCID_E_WRITE_PAGES by
    // the exported function. Unless it succeeded, the file is cut back
    // first (destroyed in the reverse order).
    IdleOnExit idle(doc);
    CutBackUnlessKept cut_back(doc);
    int32_t result = WriteUpdate(doc, route, position, now);
    if (result == PELLUCID_APPEND_FAST) {
        cut_back.Keep();
        // A close that fails may have lost the trailer, the update's last
        // bytes.
        if (!idle.Now()) {
            NoteWriteCause(PELLUCID_E_WRITE_TRAILER, "closing the file: the update may not all be in it");
            result = PELLUCID_E_WRITE_TRAILER;
        }
    }
    return result;
}

int32_t AppendCommit(DocumentContext& doc, int32_t position, const volatile int32_t* cancel, const DocumentDate* date) {
    // A caller's date makes the update's bytes the same every time.
    const platform::LocalTime now =
        date != nullptr ? platform::LocalTime{date->year, date->month, date->day, date->hour, date->minute,
                                              date->second, date->utc_offset_seconds / 60}
                        : platform::LocalTimeNow();
    if (!OpenForAppend(doc)) return PELLUCID_E_NOT_OPEN;
    // Read as an atomic: another thread or a signal handler sets it.
    const auto cancelled = [cancel] { return cancel != nullptr && __atomic_load_n(cancel, __ATOMIC_ACQUIRE) != 0; };
    // The file is held, and so locked against every other opener, until
    // the update is on disk or cut back: nobody else's bytes can follow
    // ours before that, so cutting back never takes anything but ours.
    IdleOnExit idle(doc);
    CutBackUnlessKept cut_back(doc, true);
    // The file ends where this append's last byte went, unless another
    // program cut or wrote it meanwhile (the lock binds only those that
    // ask for it): then nothing more is written, and nothing is cut, since
    // what the file holds now is not only ours.
    uint32_t size = 0, offset = 0;
    if (platform::FileSize(doc.output.get(), &size) && doc.out.Offset(&offset) && size != offset) {
        cut_back.Keep();
        NoteCause(PELLUCID_E_READ, "the file is %u bytes long where this append's last byte ended at %u: another program cut or "
                    "wrote it while the append held it; nothing more was written, and it is left as it is",
                    size, offset);
        return PELLUCID_E_READ;
    }
    if (position == -2) return PELLUCID_E_CANCELLED;
    if (cancelled()) {
        NoteCause(PELLUCID_E_CANCELLED, "%s: the append was cancelled before its update was written; the file is as it "
                  "was", CallSubject());
        return PELLUCID_E_CANCELLED;
    }
    int32_t result = WriteUpdate(doc, doc.append.fast_route ? AppendRoute::kFast : AppendRoute::kFirmware, position, now);
    if (result != PELLUCID_APPEND_FAST) return result;
    if (!platform::FlushToDisk(doc.output.get())) {
        NoteCause(PELLUCID_E_FLUSH, "%s: the update could not be put on disk (%s); it is cut back", CallSubject(),
                  platform::NotedSystemError().c_str());
        return PELLUCID_E_FLUSH;
    }
    // Checked last: a cancel that comes during the flush (a slow disk, an
    // interrupt) still finds the file held, and the update undone.
    if (cancelled()) {
        NoteCause(PELLUCID_E_CANCELLED, "%s: the append was cancelled while its update was put on disk; it is cut "
                  "back, and the file is as it was", CallSubject());
        return PELLUCID_E_CANCELLED;
    }
    cut_back.Keep();
    // The update is on disk already: what a failing close could still lose
    // (bytes the system had not written) there is none of.
    idle.Now();
    return result;
}

}  // namespace pellucid
