// SPDX-License-Identifier: Apache-2.0
#include "writer/image_object.h"

#include <cstring>
#include <vector>

#include "image/fax_strip.h"
#include "image/file_byte_source.h"
#include "image/jpeg_header.h"
#include "image/whole_file.h"
#include "platform/file_window.h"
#include "writer/pdf_output.h"
#include "writer/stream_copy.h"

namespace pellucid {

namespace {

// The colour space lines of a JPEG image. An RGB JPEG is written as
// /DeviceRGB; grayscale and CMYK frames get their own space, since readers
// decode them wrongly as RGB. Adobe CMYK JPEGs store inverted samples, which
// /Decode undoes. Null when a seek or read of the file failed (the frame may
// be there, unread: the page must fail rather than be written in a guessed
// colour space), and when a file of some bytes is no JPEG, has no frame,
// has a frame of another pixel size than the caller's, has no scan data
// after its frame, or is cut short before its end-of-image marker (readers
// would draw nothing, garbage or a broken image). An empty file
// has no header and is written as before, as /DeviceRGB.
template <class Source>
const char* JpegColorSpace(Source& source, uint32_t length, const ImageInfo& info) {
    if (length == 0) return "  /ColorSpace /DeviceRGB\r\n";
    JpegHeader header;
    const bool is_jpeg = ReadJpegHeader(source, &header);
    if (source.Failed()) return nullptr;
    if (!IsSoundJpegPage(header, is_jpeg, static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height)))
        return nullptr;
    // A file cut short would be copied as a broken image.
    if (!JpegEndsWhole(source, length, header)) return nullptr;
    if (header.components == 1) return "  /ColorSpace /DeviceGray\r\n";
    if (header.components == 4)
        return header.adobe ? "  /ColorSpace /DeviceCMYK\r\n  /Decode [1 0 1 0 1 0 1 0]\r\n"
                            : "  /ColorSpace /DeviceCMYK\r\n";
    return "  /ColorSpace /DeviceRGB\r\n";
}

const char kEndImage[] = "\r\nendstream\r\nendobj\r\n";

// whole, when given, holds the file (read already, or lent by the caller).
bool WriteJpegImage(PdfOutput& out, platform::FileHandle image, const uint32_t* size, WholeFile* whole,
                    const PageRecord& record, const PageNumbers& numbers, const ObjectKey* key) {
    uint32_t length = 0;
    if (whole != nullptr) length = whole->size();
    else if (size != nullptr) length = *size;
    else if (!platform::FileSize(image, &length)) return false;
    // A small file is read whole; a larger one's header window serves the
    // copy as far as it holds.
    const char* color = nullptr;
    HeldBytes held;
    WholeFile read;
    FileByteSource source(image, length);
    if (whole == nullptr && length <= FileByteSource::kWholeFileBytes) {
        if (!read.Read(image, length)) return false;
        whole = &read;
    }
    if (whole != nullptr) {
        color = JpegColorSpace(*whole, length, record.image);
        held = whole->Held();
    } else {
        color = JpegColorSpace(source, length, record.image);
        held = source.Window();
    }
    uint32_t stored = 0;
    if (color == nullptr || !StoredLength(key, length, &stored)) return false;
    return WriteFormatted(out,
                          "%u 0 obj\r\n<<\r\n  /Type /XObject\r\n  /Subtype /Image\r\n  /Filter /DCTDecode\r\n"
                          "  /Width %d\r\n  /Height %d\r\n  /Length %u\r\n  /BitsPerComponent 8\r\n"
                          "%s>>\r\nstream\r\n",
                          numbers.image_object, record.image.width, record.image.height, stored, color) &&
           CopyStream(out, image, StreamCopy{0, length, true, key, held}) && WriteText(out, kEndImage);
}

bool WriteFaxImage(PdfOutput& out, platform::FileHandle image, const uint32_t* size, WholeFile* whole,
                   const PageRecord& record, const PageNumbers& numbers, const ObjectKey* key) {
    // The strip is CCITT data of the caller's columns and rows: a TIFF that
    // states another size would be decoded into garbage.
    FaxStripInfo strip;
    FaxImageFacts facts;
    // What the locator read (the window, the strip it scanned) serves the
    // copy as far as it holds the strip.
    uint32_t known = 0;
    const bool sized = whole != nullptr  ? (known = whole->size(), true)
                       : size != nullptr ? (known = *size, true)
                                         : platform::FileSize(image, &known);
    FileByteSource source = sized ? FileByteSource(image, known) : FileByteSource(image);
    std::vector<unsigned char> held_strip;
    WholeFile read;
    HeldBytes held;
    if (whole == nullptr && sized && known <= FileByteSource::kWholeFileBytes) {
        // A small file is read whole: one read for the directory, the scan
        // of the strip and its copy.
        if (!read.Read(image, known)) return false;
        whole = &read;
    }
    if (whole != nullptr) {
        if (!LocateFaxStripScanned(*whole, &strip, &facts)) return false;
        held = whole->Held();
    } else {
        if (!LocateFaxStripInFile(source, &strip, &facts, &held_strip)) return false;
        held = held_strip.empty() ? source.Window() : HeldBytes{held_strip.data(), strip.strip_offset, strip.strip_length};
    }
    if (!FaxSizeIs(facts, static_cast<uint32_t>(record.image.width), static_cast<uint32_t>(record.image.height)))
        return false;
    const char* align = strip.byte_align == 1 ? "    /EncodedByteAlign true\r\n" : "";
    uint32_t stored = 0;
    if (!StoredLength(key, strip.strip_length, &stored)) return false;
    return WriteFormatted(out,
                          "%u 0 obj\r\n<<\r\n  /Type /XObject\r\n  /Subtype /Image\r\n  /Filter /CCITTFaxDecode\r\n"
                          "  /Width %d\r\n  /Height %d\r\n  /Length %u\r\n  /BitsPerComponent 1\r\n"
                          "  /ColorSpace /DeviceGray\r\n  /Decode [0 1]\r\n  /BlackIs1 true\r\n"
                          "  /DecodeParms\r\n  <<\r\n    /K 0\r\n    /Columns %d\r\n%s  >>\r\n>>\r\nstream\r\n",
                          numbers.image_object, record.image.width, record.image.height, stored,
                          record.image.width, align) &&
           CopyStream(out, image,
                      StreamCopy{strip.strip_offset, strip.strip_length, strip.natural_bit_order == 1, key, held}) &&
           WriteText(out, kEndImage);
}

}  // namespace

