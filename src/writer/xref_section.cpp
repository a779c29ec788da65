// SPDX-License-Identifier: Apache-2.0
#include "writer/xref_section.h"

#include "platform/crypto_context.h"
#include "security/byte_routines.h"
#include "writer/object_numbers.h"
#include "writer/pdf_output.h"

namespace pellucid {
namespace {

// The entry of an object that is not part of the document: object 3 of an
// encrypted document, and the objects of a page that was not written.
constexpr char kFreeEntry[] = "0000000000 00000 f\r\n";

// One digested cross-reference piece: into the digest, then into the file.
bool DigestAndWrite(CryptoContext& crypto, PdfOutput& out, const TextPiece& piece) {
    return crypto.AddData(piece.data, piece.length) && WritePiece(out, piece);
}

bool WriteNativeEntries(PdfOutput& out, const NativeXref& t, CryptoContext& crypto) {
    const uint32_t n = t.pages->Count();
    // Objects 0 to the highest number in use.
    const uint32_t entries = NativeSize(n, t.encrypted) + 1;
    TextPiece piece;
    if (!FormatPiece(&piece, "0 %u\r\n0000000000 65535 f\r\n%010u 00000 n\r\n%010u 00000 n\r\n", entries,
                     t.catalog_offset, t.pages_offset) ||
        !DigestAndWrite(crypto, out, piece))
        return false;
    // Object 3. An encrypted document has no Info object, so its line is a
    // free entry (same width, offset 0, generation 0): an in-use entry at
    // offset 0 would point at the header, which qpdf --check reports as
    // "object has offset 0". Nothing in an encrypted document refers to 3.
    if (!(t.encrypted ? FormatPiece(&piece, "%s", kFreeEntry)
                      : FormatPiece(&piece, "%010u 00000 n\r\n", t.info_offset)) ||
        !DigestAndWrite(crypto, out, piece))
        return false;
    for (const PageRecord* p = t.pages->Head(); p != nullptr; p = p->next) {
        for (uint32_t offset : {p->image_offset, p->content_offset, p->page_offset}) {
            const bool made = p->written ? FormatPiece(&piece, "%010u 00000 n\r\n", offset)
                                         : FormatPiece(&piece, "%s", kFreeEntry);
            if (!made || !DigestAndWrite(crypto, out, piece)) return false;
        }
    }
    // The Encrypt dictionary's entry is not digested.
    if (t.encrypted && !WriteFormatted(out, "%010u 00000 n\r\n", t.encrypt_offset)) return false;
    return true;
}

}  // namespace

bool WriteNativeXrefTable(PdfOutput& out, const NativeXref& table,
                          const std::vector<unsigned char>& digest_input, std::string* close_digest,
                          uint32_t* offset) {
    if (!OutputSize(out, offset)) return false;
    if (!WriteText(out, "xref\r\n")) return false;
    CryptoContext crypto;
    unsigned char digest[16];
    size_t length = sizeof digest;
    if (!crypto.Acquire() || !crypto.BeginDigest(digest_input.data(), digest_input.size()) ||
        !WriteNativeEntries(out, table, crypto) || !crypto.GetDigest(digest, &length))
        return false;
    close_digest->clear();
    HexEncode(digest, length, close_digest);
    return true;
}

bool WriteUpdateXrefSection(PdfOutput& out, const UpdateXref& s, uint32_t* offset) {
    if (!OutputSize(out, offset)) return false;
    if (!WriteText(out, "xref\r\n") ||
        !WriteFormatted(out, "%u 1\r\n%010u 00000 n\r\n%u 1\r\n%010u 00000 n\r\n", s.pages_number, s.pages_offset,
                        s.info_number, s.info_offset) ||
        !WriteFormatted(out, "%lld %u\r\n", static_cast<long long>(s.first_page_object),
                        kObjectsPerPage * s.pages->Count()))
        return false;
    for (const PageRecord* r = s.pages->Head(); r != nullptr; r = r->next) {
        const bool ok = r->written ? WriteFormatted(out, "%010u 00000 n\r\n%010u 00000 n\r\n%010u 00000 n\r\n",
                                                    r->image_offset, r->content_offset, r->page_offset)
                                   : WriteFormatted(out, "%s%s%s", kFreeEntry, kFreeEntry, kFreeEntry);
        if (!ok) return false;
    }
    return true;
}

}  // namespace pellucid
