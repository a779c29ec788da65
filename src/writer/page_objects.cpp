// SPDX-License-Identifier: Apache-2.0
#include "writer/page_objects.h"

#include "image/fax_strip.h"
#include "image/file_byte_source.h"
#include "image/jpeg_header.h"
#include "security/byte_routines.h"
#include "writer/pdf_output.h"
#include "writer/stream_copy.h"

namespace pellucid {

// Writes a page as three consecutive objects: the image with compressed bytes copied from its
// file, a content stream that scales it to the page, and the Page object that refers to both. The
// last two take the image's number plus 1 and plus 2. Content stream and Page compute their size
// from the same record, so the image fills the MediaBox. Each writer stores its offset in the
// record before any output, and the two stream writers point a supplied key at their own object
// before using it.
PageGeometry ComputePageGeometry(const ImageInfo& image) {
    const auto w = static_cast<uint32_t>(image.width), h = static_cast<uint32_t>(image.height);
    const auto xres = static_cast<uint32_t>(image.x_resolution), yres = static_cast<uint32_t>(image.y_resolution);
    // The division must come before the factor 72: 1275 pixels at 200 give 637, not 637.5, and so
    // 45864, or 458.64 points.
    return {w * 100u / xres * 72u, h * 100u / yres * 72u};
}

namespace {

// The colour space lines of a JPEG image. An RGB JPEG, or one whose frame
// cannot be found, is written as /DeviceRGB; grayscale and CMYK frames get
// their own space, since readers decode them wrongly as RGB. Adobe CMYK
// JPEGs store inverted samples, which /Decode undoes. Null when a seek or
// read of the file failed: the frame may be there, unread, and the page
// must fail rather than be written in a guessed colour space.
const char* JpegColorSpace(platform::FileHandle image) {
    FileByteSource source(image);
    JpegHeader header;
    const bool found = ReadJpegHeader(source, &header) && header.has_frame;
    // This is asked before the result is used, because a read error would otherwise pass for a
    // JPEG without a frame and end up as RGB.
    if (source.Failed()) return nullptr;
    if (found) {
        if (header.components == 1) return "  /ColorSpace /DeviceGray\r\n";
        if (header.components == 4)
            return header.adobe ? "  /ColorSpace /DeviceCMYK\r\n  /Decode [1 0 1 0 1 0 1 0]\r\n"
                                : "  /ColorSpace /DeviceCMYK\r\n";
    }
    return "  /ColorSpace /DeviceRGB\r\n";
}

const char kEndImage[] = "\r\nendstream\r\nendobj\r\n";

bool WriteJpegImage(platform::FileHandle out, platform::FileHandle image, const PageRecord& record,
                    const PageNumbers& numbers, const ObjectKey* key) {
    // One length serves as /Length and as the number of bytes copied from offset 0, so the
    // dictionary and the data agree.
    uint32_t length = 0;
    if (!platform::FileSize(image, &length)) return false;
    const char* color = JpegColorSpace(image);
    if (color == nullptr) return false;
    return WriteFormatted(out,
                          "%u 0 obj\r\n<<\r\n  /Type /XObject\r\n  /Subtype /Image\r\n  /Filter /DCTDecode\r\n"
                          "  /Width %d\r\n  /Height %d\r\n  /Length %u\r\n  /BitsPerComponent 8\r\n"
                          "%s>>\r\nstream\r\n",
                          numbers.image_object, record.image.width, record.image.height, length, color) &&
           CopyStream(out, image, StreamCopy{0, length, true, key}) && WriteText(out, kEndImage);
}

bool WriteFaxImage(platform::FileHandle out, platform::FileHandle image, const PageRecord& record,
                   const PageNumbers& numbers, const ObjectKey* key) {
    // The strip alone is embedded, not the file around it, so its offset and length drive both the
    // copy and /Length. Locating it first means a failure here leaves no partial object.
    FaxStripInfo strip;
    if (!LocateFaxStrip(image, &strip)) return false;
    const char* align = strip.byte_align == 1 ? "    /EncodedByteAlign true\r\n" : "";
    // /Columns repeats the image width because the fax filter otherwise assumes 1728 pixels a row
    // and would split the rows wrongly. /K 0 declares one-dimensional coding.
    return WriteFormatted(out,
                          "%u 0 obj\r\n<<\r\n  /Type /XObject\r\n  /Subtype /Image\r\n  /Filter /CCITTFaxDecode\r\n"
                          "  /Width %d\r\n  /Height %d\r\n  /Length %u\r\n  /BitsPerComponent 1\r\n"
                          "  /ColorSpace /DeviceGray\r\n  /Decode [0 1]\r\n  /BlackIs1 true\r\n"
                          "  /DecodeParms\r\n  <<\r\n    /K 0\r\n    /Columns %d\r\n%s  >>\r\n>>\r\nstream\r\n",
                          numbers.image_object, record.image.width, record.image.height, strip.strip_length,
                          record.image.width, align) &&
           CopyStream(out, image, StreamCopy{strip.strip_offset, strip.strip_length, strip.natural_bit_order == 1, key}) &&
           WriteText(out, kEndImage);
}

}  // namespace

bool WriteImageObject(platform::FileHandle out, platform::FileHandle image, PageRecord* record,
                      const PageNumbers& numbers, ObjectKey* key) {
    if (!OutputSize(out, &record->image_offset)) return false;
    // The caller's key is changed in place and stays set to this object afterwards.
    if (key != nullptr) {
        key->object_number = numbers.image_object;
        key->generation = 0;
    }
    switch (record->image.kind) {
        case PELLUCID_IMAGE_JPEG: return WriteJpegImage(out, image, *record, numbers, key);
        case PELLUCID_IMAGE_FAX: return WriteFaxImage(out, image, *record, numbers, key);
        default: return false;
    }
}

bool WriteContentStream(platform::FileHandle out, PageRecord* record, const PageNumbers& numbers,
                        ObjectKey* key) {
    if (!OutputSize(out, &record->content_offset)) return false;
    const PageGeometry g = ComputePageGeometry(record->image);
    // The body is built before the object header because its length goes into /Length. The cm
    // matrix stretches the unit square in which an image is drawn to the page size.
    TextPiece body;
    if (!FormatPiece(&body, "\tq\r\n\t%u.%02u 0 0 %u.%02u 0 0 cm\r\n\t/Im%u Do\r\n\tQ", g.width / 100,
                     g.width % 100, g.height / 100, g.height % 100, numbers.image_name))
        return false;
    const uint32_t object = numbers.image_object + 1;
    TextPiece head;
    if (!FormatPiece(&head, "%u 0 obj\r\n\t<</Length %zu>>\r\n\tstream\r\n", object, body.length)) return false;
    if (key != nullptr) {
        key->object_number = object;
        key->generation = 0;
        unsigned char input[10];
        // The body is encrypted in place after the header was formatted; RC4 keeps the length, so
        // /Length still holds. The header itself stays readable.
        BuildObjectKeyInput(*key, input);
        if (!Rc4Buffer(reinterpret_cast<unsigned char*>(body.data), body.length, input, sizeof input, kObjectKeyBits))
            return false;
    }
    // The line break before endstream is not counted in /Length.
    return WritePiece(out, head) && WritePiece(out, body) && WriteText(out, "\r\n\tendstream\r\nendobj\r\n");
}

bool WritePageObject(platform::FileHandle out, PageRecord* record, const PageNumbers& numbers) {
    if (!OutputSize(out, &record->page_offset)) return false;
    const PageGeometry g = ComputePageGeometry(record->image);
    // The /Im name here must match the one the content stream draws, which holds because both use
    // numbers.image_name.
    return WriteFormatted(out,
                          "%u 0 obj\r\n\t<<\r\n\t/Type /Page\r\n\t/Parent %u 0 R\r\n\t/Resources\r\n\t\t<<\r\n"
                          "\t\t/XObject <</Im%u %u 0 R>>\r\n\t\t/ProcSet [/PDF /ImageC]\r\n\t\t>>\r\n"
                          "\t/MediaBox [0 0 %u.%02u %u.%02u]\r\n\t/Contents [%u 0 R]\r\n\t>>\r\nendobj\r\n",
                          numbers.image_object + 2, numbers.parent, numbers.image_name, numbers.image_object,
                          g.width / 100, g.width % 100, g.height / 100, g.height % 100, numbers.image_object + 1);
}

}  // namespace pellucid
