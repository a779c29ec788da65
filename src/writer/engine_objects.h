// SPDX-License-Identifier: Apache-2.0
// The objects of the conversion engine's documents (engine/), written here
// beside the library's own: each on one line, LF-ended, as compact as PDF
// allows. Each function appends its object's text to *out and answers
// false only when formatting failed. Nothing but the C++ library is used,
// so that the engine, a library of its own, builds them too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pellucid::engine_objects {

namespace detail {
// Formats one piece into a bounded buffer and appends it.
template <typename... Values>
bool Append(std::string* out, const char* format, Values... values) {
    char piece[512];
    const int n = std::snprintf(piece, sizeof piece, format, values...);
    if (n < 0 || static_cast<size_t>(n) >= sizeof piece) return false;
    out->append(piece, static_cast<size_t>(n));
    return true;
}
}  // namespace detail

// The dictionary entries of an XMP metadata stream.
inline constexpr char kMetadataEntries[] = " /Type /Metadata /Subtype /XML";

// The first entries of an image XObject's dictionary; its colour, depth and
// filter follow.
inline bool ImageEntries(std::string* out, uint32_t width, uint32_t height) {
    return detail::Append(out, " /Type /XObject /Subtype /Image /Width %u /Height %u", width, height);
}

// A page of one image, Im0, drawn by its content stream: the media box's
// sides as the caller formatted them, a rotation (0 for none), and the
// ImageI procedure set for pages that may hold an indexed image.
inline bool PageDictionary(std::string* out, uint32_t parent, const std::string& width, const std::string& height,
                           int rotate, uint32_t image, uint32_t content, bool indexed) {
    if (!detail::Append(out, "<< /Type /Page /Parent %u 0 R /MediaBox [0 0 ", parent)) return false;
    *out += width + ' ' + height + ']';
    if (rotate != 0 && !detail::Append(out, " /Rotate %d", rotate)) return false;
    return detail::Append(out, " /Resources << /XObject << /Im0 %u 0 R >> /ProcSet [/PDF /ImageB /ImageC%s] >>"
                               " /Contents %u 0 R >>",
                          image, indexed ? " /ImageI" : "", content);
}

// The one page tree node, its pages in order.
inline bool PagesDictionary(std::string* out, const std::vector<uint32_t>& kids) {
    *out += "<< /Type /Pages /Kids [";
    for (uint32_t kid : kids)
        if (!detail::Append(out, "%u 0 R ", kid)) return false;
    return detail::Append(out, "] /Count %zu >>", kids.size());
}

// What the catalog holds beside its page tree.
struct CatalogFacts {
    uint32_t pages = 0;
    bool aes256 = false;          // the extension level that AES-256 (revision 6) needs
    uint32_t metadata = 0;        // PDF/A: the XMP stream; 0 for none
    uint32_t output_profile = 0;  // PDF/A: the output intent's ICC profile
    bool rgb_profile = false;     // and whether it is an RGB one (else grey)
};

inline bool CatalogDictionary(std::string* out, const CatalogFacts& c) {
    if (!detail::Append(out, "<< /Type /Catalog /Pages %u 0 R", c.pages)) return false;
    if (c.aes256) *out += " /Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >>";
    if (c.metadata != 0 &&
        !detail::Append(out,
                        " /Metadata %u 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1"
                        " /OutputConditionIdentifier (Custom) /Info (%s) /DestOutputProfile %u 0 R >>]",
                        c.metadata, c.rgb_profile ? "RGB output profile" : "Gray output profile", c.output_profile))
        return false;
    *out += " >>";
    return true;
}

// The document information: producer and creator alike, and the date for
// both entries when there is one (each a PDF text string already, "" for
// no date).
inline bool InfoDictionary(std::string* out, const std::string& producer, const std::string& date) {
    *out += "<< /Producer " + producer + " /Creator " + producer;
    if (!date.empty()) *out += " /CreationDate " + date + " /ModDate " + date;
    *out += " >>";
    return true;
}

// The standard security handler's revision 6 (AES-256 for strings and
// streams by one crypt filter), the five key strings given in hex.
struct Aes256Values {
    int32_t permissions = 0;
    std::string o, u, oe, ue, perms;
};

inline bool Aes256EncryptDictionary(std::string* out, const Aes256Values& v) {
    if (!detail::Append(out,
                        "<< /Filter /Standard /V 5 /R 6 /Length 256 /P %d /EncryptMetadata true"
                        " /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >>"
                        " /StmF /StdCF /StrF /StdCF",
                        v.permissions))
        return false;
    *out += " /O <" + v.o + "> /U <" + v.u + "> /OE <" + v.oe + "> /UE <" + v.ue + "> /Perms <" + v.perms + "> >>";
    return true;
}

// The dictionary entries of a compressed object stream of count objects,
// whose first object begins at first.
inline bool ObjectStreamEntries(std::string* out, size_t count, size_t first) {
    return detail::Append(out, " /Type /ObjStm /N %zu /First %zu /Filter /FlateDecode", count, first);
}

// The dictionary entries of a compressed cross-reference stream of rows of
// 1 + 4 + 2 bytes.
inline bool XrefStreamEntries(std::string* out, size_t size, uint32_t root, uint32_t info, const std::string& id) {
    if (id.size() > 64) return false;
    return detail::Append(out,
                          " /Type /XRef /Size %zu /W [1 4 2] /Root %u 0 R /Info %u 0 R /ID [<%s><%s>]"
                          " /Filter /FlateDecode",
                          size, root, info, id.c_str(), id.c_str());
}

}  // namespace pellucid::engine_objects
