// SPDX-License-Identifier: Apache-2.0
#include "append/general_update.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "context/document_context.h"
#include "context/error_message.h"
#include "pdfread/stream_data.h"
#include "platform/crypto_context.h"
#include "security/byte_routines.h"
#include "security/object_encryption.h"
#include "writer/info_object.h"
#include "writer/pages_object.h"
#include "writer/pdf_output.h"
#include "writer/xref_section.h"

namespace pellucid {
namespace {

using pdfread::ObjectRef;
using pdfread::PdfObject;

// Keys that belong to a section, not to the document: never carried over.
bool SectionKey(const std::string& key) {
    static const char* const keys[] = {"Size", "Prev", "XRefStm", "ID", "Info", "Root", "Type", "W", "Index",
                                       "Length", "Filter", "DecodeParms", "DL", "F", "FFilter", "FDecodeParms"};
    for (const char* k : keys)
        if (key == k) return true;
    return false;
}

std::string Ref(ObjectRef r) { return std::to_string(r.number) + " " + std::to_string(r.generation) + " R"; }

struct Written {
    uint32_t number;
    uint32_t generation;
    uint64_t offset;
};

// The second /ID element of the update: an MD5 over the first element, the
// previous section's offset, the new section's offset and the time.
std::string NewIdentifier(const std::string& first, uint64_t startxref, uint64_t at, const platform::LocalTime& now) {
    char seed[128];
    std::snprintf(seed, sizeof seed, "%" PRIu64 " %" PRIu64 " %04d%02d%02d%02d%02d%02d", startxref, at, now.year,
                  now.month, now.day, now.hour, now.minute, now.second);
    std::string hex;
    CryptoContext md5;
    unsigned char digest[16];
    size_t length = sizeof digest;
    if (md5.Acquire() && md5.BeginDigest(first.data(), first.size()) && md5.AddData(seed, std::strlen(seed)) &&
        md5.GetDigest(digest, &length) && length == 16) {
        static const char digits[] = "0123456789abcdef";
        for (unsigned char b : digest) {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
    } else {
        // Without a digest the identifier still changes with the update.
        for (const char* p = seed; *p != 0 && hex.size() < 32; ++p) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(*p));
            hex += two;
        }
    }
    return "<" + hex + ">";
}

std::string Uint(uint64_t v) { return std::to_string(v); }

// A literal text as the string token of object r: itself in a plain file,
// encrypted (as a hex string) under the object's key in an RC4 file, under
// the file key in an AES-256 one.
bool StringToken(const GeneralUpdate& plan, ObjectRef r, const std::string& text, std::string* token) {
    if (!plan.encrypted) {
        *token = "(" + text + ")";
        return true;
    }
    // AES-256: a fresh vector for every string.
    std::string bytes = text;
    if (!EncryptObjectData(plan.key, r.number, r.generation, &bytes)) return false;
    std::string hex;
    HexEncode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &hex);
    *token = "<" + hex + ">";
    return true;
}

// The value token of an entry of object r as its new version holds it: the
// bytes as read, but for an object read from an encrypted file's object
// stream, whose strings (read plain) are encrypted as the strings of an
// object of their own.
bool ValueToken(const GeneralUpdate& plan, ObjectRef r, const PdfObject& value, std::string* token) {
    if (!plan.encrypted || plan.packed.count(r.number) == 0) {
        *token = value.raw;
        return true;
    }
    switch (value.kind) {
        case PdfObject::Kind::kString: return StringToken(plan, r, value.text, token);
        case PdfObject::Kind::kArray: {
            std::string out = "[";
            for (const PdfObject& item : value.items) {
                std::string t;
                if (!ValueToken(plan, r, item, &t)) return false;
                out += (out.size() > 1 ? " " : "") + t;
            }
            *token = out + "]";
            return true;
        }
        case PdfObject::Kind::kDictionary: {
            std::string out = "<<";
            for (const pdfread::DictEntry& e : value.entries) {
                std::string t;
                if (!ValueToken(plan, r, e.second, &t)) return false;
                out += " " + e.key_raw + " " + t;
            }
            *token = out + " >>";
            return true;
        }
        default: *token = value.raw; return true;
    }
}

