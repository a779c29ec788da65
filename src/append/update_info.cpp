// SPDX-License-Identifier: Apache-2.0
// The general update's document information: a new version of Info with
// /ModDate now, and of the XMP metadata with the same date, so that the two
// agree (PDF/A wants them to).
#include <cstdio>
#include <string>
#include <vector>

#include "append/update_parts.h"
#include "pellucid.h"
#include "security/object_encryption.h"
#include "writer/info_object.h"
#include "writer/object_version.h"

namespace pellucid {
namespace {

using pdfread::ObjectRef;
using pdfread::PdfObject;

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

bool InfoVersion(const GeneralUpdate& plan, const ObjectKey* key, ObjectRef info_ref, const platform::LocalTime& now,
                 std::string* text) {
    char zone[16];
    if (!FormatTimeZoneSuffix(now.utc_offset_minutes, zone, sizeof zone)) return false;
    char date_text[64];
    std::snprintf(date_text, sizeof date_text, "D:%04d%02d%02d%02d%02d%02d%s", now.year, now.month, now.day,
                  now.hour, now.minute, now.second, zone);
    // The old entries keep their bytes: in an encrypted file the new
    // version has the old one's number, hence its key.
    std::string date;
    if (!StringToken(key, info_ref, date_text, &date)) return false;
    std::vector<EntryText> entries;
    bool dated = false;
    for (const pdfread::DictEntry& e : plan.info.entries) {
        if (e.first == "ModDate") {
            if (dated) continue;
            entries.push_back({e.key_raw, date});
            dated = true;
            continue;
        }
        std::string value;
        if (!ValueToken(plan, key, info_ref, e.second, &value)) return false;
        entries.push_back({e.key_raw, value});
    }
    if (!dated) entries.push_back({"/ModDate", date});
    *text = DictionaryVersion(info_ref.number, info_ref.generation, entries);
    return true;
}

// Empty text: the packet is none we can change, and keeps its version.
bool MetadataVersion(const GeneralUpdate& plan, const ObjectKey* key, const platform::LocalTime& now,
                     std::string* text) {
    text->clear();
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
    if (!SetXmpDate(&xmp, "xmp:ModifyDate", iso)) return true;
    if (xmp.find("xmp:MetadataDate") != std::string::npos) SetXmpDate(&xmp, "xmp:MetadataDate", iso);
    const ObjectRef r = plan.metadata_ref;
    // Under the metadata's own number, hence its own key.
    if (key != nullptr && !key->plain_metadata && !EncryptObjectData(*key, r.number, r.generation, &xmp))
        return false;
    // The new version is stored unfiltered.
    std::vector<EntryText> entries;
    for (const pdfread::DictEntry& e : plan.metadata.entries) {
        if (e.first == "Length" || e.first == "Filter" || e.first == "DecodeParms" || e.first == "DL") continue;
        std::string value;
        if (!ValueToken(plan, key, r, e.second, &value)) return false;
        entries.push_back({e.key_raw, value});
    }
    *text = StreamVersion(r.number, r.generation, entries, xmp);
    return true;
}

}  // namespace

int32_t AddInfoVersions(const GeneralUpdate& plan, ObjectRef info_ref, const platform::LocalTime& now,
                        UpdateText* text) {
    std::string info;
    if (!InfoVersion(plan, text->key, info_ref, now, &info)) return PELLUCID_E_WRITE_INFO;
    text->AddObject(info_ref, info);
    if (plan.has_metadata) {
        std::string metadata;
        if (!MetadataVersion(plan, text->key, now, &metadata)) return PELLUCID_E_WRITE_INFO;
        if (!metadata.empty()) text->AddObject(plan.metadata_ref, metadata);
    }
    return PELLUCID_APPEND_FAST;
}

}  // namespace pellucid
