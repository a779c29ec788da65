// SPDX-License-Identifier: Apache-2.0
#include "image/jpeg_image.h"

#include "image/exif_orientation.h"
#include "image/jpeg_header.h"

namespace pellucid {
namespace {

// Turns what a JPEG's markers say into a report, and on request into a page whose data is the
// whole file, unchanged. Both entry points go through Read: ProbeJpeg passes no page and keeps the
// facts, while ReadJpegPage passes one and keeps only the refusal text. All the checks run before
// the page is touched, so a refused file leaves it as reset.
bool Read(SizedSource& source, ImageFacts* facts, ImagePage* page) {
    JpegHeader h;
    facts->kind = ImageFileKind::kJpeg;
    facts->description = "JPEG file";
    if (!ReadJpegHeader(source.source, &h) || !h.has_frame || h.width == 0 || h.height == 0) {
        facts->refusal = "JPEG file without a readable frame header";
        return false;
    }
    if (!h.has_scan_data) {
        facts->refusal = "JPEG file with no image data after its frame header";
        return false;
    }
    // Needs the scan data offset in h, so it must stay below the has_scan_data check.
    if (!JpegEndsWhole(source.source, source.size, h)) {
        facts->refusal = "truncated JPEG (no end-of-image marker)";
        return false;
    }
    if (h.components != 1 && h.components != 3 && h.components != 4) {
        facts->refusal = "JPEG file with " + std::to_string(h.components) + " colour components: not supported";
        return false;
    }
    facts->description = h.components == 1 ? "grey JPEG" : h.components == 3 ? "colour JPEG" : "CMYK JPEG";
    facts->pages = 1;
    facts->width = h.width;
    facts->height = h.height;
    // JFIF wins over EXIF. Units of 0 give only an aspect ratio, so such a file falls through to
    // its EXIF resolution. Values per centimetre are scaled to inches: 118 becomes 299.72 dpi.
    if (h.has_jfif_density && (h.jfif_units == 1 || h.jfif_units == 2)) {
        const double scale = h.jfif_units == 2 ? 2.54 : 1.0;
        facts->x_dpi = h.jfif_x * scale;
        facts->y_dpi = h.jfif_y * scale;
    } else if (h.has_exif_resolution && (h.exif_unit == 2 || h.exif_unit == 3)) {
        const double scale = h.exif_unit == 3 ? 2.54 : 1.0;
        facts->x_dpi = h.exif_x * scale;
        facts->y_dpi = h.exif_y * scale;
    }
    facts->orientation = ReadJpegOrientation(source.source);
    facts->action = facts->orientation == 1 ? "JPEG data copied" : "JPEG data copied, page turned to its EXIF orientation";
    if (page != nullptr) {
        page->x_dpi = facts->x_dpi;
        page->y_dpi = facts->y_dpi;
        page->orientation = facts->orientation;
        page->action = facts->action;
        ImageStream& img = page->image;
        img.width = h.width;
        img.height = h.height;
        img.bits = 8;
        img.filter = StreamFilter::kDct;
        img.color = h.components == 1 ? ColorModel::kGray : h.components == 3 ? ColorModel::kRgb : ColorModel::kCmyk;
        // Adobe's four-component files store their ink values inverted. The samples are copied as
        // they stand, so the page has to carry this flag.
        img.adobe_inverted = h.components == 4 && h.adobe;
        StreamPiece whole;
        whole.from_file = true;
        whole.offset = 0;
        whole.length = source.size;
        img.pieces.push_back(whole);
    }
    return true;
}

}  // namespace

bool ProbeJpeg(SizedSource& source, ImageFacts* facts) {
    *facts = ImageFacts{};
    return Read(source, facts, nullptr);
}

bool ReadJpegPage(SizedSource& source, ImagePage* out, std::string* refusal) {
    *out = ImagePage{};
    ImageFacts facts;
    if (!Read(source, &facts, out)) {
        *refusal = facts.refusal;
        return false;
    }
    return true;
}

}  // namespace pellucid