// Sets an XMP date property, written as an element or as an attribute, to
// date; where the packet has none, a description with it joins the RDF.
// False when the text is no packet we can change.
bool SetXmpDate(std::string* xmp, const std::string& property, const std::string& date) {
    bool set = false;
    const std::string open = "<" + property + ">", close = "</" + property + ">";
    for (size_t at = xmp->find(open); at != std::string::npos; at = xmp->find(open, at + 1)) {
        const size_t end = xmp->find(close, at);
        if (end == std::string::npos) return false;
        xmp->replace(at + open.size(), end - at - open.size(), date);
        set = true;
    }
    const std::string attribute = property + "=\"";
    for (size_t at = xmp->find(attribute); at != std::string::npos; at = xmp->find(attribute, at + 1)) {
        const size_t end = xmp->find('"', at + attribute.size());
        if (end == std::string::npos) return false;
        xmp->replace(at + attribute.size(), end - at - attribute.size(), date);
        set = true;
    }
    if (set) return true;
    const size_t rdf_end = xmp->find("</rdf:RDF>");
    if (rdf_end == std::string::npos) return false;
    xmp->insert(rdf_end, "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n" + open + date +
                             close + "\n</rdf:Description>\n");
    return true;
}

}  // namespace

pdfread::ReadError PlanGeneralUpdate(pdfread::PdfDocument& document, pdfread::PageTree&& tree, GeneralUpdate* plan,
                                     const ObjectKey* key) {
    *plan = GeneralUpdate{};
    if (key != nullptr) {
        plan->encrypted = true;
        plan->key = *key;
    }
    plan->tree = std::move(tree);
    plan->trailer = document.Trailer();
    plan->stream_form = document.Xref().stream_form;
    plan->startxref = document.Xref().startxref;
    plan->old_size = document.Xref().size;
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
    if (const PdfObject* m = catalog.Get("Metadata"); m != nullptr && m->kind == PdfObject::Kind::kReference) {
        PdfObject stream;
        if (const pdfread::ReadError e = document.Resolve(m->ref, &stream); e != pdfread::ReadError::kNone) return e;
        // Encrypted metadata is decrypted first (unless the handler leaves
        // it plain).
        pdfread::StreamDecryption decrypt;
        if (plan->encrypted && !plan->key.plain_metadata) {
            const ObjectKey& k = plan->key;
            const ObjectRef r = m->ref;
            decrypt = [&k, r](std::string* data) { return DecryptObjectData(k, r.number, r.generation, data); };
        }
        const PdfObject* filter = stream.Get("Filter");
        if (stream.kind == PdfObject::Kind::kStream && (filter == nullptr || filter->IsName("FlateDecode")) &&
            pdfread::ReadStreamData(document.Source(), stream, 16u * 1024 * 1024, &plan->metadata_text, &decrypt) ==
                pdfread::ReadError::kNone) {
            plan->has_metadata = true;
            plan->metadata_ref = m->ref;
            plan->metadata = std::move(stream);
        }
    }
    for (const pdfread::PageTreeNode& node : plan->tree.nodes)
        if (document.InObjectStream(node.ref.number)) plan->packed.insert(node.ref.number);
    if (plan->has_info && document.InObjectStream(plan->info_ref.number)) plan->packed.insert(plan->info_ref.number);
    uint64_t highest = document.Xref().highest_object;
    if (plan->old_size > 0) highest = std::max<uint64_t>(highest, static_cast<uint64_t>(plan->old_size - 1));
    if (highest + 1 > INT32_MAX) return pdfread::ReadError::kBadTrailer;
    // The page writers number from object 5 at the least.
    plan->node_number = static_cast<uint32_t>(std::max<uint64_t>(highest + 1, 4));
    return pdfread::ReadError::kNone;
}

