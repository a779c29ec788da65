// SPDX-License-Identifier: Apache-2.0
// The append close: the incremental update section that makes the appended
// pages part of the document. A new Pages object (old Kids with the new
// pages at the end or at an insertion position), a new Info object, a
// cross-reference section for these and the page objects, and a trailer
// with /Prev. The catalog keeps pointing at the same Pages number.
#include <cstdint>
#include <vector>

#include "append/append_document.h"
#include "append/general_update.h"
#include "context/document_context.h"
#include "writer/document_frame.h"
#include "writer/pdf_output.h"

namespace pellucid {
namespace {

struct UpdateNumbers {
    int32_t pages, info, root;
};

UpdateNumbers NumbersFor(AppendRoute route, const AppendState& s) {
    if (route == AppendRoute::kFast) return {2, 3, 1};
    return {s.pages_number, s.info_number, s.root_number};
}

// The old Kids with the new Page objects S + 3, S + 6, ... at position.
std::vector<uint32_t> MergedKids(const AppendState& s, uint32_t appended, int32_t position) {
    std::vector<uint32_t> kids = s.kids;
    std::vector<uint32_t> added;
    for (uint32_t i = 0; i < appended; ++i)
        added.push_back(static_cast<uint32_t>(static_cast<int64_t>(s.size) + 3 + 3 * static_cast<int64_t>(i)));
    const auto at = position == -1 ? kids.end() : kids.begin() + position;
    kids.insert(at, added.begin(), added.end());
    return kids;
}

bool WritePages(DocumentContext& doc, const UpdateNumbers& n, const std::vector<uint32_t>& kids) {
    if (!OutputSize(doc.output, &doc.pages_offset)) return false;
    if (!WriteFormatted(doc.output, "%d 0 obj\r\n\t<<\r\n\t/Type /Pages\r\n\t/Kids[\r\n", n.pages)) return false;
    for (uint32_t kid : kids)
        if (!WriteFormatted(doc.output, "\t\t%u 0 R\r\n", kid)) return false;
    return WriteFormatted(doc.output, "\t]\r\n\t/Count %zu\r\n\t>>\r\nendobj\r\n", kids.size());
}

bool WriteInfo(DocumentContext& doc, const UpdateNumbers& n, const platform::LocalTime& now) {
    const AppendState& s = doc.append;
    if (!OutputSize(doc.output, &doc.info_offset)) return false;
    char zone[16];
    if (!FormatTimeZoneSuffix(now.standard_offset_minutes, zone, sizeof zone)) return false;
    // The old texts go back between the parentheses byte for byte; they are
    // written as they were read, not through the formatter, which would
    // stop at a NUL byte.
    return WriteFormatted(doc.output, "%d 0 obj\r\n<<\r\n", n.info) && WriteText(doc.output, "    /CreationDate (") &&
           WriteText(doc.output, s.creation_date) && WriteText(doc.output, ")\r\n    /Creator (") &&
           WriteText(doc.output, s.creator) && WriteText(doc.output, ")\r\n    /Producer (") &&
           WriteText(doc.output, s.producer) &&
           WriteFormatted(doc.output, ")\r\n    /ModDate (D:%04d%02d%02d%02d%02d%02d%s)\r\n", now.year, now.month,
                          now.day, now.hour, now.minute, now.second, zone) &&
           WriteText(doc.output, ">>\r\nendobj\r\n");
}

bool WriteXref(DocumentContext& doc, const UpdateNumbers& n) {
    if (!OutputSize(doc.output, &doc.xref_offset)) return false;
    const uint32_t count = doc.pages.Count();
    if (!WriteText(doc.output, "xref\r\n") ||
        !WriteFormatted(doc.output, "%d 1\r\n%010u 00000 n\r\n%d 1\r\n%010u 00000 n\r\n", n.pages, doc.pages_offset,
                        n.info, doc.info_offset) ||
        !WriteFormatted(doc.output, "%d %u\r\n", doc.append.size + 1, 3 * count))
        return false;
    for (const PageRecord* r = doc.pages.Head(); r != nullptr; r = r->next)
        if (!WriteFormatted(doc.output, "%010u 00000 n\r\n%010u 00000 n\r\n%010u 00000 n\r\n", r->image_offset,
                            r->content_offset, r->page_offset))
            return false;
    return true;
}

bool WriteTrailer(DocumentContext& doc, const UpdateNumbers& n) {
    const int64_t size = static_cast<int64_t>(doc.append.size) + 3 * static_cast<int64_t>(doc.pages.Count());
    return WriteFormatted(doc.output,
                          "trailer\r\n<<\r\n    /Size %lld\r\n    /Root %d 0 R\r\n    /Info %d 0 R\r\n    /Prev %d\r\n"
                          ">>\r\nstartxref\r\n%u\r\n%%%%EOF\r\n",
                          static_cast<long long>(size), n.root, n.info, doc.append.previous_xref_offset,
                          doc.xref_offset);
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
    std::vector<uint32_t> kids = MergedKids(doc.append, doc.pages.Count(), position);
    if (!WritePages(doc, n, kids)) return PELLUCID_E_WRITE_PAGES;
    doc.append.kids = std::move(kids);
    if (!WriteInfo(doc, n, now)) return PELLUCID_E_WRITE_INFO;
    if (!WriteXref(doc, n)) return PELLUCID_E_WRITE_XREF;
    if (!WriteTrailer(doc, n)) return PELLUCID_E_WRITE_TRAILER;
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
    int32_t result = PELLUCID_E_WRITE_PAGES;
    try {
        result = WriteUpdate(doc, route, position, now);
    } catch (...) {
        result = PELLUCID_E_WRITE_PAGES;
    }
    ReturnToIdle(doc);
    return result;
}

}  // namespace pellucid
