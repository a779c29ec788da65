// SPDX-License-Identifier: Apache-2.0
#include "document_facts.h"

#include <cstdio>
#include <cstdlib>

namespace vornex {
namespace {

// Turns a document's producer and date into the texts a PDF carries: PdfDate for the Info
// dictionary, and PdfaMetadata, which builds on XmpDate, for the XMP packet. Both date forms print
// the same fields and leave the offset to Zone, so they name the same moment and differ only in
// punctuation. No state is kept between calls.
std::string Zone(int32_t minutes, const char* separator, const char* closing) {
    if (minutes == 0) return "Z";
    char buffer[32];
    const int32_t a = std::abs(minutes);
    // The sign comes from minutes because a has lost it: -30 has zero hours, yet must give
    // "-00'30'" in the PDF form.
    std::snprintf(buffer, sizeof buffer, "%c%02d%s%02d%s", minutes < 0 ? '-' : '+', static_cast<int>(a / 60 % 100),
                  separator, static_cast<int>(a % 60), closing);
    return buffer;
}

// One pass over the input, so the '&' of an added entity is not escaped again. Quotes stay as they
// are: the result suits element content, not attribute values.
std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string PrintableAscii(const char* text, size_t max_length) {
    std::string out;
    // The length is tested first, so a field filled to its end needs no terminator.
    for (size_t i = 0; i < max_length && text[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return out;
}

std::string PdfDate(const DocumentDate& d) {
    char buffer[64];
    // The remainders keep fields from outgrowing their columns: year 12024 prints as 2024.
    std::snprintf(buffer, sizeof buffer, "D:%04d%02d%02d%02d%02d%02d", static_cast<int>(d.year % 10000),
                  static_cast<int>(d.month % 100), static_cast<int>(d.day % 100), static_cast<int>(d.hour % 100),
                  static_cast<int>(d.minute % 100), static_cast<int>(d.second % 100));
    // An offset of 90 gives "+01'30'" here and "+01:30" in XmpDate.
    return buffer + Zone(d.utc_offset_minutes, "'", "'");
}

std::string XmpDate(const DocumentDate& d) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(d.year % 10000),
                  static_cast<int>(d.month % 100), static_cast<int>(d.day % 100), static_cast<int>(d.hour % 100),
                  static_cast<int>(d.minute % 100), static_cast<int>(d.second % 100));
    return buffer + Zone(d.utc_offset_minutes, ":", "");
}

std::string PdfaMetadata(const DocumentFacts& facts) {
    // Only the XMP copy is escaped; an XML parser gives back the plain text, which therefore still
    // equals the Info entry.
    const std::string producer = XmlEscaped(facts.producer);
    const std::string date = XmpDate(facts.date);
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
           "<pdfaid:part>1</pdfaid:part>\n"
           "<pdfaid:conformance>B</pdfaid:conformance>\n"
           "</rdf:Description>\n"
           "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
           "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n"
           "<xmp:ModifyDate>" + date + "</xmp:ModifyDate>\n"
           "<xmp:CreatorTool>" + producer + "</xmp:CreatorTool>\n"
           "</rdf:Description>\n"
           "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
           "<pdf:Producer>" + producer + "</pdf:Producer>\n"
           "</rdf:Description>\n"
           "</rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>";
}

}  // namespace vornex
