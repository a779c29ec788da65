// SPDX-License-Identifier: Apache-2.0
// Cross-reference sections: the full table of a native document, whose
// text feeds the close-time digest, and the subsections of an update.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer/pdf_output.h"
#include "writer/page_list.h"

namespace pellucid {

// What the full table of a native document lists: Catalog, Pages and Info
// offsets, three entries per page in page order (free entries for a page
// that was not written), and the Encrypt dictionary's when encrypted.
struct NativeXref {
    uint32_t catalog_offset = 0;
    uint32_t pages_offset = 0;
    uint32_t info_offset = 0;
    const PageList* pages = nullptr;
    bool encrypted = false;
    uint32_t encrypt_offset = 0;
};

// Writes "xref" and the one subsection from object 0, and records its
// offset first. The digest hook: an MD5 runs over digest_input, then over
// every entry line but the Encrypt dictionary's, and its 32 hex digits
// replace *close_digest (the /ID of a plain document).
bool WriteNativeXrefTable(PdfOutput& out, const NativeXref& table,
                          const std::vector<unsigned char>& digest_input, std::string* close_digest,
                          uint32_t* offset);

// What an update's section lists: the new Pages and Info objects, each in
// a subsection of one entry, then the appended pages' objects from
// first_page_object on (free entries for a page that was not written).
struct UpdateXref {
    uint32_t pages_number = 0;
    uint32_t pages_offset = 0;
    uint32_t info_number = 0;
    uint32_t info_offset = 0;
    int64_t first_page_object = 0;
    const PageList* pages = nullptr;
};

// Writes "xref" and the three subsections, and records its offset first.
bool WriteUpdateXrefSection(PdfOutput& out, const UpdateXref& section, uint32_t* offset);

// The head of a cross-reference stream an update of a file in that form
// writes as object self: rows of 1, offset_width and 2 bytes for the
// objects /Index names, length bytes of them unfiltered, and the trailer's
// entries (each with its leading space) after /Length; its data, then
// "endstream", follow.
inline std::string UpdateXrefStreamHead(const std::string& self, const std::string& size, int offset_width,
                                        const std::string& index, const std::string& length,
                                        const std::string& entries) {
    return self + " 0 obj\r\n<< /Type /XRef /Size " + size + " /W [1 " + std::to_string(offset_width) +
           " 2] /Index [" + index + "] /Length " + length + entries + " >>\r\nstream\r\n";
}

}  // namespace pellucid
