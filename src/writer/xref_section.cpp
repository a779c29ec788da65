// SPDX-License-Identifier: Apache-2.0
#include "writer/xref_section.h"

#include "platform/crypto_context.h"
#include "security/byte_routines.h"
#include "shared/xref_serialiser.h"
#include "writer/object_numbers.h"
#include "writer/output_text_sink.h"
#include "writer/pdf_output.h"

namespace pellucid {
namespace {

// The close-time digest, fed the table's lines on the way out.
class ContextDigest final : public shared::DigestSink {
public:
    explicit ContextDigest(CryptoContext& crypto) : crypto_(crypto) {}
    bool Add(const char* data, size_t length) override { return crypto_.AddData(data, length); }

private:
    CryptoContext& crypto_;
};

bool WriteNativeEntries(shared::XrefTableWriter& table, const NativeXref& t) {
    const uint32_t n = t.pages->Count();
    // Objects 0 to the highest number in use.
    const uint32_t entries = NativeSize(n, t.encrypted) + 1;
    if (!table.Subsection(0, entries) || !table.Head() || !table.InUse(t.catalog_offset) ||
        !table.InUse(t.pages_offset))
        return false;
    // Object 3. An encrypted document has no Info object, so its line is a
    // free entry (same width, offset 0, generation 0): an in-use entry at
    // offset 0 would point at the header, which qpdf --check reports as
    // "object has offset 0". Nothing in an encrypted document refers to 3.
    if (!(t.encrypted ? table.Free() : table.InUse(t.info_offset))) return false;
    // The objects of a page that was not written are free entries.
    for (const PageRecord* p = t.pages->Head(); p != nullptr; p = p->next) {
        for (uint32_t offset : {p->image_offset, p->content_offset, p->page_offset}) {
            if (!(p->written ? table.InUse(offset) : table.Free())) return false;
        }
    }
    // The Encrypt dictionary's entry is not digested.
    table.DigestInto(nullptr);
    return !t.encrypted || table.InUse(t.encrypt_offset);
}

}  // namespace

bool WriteNativeXrefTable(PdfOutput& out, const NativeXref& table,
                          const std::vector<unsigned char>& digest_input, std::string* close_digest,
                          uint32_t* offset) {
    if (!OutputSize(out, offset)) return false;
    OutputTextSink sink(out);
    shared::XrefTableWriter writer(sink, shared::kLibraryXrefLayout);
    if (!writer.Begin()) return false;
    CryptoContext crypto;
    ContextDigest digest(crypto);
    writer.DigestInto(&digest);
    unsigned char bytes[16];
    size_t length = sizeof bytes;
    if (!crypto.Acquire() || !crypto.BeginDigest(digest_input.data(), digest_input.size()) ||
        !WriteNativeEntries(writer, table) || !crypto.GetDigest(bytes, &length))
        return false;
    close_digest->clear();
    HexEncode(bytes, length, close_digest);
    return true;
}

bool WriteUpdateXrefSection(PdfOutput& out, const UpdateXref& s, uint32_t* offset) {
    if (!OutputSize(out, offset)) return false;
    OutputTextSink sink(out);
    shared::XrefTableWriter table(sink, shared::kLibraryXrefLayout);
    if (!table.Begin() || !table.Subsection(s.pages_number, 1) || !table.InUse(s.pages_offset) ||
        !table.Subsection(s.info_number, 1) || !table.InUse(s.info_offset) ||
        s.first_page_object < 0 ||
        !table.Subsection(static_cast<uint64_t>(s.first_page_object), kObjectsPerPage * s.pages->Count()))
        return false;
    for (const PageRecord* r = s.pages->Head(); r != nullptr; r = r->next) {
        for (uint32_t offset_of : {r->image_offset, r->content_offset, r->page_offset}) {
            if (!(r->written ? table.InUse(offset_of) : table.Free())) return false;
        }
    }
    return true;
}

}  // namespace pellucid