int32_t WriteGeneralUpdate(DocumentContext& doc, const GeneralUpdate& plan, int32_t position,
                           const platform::LocalTime& now) {
    const pdfread::PageTree& tree = plan.tree;
    const auto k = static_cast<int64_t>(tree.pages.size());
    if (position != -1 && (position < 0 || position > k)) {
        NoteCause(PELLUCID_E_WRITE_PAGES, "position %d is not one of -1 or 0 to the file's page count, %lld; nothing "
                  "was written", position, static_cast<long long>(k));
        return PELLUCID_E_WRITE_PAGES;
    }
    // The pages written; the extra slots of numbers that a page with a soft
    // mask or a profile takes are no pages.
    uint32_t n = 0;
    for (const PageRecord* r = doc.pages.Head(); r != nullptr; r = r->next) n += r->written && !r->auxiliary ? 1 : 0;
    const uint32_t g = plan.node_number;

    // The node that takes the new node, and where among its kids.
    int32_t receiver = 0;
    size_t slot = tree.nodes.empty() ? 0 : tree.nodes[0].kids.size();
    if (k > 0) {
        if (position == -1 || position == k) {
            const pdfread::PageTreePage& last = tree.pages.back();
            receiver = last.parent;
            slot = last.index_in_parent + 1;
        } else {
            const pdfread::PageTreePage& at = tree.pages[static_cast<size_t>(position)];
            receiver = at.parent;
            slot = at.index_in_parent;
        }
    }
    const pdfread::PageTreeNode& holder = tree.nodes[static_cast<size_t>(receiver)];

    uint32_t start = 0;
    if (!OutputSize(doc.out, &start)) return PELLUCID_E_WRITE_PAGES;
    std::string out;
    std::vector<Written> written;
    auto begin_object = [&](ObjectRef r) {
        written.push_back({r.number, r.generation, start + static_cast<uint64_t>(out.size())});
        out += std::to_string(r.number) + " " + std::to_string(r.generation) + " obj\r\n";
    };

    // The new node: the appended pages, with the inherited values that would
    // change how they look set back to neutral ones (their own /MediaBox and
    // /Resources are explicit already; a crop box is reduced to the media box).
    begin_object({g, 0});
    out += UpdatePagesNodeHead(Ref(holder.ref));
    // Pages that failed keep their numbers but are left out.
    {
        uint64_t page = static_cast<uint64_t>(g) + 3;
        bool first = true;
        for (const PageRecord* r = doc.pages.Head(); r != nullptr; r = r->next, page += 3) {
            if (!r->written || r->auxiliary) continue;
            out += (first ? "" : " ") + std::to_string(page) + " 0 R";
            first = false;
        }
    }
    out += "] /Count " + Uint(n);
    if (const PdfObject* rotate = pdfread::InheritedAttribute(tree, receiver, "Rotate");
        rotate != nullptr && !(rotate->kind == PdfObject::Kind::kInteger && rotate->integer == 0))
        out += " /Rotate 0";
    if (pdfread::InheritedAttribute(tree, receiver, "CropBox") != nullptr) out += " /CropBox [0 0 14400 14400]";
    out += " >>\r\nendobj\r\n";

    // New versions of the holder and its ancestors: every entry as it was,
    // but /Kids (the holder's, with the new node) and /Count.
    for (int32_t at = receiver; at >= 0; at = tree.nodes[static_cast<size_t>(at)].parent) {
        const pdfread::PageTreeNode& node = tree.nodes[static_cast<size_t>(at)];
        begin_object(node.ref);
        out += "<<";
        bool wrote_kids = false;
        for (const pdfread::DictEntry& e : node.dictionary.entries) {
            if (e.first == "Count") continue;
            if (e.first == "Kids" && at == receiver) {
                out += " /Kids [";
                for (size_t i = 0; i <= node.kids.size(); ++i) {
                    if (i == slot) out += std::string(i ? " " : "") + std::to_string(g) + " 0 R";
                    if (i < node.kids.size()) out += " " + Ref(node.kids[i]);
                }
                out += "]";
                wrote_kids = true;
                continue;
            }
            std::string value;
            if (!ValueToken(plan, node.ref, e.second, &value)) return PELLUCID_E_WRITE_PAGES;
            out += " " + e.key_raw + " " + value;
        }
        if (!wrote_kids && at == receiver) return PELLUCID_E_WRITE_PAGES;
        out += " /Count " + Uint(node.page_count + n) + " >>\r\nendobj\r\n";
    }
    const size_t pages_end = out.size();

    // Info: every old entry token for token, /ModDate now.
    char zone[16];
    if (!FormatTimeZoneSuffix(now.utc_offset_minutes, zone, sizeof zone)) return PELLUCID_E_WRITE_INFO;
    char date_text[64];
    std::snprintf(date_text, sizeof date_text, "D:%04d%02d%02d%02d%02d%02d%s", now.year, now.month, now.day,
                  now.hour, now.minute, now.second, zone);
    uint64_t next = static_cast<uint64_t>(g) + 3 * static_cast<uint64_t>(doc.pages.Count()) + 1;
    ObjectRef info_ref = plan.info_ref;
    if (!plan.has_info) info_ref = {static_cast<uint32_t>(next++), 0};
    // The old entries keep their bytes: in an encrypted file the new
    // version has the old one's number, hence its key.
    std::string date;
    if (!StringToken(plan, info_ref, date_text, &date)) return PELLUCID_E_WRITE_INFO;
    begin_object(info_ref);
    out += "<<";
    bool dated = false;
    for (const pdfread::DictEntry& e : plan.info.entries) {
        if (e.first == "ModDate") {
            if (dated) continue;
            out += " " + e.key_raw + " " + date;
            dated = true;
            continue;
        }
        std::string value;
        if (!ValueToken(plan, info_ref, e.second, &value)) return PELLUCID_E_WRITE_INFO;
        out += " " + e.key_raw + " " + value;
    }
    if (!dated) out += std::string(" /ModDate ") + date;
    out += " >>\r\nendobj\r\n";

    // The XMP metadata: a new version with the same dates as Info's.
    if (plan.has_metadata) {
        const int32_t m = now.utc_offset_minutes;
        char iso[48];
        if (m == 0)
            std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02dZ", now.year, now.month, now.day, now.hour,
                          now.minute, now.second);
        else
            std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", now.year, now.month, now.day,
                          now.hour, now.minute, now.second, m > 0 ? '+' : '-', (m > 0 ? m : -m) / 60,
                          (m > 0 ? m : -m) % 60);
        std::string xmp = plan.metadata_text;
        if (SetXmpDate(&xmp, "xmp:ModifyDate", iso)) {
            if (xmp.find("xmp:MetadataDate") != std::string::npos) SetXmpDate(&xmp, "xmp:MetadataDate", iso);
            // Under the metadata's own number, hence its own key.
            if (plan.encrypted && !plan.key.plain_metadata &&
                !EncryptObjectData(plan.key, plan.metadata_ref.number, plan.metadata_ref.generation, &xmp))
                return PELLUCID_E_WRITE_INFO;
            begin_object(plan.metadata_ref);
            out += "<<";
            // The new version is stored unfiltered.
            for (const pdfread::DictEntry& e : plan.metadata.entries) {
                if (e.first == "Length" || e.first == "Filter" || e.first == "DecodeParms" || e.first == "DL")
                    continue;
                std::string value;
                if (!ValueToken(plan, plan.metadata_ref, e.second, &value)) return PELLUCID_E_WRITE_INFO;
                out += " " + e.key_raw + " " + value;
            }
            out += " /Length " + Uint(xmp.size()) + " >>\r\nstream\r\n" + xmp + "\r\nendstream\r\nendobj\r\n";
        }
    }

    // The page objects written before, and the new node's and the page's
    // entries.
    uint32_t number = g + 1;
    for (const PageRecord* r = doc.pages.Head(); r != nullptr; r = r->next, number += 3) {
        if (!r->written) continue;
        written.push_back({number, 0, r->image_offset});
        written.push_back({number + 1, 0, r->content_offset});
        written.push_back({number + 2, 0, r->page_offset});
    }

    // The trailer's entries: /Root and every document entry as they were,
    // /Info, /Prev, /ID with its first element kept.
    std::string entries = " /Root " + plan.trailer.Get("Root")->raw + " /Info " + Ref(info_ref) + " /Prev " +
                          Uint(plan.startxref);
    const uint64_t section_at = start + static_cast<uint64_t>(out.size());
    // An encrypted file keeps its /ID: the keys are computed from it. So
    // does a file whose /ID is an indirect object (the format wants a
    // direct one only beside /Encrypt): the reference stays, to the
    // identifier the object holds.
    if (const PdfObject* id = plan.trailer.Get("ID");
        id != nullptr && (plan.encrypted || id->kind == PdfObject::Kind::kReference))
        entries += " /ID " + id->raw;
    else if (const PdfObject* id = plan.trailer.Get("ID");
        id != nullptr && id->kind == PdfObject::Kind::kArray && id->items.size() == 2 &&
        id->items[0].kind == PdfObject::Kind::kString)
        entries += " /ID [" + id->items[0].raw + " " +
                   NewIdentifier(id->items[0].text, plan.startxref, section_at, now) + "]";
    for (const pdfread::DictEntry& e : plan.trailer.entries)
        if (!SectionKey(e.first)) entries += " " + e.key_raw + " " + e.second.raw;

    // The standard's /Size: one more than the highest number.
    uint64_t size = next;
    std::sort(written.begin(), written.end(), [](const Written& a, const Written& b) { return a.number < b.number; });
    if (plan.stream_form) {
        const uint32_t self = static_cast<uint32_t>(next);
        size = next + 1;
        written.push_back({self, 0, section_at});
        const int width = section_at + 1 > 0xFFFFFFFFull ? 8 : 4;
        std::string data, index;
        for (size_t i = 0; i < written.size(); ++i) {
            if (i == 0 || written[i].number != written[i - 1].number + 1) {
                size_t j = i;
                while (j + 1 < written.size() && written[j + 1].number == written[j].number + 1) ++j;
                index += (index.empty() ? "" : " ") + Uint(written[i].number) + " " + Uint(j - i + 1);
            }
            data += '\x01';
            for (int b = width - 1; b >= 0; --b) data += static_cast<char>((written[i].offset >> (8 * b)) & 0xFF);
            data += static_cast<char>(written[i].generation >> 8);
            data += static_cast<char>(written[i].generation & 0xFF);
        }
        out += UpdateXrefStreamHead(Uint(self), Uint(size), width, index, Uint(data.size()), entries);
        out += data;
        out += "\r\nendstream\r\nendobj\r\n";
    } else {
        size = std::max<uint64_t>(size, written.back().number + 1);
        std::string section = "xref\r\n";
        for (size_t i = 0; i < written.size(); ++i) {
            if (written[i].offset > 9999999999ull) return PELLUCID_E_WRITE_XREF;
            if (i == 0 || written[i].number != written[i - 1].number + 1) {
                size_t j = i;
                while (j + 1 < written.size() && written[j + 1].number == written[j].number + 1) ++j;
                section += Uint(written[i].number) + " " + Uint(j - i + 1) + "\r\n";
            }
            char line[32];
            std::snprintf(line, sizeof line, "%010" PRIu64 " %05u n\r\n", written[i].offset, written[i].generation);
            section += line;
        }
        out += section + "trailer\r\n<< /Size " + Uint(size) + entries + " >>\r\n";
    }
    out += "startxref\r\n" + Uint(section_at) + "\r\n%%EOF\r\n";

    // One write: the objects come first in it and the trailer and %%EOF
    // last, so a write cut short leaves no complete update.
    doc.pages_offset = start;
    doc.xref_offset = static_cast<uint32_t>(section_at);
    if (!Flushed(doc.out, WriteBytes(doc.out, out.data(), out.size())))
        return out.size() > pages_end ? PELLUCID_E_WRITE_TRAILER : PELLUCID_E_WRITE_PAGES;
    return PELLUCID_APPEND_FAST;
}

}  // namespace pellucid
