// SPDX-License-Identifier: Apache-2.0
// The general update: what it needs read from the file, and its parts
// (append/update_parts.h) gathered into its one write.
#include "append/general_update.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "append/update_parts.h"
#include "context/document_context.h"
#include "context/error_message.h"
#include "pdfread/stream_data.h"
#include "security/object_encryption.h"
#include "writer/object_numbers.h"
#include "writer/pdf_output.h"

namespace pellucid {

using pdfread::ObjectRef;
using pdfread::PdfObject;

// Fills *plan from the opened document and writes nothing to the file. The tree is moved into the
// plan, and an error can leave the plan partly filled, so it is usable only after kNone.
pdfread::ReadError PlanGeneralUpdate(pdfread::PdfDocument& document, pdfread::PageTree&& tree, GeneralUpdate* plan,
                                     const ObjectKey* key) {
    *plan = GeneralUpdate{};
    plan->tree = std::move(tree);
    plan->trailer = document.Trailer();
    plan->stream_form = document.Xref().stream_form;
    plan->startxref = document.Xref().startxref;
    plan->old_size = document.Xref().size;
    // Three cases pass: a referenced dictionary gets a new version under its own number, an inline
    // one keeps its entries but has_info stays false, so WriteGeneralUpdate gives it a number, and
    // a null counts as no Info. Any other kind is refused as a bad trailer.
    if (const PdfObject* info = plan->trailer.Get("Info"); info != nullptr) {
        PdfObject value;
        if (const pdfread::ReadError e = document.Follow(*info, &value); e != pdfread::ReadError::kNone) return e;
        if (value.kind == PdfObject::Kind::kDictionary) {
            plan->info = std::move(value);
            if (info->kind == PdfObject::Kind::kReference) {
                plan->has_info = true;
                plan->info_ref = info->ref;
            }
        } else if (value.kind != PdfObject::Kind::kNull) {
            return pdfread::ReadError::kBadTrailer;
        }
    }
    // XMP metadata: PDF/A wants its dates to agree with Info's.
    PdfObject catalog;
    if (const pdfread::ReadError e = document.Resolve(plan->tree.catalog, &catalog); e != pdfread::ReadError::kNone)
        return e;
    // Metadata that is not a reference has no object number to write a new version under, so it is
    // left alone.
    if (const PdfObject* m = catalog.Get("Metadata"); m != nullptr && m->kind == PdfObject::Kind::kReference) {
        PdfObject stream;
        if (const pdfread::ReadError e = document.Resolve(m->ref, &stream); e != pdfread::ReadError::kNone) return e;
        // Encrypted metadata is decrypted first (unless the handler leaves
        // it plain).
        pdfread::StreamDecryption decrypt;
        if (key != nullptr && !key->plain_metadata) {
            // The lambda refers to the caller's key without copying it, which is enough because it
            // is used up within this block.
            const ObjectKey& k = *key;
            const ObjectRef r = m->ref;
            decrypt = [&k, r](std::string* data) { return DecryptObjectData(k, r.number, r.generation, data); };
        }
        const PdfObject* filter = stream.Get("Filter");
        // Metadata that cannot be read here does not fail the plan: has_metadata stays false and
        // no new version is planned. That covers other filters, a filter given as an array, and
        // data beyond the 16 MiB limit.
        if (stream.kind == PdfObject::Kind::kStream && (filter == nullptr || filter->IsName("FlateDecode")) &&
            pdfread::ReadStreamData(document.Source(), stream, 16u * 1024 * 1024, &plan->metadata_text, &decrypt) ==
                pdfread::ReadError::kNone) {
            plan->has_metadata = true;
            plan->metadata_ref = m->ref;
            plan->metadata = std::move(stream);
        }
    }
    // Notes the packed objects now, while the document is at hand; WriteGeneralUpdate gets only
    // the plan.
    for (const pdfread::PageTreeNode& node : plan->tree.nodes)
        if (document.InObjectStream(node.ref.number)) plan->packed.insert(node.ref.number);
    if (plan->has_info && document.InObjectStream(plan->info_ref.number)) plan->packed.insert(plan->info_ref.number);
    // Takes the larger of the highest object found and /Size - 1, so that no number in use is
    // given out again. With a highest object of 14 and /Size 12 the node becomes 15; with a
    // highest of 2 and /Size 3 the minimum applies and it becomes 4.
    uint64_t highest = document.Xref().highest_object;
    if (plan->old_size > 0) highest = std::max<uint64_t>(highest, static_cast<uint64_t>(plan->old_size - 1));
    if (highest + 1 > INT32_MAX) return pdfread::ReadError::kBadTrailer;
    // The page writers number from object 5 at the least.
    plan->node_number = static_cast<uint32_t>(std::max<uint64_t>(highest + 1, 4));
    return pdfread::ReadError::kNone;
}

int32_t WriteGeneralUpdate(DocumentContext& doc, const GeneralUpdate& plan, int32_t position,
                           const platform::LocalTime& now) {
    const auto count = static_cast<int64_t>(plan.tree.pages.size());
    // For a file of 3 pages, -1 and 0 to 3 pass, while -2 and 4 are refused. The test comes before
    // anything is built or written.
    if (position != -1 && (position < 0 || position > count)) {
        NoteCause(PELLUCID_E_WRITE_PAGES, "position %d is not one of -1 or 0 to the file's page count, %lld; nothing "
                  "was written", position, static_cast<long long>(count));
        return PELLUCID_E_WRITE_PAGES;
    }
    uint32_t start = 0;
    // The current end of the output, pages included, is where the update will begin; the offsets
    // of its objects are counted from it.
    if (!OutputSize(doc.out, &start)) return PELLUCID_E_WRITE_PAGES;
    UpdateText text;
    text.start = start;
    text.key = doc.append.Key();
    if (const int32_t r = AddPageTreeVersions(plan, doc.pages, PlaceOfNewNode(plan.tree, position), &text);
        r != PELLUCID_APPEND_FAST)
        return r;
    const size_t pages_end = text.bytes.size();

    // The pages are numbered after the new node; a file without Info gets
    // one after them.
    uint64_t next = static_cast<uint64_t>(SizeAfterPages(plan.node_number, doc.pages.Count())) + 1;
    ObjectRef info_ref = plan.info_ref;
    // next moves on only when Info takes a number, so AddSection gets a value beyond the numbers
    // given out here in both cases.
    if (!plan.has_info) info_ref = {static_cast<uint32_t>(next++), 0};
    if (const int32_t r = AddInfoVersions(plan, info_ref, now, &text); r != PELLUCID_APPEND_FAST) return r;

    // The page objects written before the update.
    int64_t k = 1;
    // k counts skipped records too, because object numbers follow from a page's place in the list.
    // If the second of three pages was not written, the third still has k = 3 and the numbers its
    // objects were written under. Their offsets come from the records, as these objects are
    // already in the output and not in text.
    for (const PageRecord* r = doc.pages.Head(); r != nullptr; r = r->next, ++k) {
        if (!r->written) continue;
        text.objects.push_back({static_cast<uint32_t>(ImageObjectAfter(plan.node_number, k)), 0, r->image_offset});
        text.objects.push_back({static_cast<uint32_t>(ContentObjectAfter(plan.node_number, k)), 0, r->content_offset});
        text.objects.push_back({static_cast<uint32_t>(PageObjectAfter(plan.node_number, k)), 0, r->page_offset});
    }
    // Taken after the last object and before AddSection adds its bytes, so that it is the offset
    // of the section itself.
    const uint64_t section_at = text.Offset();
    if (const int32_t r = AddSection(plan, info_ref, next, now, &text); r != PELLUCID_APPEND_FAST) return r;

    // One write: the objects come first in it and the trailer and %%EOF
    // last, so a write cut short leaves no complete update.
    doc.pages_offset = start;
    doc.xref_offset = static_cast<uint32_t>(section_at);
    if (!Flushed(doc.out, WriteBytes(doc.out, text.bytes.data(), text.bytes.size())))
        return text.bytes.size() > pages_end ? PELLUCID_E_WRITE_TRAILER : PELLUCID_E_WRITE_PAGES;
    return PELLUCID_APPEND_FAST;
}

}  // namespace pellucid