namespace {

bool WriteImage(PdfOutput& out, platform::FileHandle image, const uint32_t* size, WholeFile* whole,
                PageRecord* record, const PageNumbers& numbers, ObjectKey* key) {
    if (!OutputSize(out, &record->image_offset)) return false;
    if (key != nullptr) {
        key->object_number = numbers.image_object;
        key->generation = 0;
    }
    switch (record->image.kind) {
        case PELLUCID_IMAGE_JPEG: return WriteJpegImage(out, image, size, whole, *record, numbers, key);
        case PELLUCID_IMAGE_FAX: return WriteFaxImage(out, image, size, whole, *record, numbers, key);
        default: return false;
    }
}

}  // namespace

bool WriteImageObject(PdfOutput& out, platform::FileHandle image, PageRecord* record,
                      const PageNumbers& numbers, ObjectKey* key) {
    return WriteImage(out, image, nullptr, nullptr, record, numbers, key);
}

bool WriteImageObject(PdfOutput& out, platform::FileHandle image, uint32_t image_size, PageRecord* record,
                      const PageNumbers& numbers, ObjectKey* key) {
    return WriteImage(out, image, &image_size, nullptr, record, numbers, key);
}

bool WriteImageObjectFromMemory(PdfOutput& out, const unsigned char* image, uint32_t image_size, PageRecord* record,
                                const PageNumbers& numbers, ObjectKey* key) {
    WholeFile whole;
    whole.Lend(image, image_size);
    return WriteImage(out, platform::kInvalidFile, nullptr, &whole, record, numbers, key);
}

}  // namespace pellucid
