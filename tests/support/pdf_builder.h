// SPDX-License-Identifier: Apache-2.0
// Small PDF files built in the test itself, for cases about one key or one
// byte of the layout: objects, cross-reference sections of 20-byte entries
// and trailers, with correct offsets.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace pellucid_test {

struct PdfObject {
    unsigned number;
    std::string body;  // between "N 0 obj" and "endobj"
};

struct PdfSection {
    std::vector<PdfObject> objects;
    std::string trailer;  // the dictionary; "{prev}" becomes the previous section's offset
};

// "%PDF-1.4", then each section: its objects, an xref listing them (the
// first section also lists object 0 as free), its trailer, startxref and
// %%EOF. Lines end with CR LF.
inline std::string BuildPdf(const std::vector<PdfSection>& sections) {
    std::string pdf = "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n";
    long previous = -1;
    for (size_t s = 0; s < sections.size(); ++s) {
        std::vector<std::pair<unsigned, size_t>> offsets;
        for (const PdfObject& o : sections[s].objects) {
            offsets.emplace_back(o.number, pdf.size());
            pdf += std::to_string(o.number) + " 0 obj\r\n" + o.body + "\r\nendobj\r\n";
        }
        const size_t xref = pdf.size();
        pdf += "xref\r\n";
        if (s == 0) pdf += "0 1\r\n0000000000 65535 f\r\n";
        for (const auto& [number, offset] : offsets) {
            char entry[64];
            std::snprintf(entry, sizeof entry, "%u 1\r\n%010zu 00000 n\r\n", number, offset);
            pdf += entry;
        }
        std::string trailer = sections[s].trailer;
        if (const size_t at = trailer.find("{prev}"); at != std::string::npos)
            trailer.replace(at, 6, std::to_string(previous));
        pdf += "trailer\r\n" + trailer + "\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n";
        previous = static_cast<long>(xref);
    }
    return pdf;
}

// A general-layout file of one page: catalog 1, Pages 4, Info 5, page 7.
inline std::vector<PdfObject> FirmwareObjects(const std::string& kids = "[7 0 R]") {
    return {
        {1, "<< /Type /Catalog /Pages 4 0 R >>"},
        {4, "<< /Type /Pages /Kids " + kids + " /Count 1 >>"},
        {5, "<< /CreationDate (D:20240301102030+01'00') /Creator (Firmware) /Producer (Scanner 2.1) >>"},
        {7, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 72 72] >>"},
    };
}
inline const char kFirmwareTrailer[] = "<< /Size 8 /Root 1 0 R /Info 5 0 R >>";

}  // namespace pellucid_test
