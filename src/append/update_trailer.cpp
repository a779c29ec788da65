// SPDX-License-Identifier: Apache-2.0
// The general update's cross-reference section and trailer: the trailer's
// entries taken from the file's newest one, the new /ID, the standard's
// /Size; the section's bytes are the writer's (writer/update_section.h).
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "append/update_parts.h"
#include "pellucid.h"
#include "platform/crypto_context.h"
#include "shared/hex_text.h"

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
        shared::AppendHex(digest, sizeof digest, shared::HexDigits::kLower, &hex);
    } else {
        // Without a digest the identifier still changes with the update.
        const size_t bytes = std::strlen(seed) < 16 ? std::strlen(seed) : 16;
        shared::AppendHex(reinterpret_cast<const unsigned char*>(seed), bytes, shared::HexDigits::kLower, &hex);
    }
    return "<" + hex + ">";
}

}  // namespace

int32_t AddSection(const GeneralUpdate& plan, ObjectRef info_ref, uint64_t next, const platform::LocalTime& now,
                   UpdateText* text) {
    UpdateSection section;
    section.offset = text->Offset();
    section.trailer_entries = " /Root " + plan.trailer.Get("Root")->raw + " /Info " + RefText(info_ref) + " /Prev " +
                              std::to_string(plan.startxref);
    // An encrypted file keeps its /ID: the keys are computed from it. So
    // does a file whose /ID is an indirect object (the format wants a
    // direct one only beside /Encrypt): the reference stays, to the
    // identifier the object holds.
    if (const PdfObject* id = plan.trailer.Get("ID");
        id != nullptr && (text->key != nullptr || id->kind == PdfObject::Kind::kReference))
        section.trailer_entries += " /ID " + id->raw;
    else if (id != nullptr && id->kind == PdfObject::Kind::kArray && id->items.size() == 2 &&
             id->items[0].kind == PdfObject::Kind::kString)
        section.trailer_entries += " /ID [" + id->items[0].raw + " " +
                                   NewIdentifier(id->items[0].text, plan.startxref, section.offset, now) + "]";
    for (const pdfread::DictEntry& e : plan.trailer.entries)
        if (!SectionKey(e.first)) section.trailer_entries += " " + e.key_raw + " " + e.second.raw;

    section.entries = text->objects;
    std::sort(section.entries.begin(), section.entries.end(),
              [](const SectionEntry& a, const SectionEntry& b) { return a.number < b.number; });
    // The standard's /Size: one more than the highest number.
    section.stream_form = plan.stream_form;
    if (plan.stream_form) {
        section.stream_number = static_cast<uint32_t>(next);
        section.size = next + 1;
    } else {
        section.size = std::max<uint64_t>(next, section.entries.back().number + 1);
    }
    std::string bytes;
    if (!UpdateSectionText(section, &bytes)) return PELLUCID_E_WRITE_XREF;
    text->bytes += bytes;
    return PELLUCID_APPEND_FAST;
}

}  // namespace pellucid
