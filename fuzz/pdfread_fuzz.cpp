// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a PDF for the structure reader, in memory: the tail and
// every cross-reference section (tables, streams, hybrids, /Prev chains),
// the page tree, the Info dictionary and every object the sections name
// (from the file or from object streams). Anything goes but a crash, a
// sanitizer report or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdfread/byte_source.h"
#include "pdfread/page_tree.h"

using namespace pellucid::pdfread;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
    PdfDocument doc;
    if (doc.Open(source) != ReadError::kNone) return 0;
    PageTree tree;
    if (ReadPageTree(doc, &tree) == ReadError::kNone) {
        for (size_t i = 0; i < tree.nodes.size(); ++i)
            for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"})
                (void)InheritedAttribute(tree, static_cast<int32_t>(i), key);
    }
    if (const PdfObject* info = doc.Trailer().Get("Info")) {
        PdfObject value;
        (void)doc.Follow(*info, &value);
    }
    size_t looked_up = 0;
    for (const auto& [number, entry] : doc.Xref().entries) {
        if (++looked_up > 4096) break;
        uint32_t generation = 0;
        if (!doc.InUse(number, &generation)) continue;
        PdfObject o;
        (void)doc.Resolve({number, generation}, &o);
    }
    return 0;
}
