// SPDX-License-Identifier: Apache-2.0
#include "writer/document_frame.h"

#include <cstdio>

#include "security/byte_routines.h"
#include "security/crypto_context.h"
#include "writer/pdf_output.h"

namespace pellucid {

// Writes the parts of a native PDF that surround its pages: header, Info object, and at the close
// the Encrypt dictionary, Pages, Catalog, cross-reference table and trailer. Each object notes its
// file offset in the DocumentContext just before it is written, and the table later prints those
// offsets. The Info text is also kept in digest_input, where it begins the MD5 that becomes an
// unencrypted file's /ID. An unencrypted document therefore needs WriteInfoObject to run before
// WriteNativeClose.
bool WriteHeader(platform::FileHandle out) { return WriteText(out, "%PDF-1.4\r\n"); }

// Turns an offset in minutes into the suffix of a PDF date: 330 gives +05'30', -90 gives -01'30'
// and 0 gives Z. Dividing by -60 and negating before the remainder keep both numbers positive,
// since the sign is already in the format.
bool FormatTimeZoneSuffix(int32_t m, char* out, size_t capacity) {
    int n;
    if (m == 0)
        n = std::snprintf(out, capacity, "Z");
    else if (m > 0)
        n = std::snprintf(out, capacity, "+%02d'%02d'", m / 60, m % 60);
    else
        n = std::snprintf(out, capacity, "-%02d'%02d'", m / -60, (-m) % 60);
    // snprintf returns the length the full text needs, so a result of capacity or more means it
    // was cut and counts as failure.
    return n > 0 && static_cast<size_t>(n) < capacity;
}

bool WriteInfoObject(DocumentContext& doc, const char* creator, const char* producer, const InfoDate& d) {
    if (!OutputSize(doc.output, &doc.info_offset)) return false;
    if (!WriteText(doc.output, "3 0 obj\r\n<<\r\n")) return false;
    // Room for a sign, two digits, a quote, two digits, a quote and the terminating zero: exactly
    // 8.
    char zone[8];
    if (!FormatTimeZoneSuffix(d.offset_minutes, zone, sizeof zone)) return false;
    TextPiece info;
    if (!FormatPiece(&info,
                     "    /CreationDate (D:%04d%02d%02d%02d%02d%02d%s)\r\n"
                     "    /Creator (%s)\r\n"
                     "    /Producer (%s)\r\n"
                     "    /ModDate (D:%04d%02d%02d%02d%02d%02d%s)\r\n",
                     d.year, d.month, d.day, d.hour, d.minute, d.second, zone, creator, producer,
                     d.year, d.month, d.day, d.hour, d.minute, d.second, zone))
        return false;
    // Only these four lines enter the digest, not the object's opening and closing text.
    doc.digest_input.insert(doc.digest_input.end(), info.data, info.data + info.length);
    return WritePiece(doc.output, info) && WriteText(doc.output, ">>\r\nendobj\r\n");
}

namespace {

bool WriteEncryptDictionary(DocumentContext& doc) {
    if (doc.mode != PELLUCID_MODE_ENCRYPTED) return true;
    if (!OutputSize(doc.output, &doc.encrypt_offset)) return false;
    // Objects 1 to 3 are fixed and each page record takes three numbers from 4 on, so this is the
    // next one: with two records, pages use 4 to 9 and this is 10.
    doc.encrypt_object = 3 * doc.pages.Count() + 4;
    return WriteFormatted(doc.output,
                          "%u 0 obj\r\n\t<<\r\n\t/Filter /Standard\r\n\t/V 1\r\n\t/R 2\r\n\t/P %d\r\n"
                          "\t/O<%s>\r\n\t/U<%s>\r\n\t>>\r\nendobj\r\n",
                          doc.encrypt_object, doc.encryption.permissions,
                          doc.encryption.owner_hex.c_str(), doc.encryption.user_hex.c_str());
}

bool WritePagesObject(DocumentContext& doc) {
    if (!OutputSize(doc.output, &doc.pages_offset)) return false;
    if (!WriteText(doc.output, "2 0 obj\r\n\t<<\r\n\t/Type /Pages\r\n\t/Kids[\r\n")) return false;
    bool ok = true;
    uint32_t i = 0, pages = 0;
    // i counts auxiliary records too, because they also own three object numbers; they are only
    // left out of Kids. With three records, the second auxiliary, Kids lists 6 and 12 and Count is
    // 2.
    for (const PageRecord* p = doc.pages.Head(); p != nullptr && ok; p = p->next, ++i)
        if (!p->auxiliary) ok = WriteFormatted(doc.output, "\t\t%u 0 R\r\n", 3 * i + 6);
    for (const PageRecord* p = doc.pages.Head(); p != nullptr; p = p->next)
        if (!p->auxiliary) ++pages;
    // The tail is written even after a failed Kids line.
    bool tail = WriteFormatted(doc.output, "\t]\r\n\t/Count %u\r\n\t>>\r\nendobj\r\n", pages);
    return ok && tail;
}

bool WriteCatalogObject(DocumentContext& doc) {
    if (!OutputSize(doc.output, &doc.catalog_offset)) return false;
    return WriteText(doc.output,
                     "1 0 obj\r\n  <<\r\n    /Type /Catalog\r\n    /Pages 2 0 R\r\n  >>\r\nendobj\r\n");
}

// One digested cross-reference piece: into the digest, then into the file.
bool DigestAndWrite(CryptoContext& crypto, platform::FileHandle out, const TextPiece& piece) {
    // The digest comes first, so a piece that could not be hashed is not written either.
    return crypto.AddData(piece.data, piece.length) && WritePiece(out, piece);
}

// Prints one line per object in number order, since a reader finds an object by its position in
// the table. Each line is 20 bytes, CR LF included, as the PDF format requires. With two page
// records the count is 10, or 11 when encrypted, the free entry 0 included.
bool WriteEntries(DocumentContext& doc, CryptoContext& crypto) {
    const uint32_t n = doc.pages.Count();
    const uint32_t entries = 3 * n + (doc.mode == PELLUCID_MODE_ENCRYPTED ? 5 : 4);
    TextPiece piece;
    if (!FormatPiece(&piece, "0 %u\r\n0000000000 65535 f\r\n%010u 00000 n\r\n%010u 00000 n\r\n", entries,
                     doc.catalog_offset, doc.pages_offset) ||
        !DigestAndWrite(crypto, doc.output, piece))
        return false;
    // Object 3. An encrypted document has no Info object, so its line is a
    // free entry (same width, offset 0, generation 0): an in-use entry at
    // offset 0 would point at the header, which qpdf --check reports as
    // "object has offset 0". Nothing in an encrypted document refers to 3.
    const bool encrypted = doc.mode == PELLUCID_MODE_ENCRYPTED;
    if (!(encrypted ? FormatPiece(&piece, "0000000000 00000 f\r\n")
                    : FormatPiece(&piece, "%010u 00000 n\r\n", doc.info_offset)) ||
        !DigestAndWrite(crypto, doc.output, piece))
        return false;
    // Auxiliary records are not skipped here: leaving one out would shift every later object's
    // line.
    for (const PageRecord* p = doc.pages.Head(); p != nullptr; p = p->next) {
        // This order matches the numbering within a record: image 3i+4, content 3i+5, page 3i+6.
        for (uint32_t offset : {p->image_offset, p->content_offset, p->page_offset}) {
            if (!FormatPiece(&piece, "%010u 00000 n\r\n", offset) || !DigestAndWrite(crypto, doc.output, piece))
                return false;
        }
    }
    if (doc.mode == PELLUCID_MODE_ENCRYPTED) {
        // Not digested.
        if (!WriteFormatted(doc.output, "%010u 00000 n\r\n", doc.encrypt_offset)) return false;
    }
    return true;
}

bool WriteCrossReferenceTable(DocumentContext& doc) {
    // Taken before the "xref" keyword, because startxref in the trailer must point at it.
    if (!OutputSize(doc.output, &doc.xref_offset)) return false;
    if (!WriteText(doc.output, "xref\r\n")) return false;
    CryptoContext crypto;
    // Seeds the MD5 with the stored Info text; WriteEntries then adds its lines as it writes them.
    bool ok = crypto.Acquire() && crypto.BeginDigest(doc.digest_input.data(), doc.digest_input.size()) &&
              WriteEntries(doc, crypto);
    unsigned char digest[16];
    size_t length = sizeof digest;
    ok = ok && crypto.GetDigest(digest, &length);
    crypto.Release();
    if (!ok) return false;
    // HexEncode appends, so an earlier value must go first.
    doc.close_digest.clear();
    HexEncode(digest, length, &doc.close_digest);
    return true;
}

bool WriteTrailer(DocumentContext& doc) {
    const uint32_t n = doc.pages.Count();
    // An encrypted file must carry the identifier its file key was derived from, because a reader
    // hashes the first /ID element to get that key back. The close digest is known too late for
    // that, so only the other branch uses it.
    if (doc.mode == PELLUCID_MODE_ENCRYPTED) {
        return WriteFormatted(doc.output,
                              "trailer\r\n<<\r\n    /Size %u\r\n    /Root 1 0 R\r\n    /Encrypt %u 0 R\r\n"
                              "    /ID[<%s><%s>]\r\n>>\r\nstartxref\r\n%u\r\n%%%%EOF\r\n",
                              3 * n + 4, 3 * n + 4, doc.identifier.c_str(), doc.identifier.c_str(),
                              doc.xref_offset);
    }
    return WriteFormatted(doc.output,
                          "trailer\r\n<<\r\n    /Size %u\r\n    /Root 1 0 R\r\n    /Info 3 0 R\r\n"
                          "    /ID [<%s><%s>]\r\n>>\r\nstartxref\r\n%u\r\n%%%%EOF\r\n",
                          3 * n + 3, doc.close_digest.c_str(), doc.close_digest.c_str(), doc.xref_offset);
}

}  // namespace

// The order matters: the table needs the offsets of the Encrypt, Pages and Catalog objects, and
// the trailer needs the table's offset and digest. The first failure stops the chain, leaving what
// was already written in the output.
bool WriteNativeClose(DocumentContext& doc) {
    return WriteEncryptDictionary(doc) && WritePagesObject(doc) && WriteCatalogObject(doc) &&
           WriteCrossReferenceTable(doc) && WriteTrailer(doc);
}

}  // namespace pellucid
