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

UpdateNumbers NumbersFor(AppendRoute route, const AppendState& s) {
    if (route == AppendRoute::kFast) return {kPagesObject, kInfoObject, kCatalogObject};
    return {s.pages_number, s.info_number, s.root_number};
}

// The old Kids with the new Page objects at position.
std::vector<uint32_t> MergedKids(const AppendState& s, uint32_t appended, int32_t position) {
    std::vector<uint32_t> kids = s.kids;
    std::vector<uint32_t> added;
    for (uint32_t k = 1; k <= appended; ++k) added.push_back(static_cast<uint32_t>(PageObjectAfter(s.size, k)));
    const auto at = position == -1 ? kids.end() : kids.begin() + position;
    kids.insert(at, added.begin(), added.end());
    return kids;
}

InfoDate ModificationDate(const platform::LocalTime& now) {
    return {now.year, now.month, now.day, now.hour, now.minute, now.second, now.standard_offset_minutes};
}

int32_t WriteUpdate(DocumentContext& doc, AppendRoute route, int32_t position, const platform::LocalTime& now) {
    if (doc.pages.Empty()) return PELLUCID_E_NOTHING_APPENDED;
    if (doc.append.general) return WriteGeneralUpdate(doc, *doc.append.general, position, now);
    const UpdateNumbers n = NumbersFor(route, doc.append);
    const auto k = static_cast<int64_t>(doc.append.kids.size());
    // Checked before the Pages object is begun, so a bad position leaves no
    // half-written object behind.
    if (position != -1 && (position < 0 || position > k)) return PELLUCID_E_WRITE_PAGES;
    if (n.pages == 0) return PELLUCID_E_WRITE_PAGES;
    const platform::FileHandle out = doc.output.get();
    std::vector<uint32_t> kids = MergedKids(doc.append, doc.pages.Count(), position);
    if (!WritePagesObject(out, static_cast<uint32_t>(n.pages), kids, KidsFailure::kStop, &doc.pages_offset))
        return PELLUCID_E_WRITE_PAGES;
    doc.append.kids = std::move(kids);
    const AppendState& s = doc.append;
    if (!WriteUpdateInfoObject(out, static_cast<uint32_t>(n.info), InfoTexts{s.creation_date, s.creator, s.producer},
                               ModificationDate(now), &doc.info_offset))
        return PELLUCID_E_WRITE_INFO;
    const UpdateXref section{static_cast<uint32_t>(n.pages), doc.pages_offset,   static_cast<uint32_t>(n.info),
                             doc.info_offset,                ImageObjectAfter(s.size, 1), &doc.pages};
    if (!WriteUpdateXrefSection(out, section, &doc.xref_offset)) return PELLUCID_E_WRITE_XREF;
    const UpdateTrailer trailer{SizeAfterPages(s.size, doc.pages.Count()), n.root, n.info, s.previous_xref_offset,
                                doc.xref_offset};
    if (!WriteUpdateTrailer(out, trailer)) return PELLUCID_E_WRITE_TRAILER;
    return PELLUCID_APPEND_FAST;
}

}  // namespace

int32_t AppendClose(AppendRoute route, int32_t position) {
    const platform::LocalTime now = platform::LocalTimeNow();
    DocumentContext& doc = Document();
    if (doc.IsIdle()) {
        doc.pages.Discard();
        return PELLUCID_E_NOT_OPEN;
    }
    // A document opened for native writing is not ours to close.
    if (doc.opened_for != OpenedFor::kAppend) return PELLUCID_E_NOT_OPEN;
    // The document ends however the update ends; an exception on the way
    // (memory for the merged Kids) is answered PELLUCID_E_WRITE_PAGES by
    // the exported function.
    const IdleOnExit idle(doc);
    return WriteUpdate(doc, route, position, now);
}

}  // namespace pellucid
