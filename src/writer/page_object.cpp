// SPDX-License-Identifier: Apache-2.0
#include "writer/page_object.h"

#include "writer/page_geometry.h"
#include "writer/pdf_output.h"

namespace pellucid {

// Writes the Page object in one formatted call, taking its own number and its content stream's
// from the image number: image 4 gives content 5 and page 6.
bool WritePageObject(PdfOutput& out, PageRecord* record, const PageNumbers& numbers) {
    if (!OutputSize(out, &record->page_offset)) return false;
    const PageGeometry g = ComputePageGeometry(record->image);
    // Hundredths are split into whole and fraction with integers, so 23976 prints as 239.76 and
    // 61205 keeps its zero as 612.05.
    return WriteFormatted(out,
                          "%u 0 obj\r\n\t<<\r\n\t/Type /Page\r\n\t/Parent %u 0 R\r\n\t/Resources\r\n\t\t<<\r\n"
                          "\t\t/XObject <</Im%u %u 0 R>>\r\n\t\t/ProcSet [/PDF /ImageC]\r\n\t\t>>\r\n"
                          "\t/MediaBox [0 0 %u.%02u %u.%02u]\r\n\t/Contents [%u 0 R]\r\n\t>>\r\nendobj\r\n",
                          numbers.image_object + 2, numbers.parent, numbers.image_name, numbers.image_object,
                          g.width / 100, g.width % 100, g.height / 100, g.height % 100, numbers.image_object + 1);
}

}  // namespace pellucid
