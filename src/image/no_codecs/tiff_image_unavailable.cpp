// SPDX-License-Identifier: Apache-2.0
// Builds without libtiff (Windows) read the one TIFF shape the fifteen
// functions take, a single strip of one-dimensional Group 3 in a
// little-endian file of one page, and copy its coded data; other TIFF pages
// are refused here.
#include <cstring>

#include "image/fax_strip.h"
#include "image/tiff_image.h"

namespace pellucid {
namespace {

// Accepts a TIFF only when LocateFaxStrip finds its strip and the directory gives a usable pixel
// size, then describes the strip as a byte range of the file instead of decoding it. ProbeTiff
// makes the checks and fills the facts. ReadTiffPage runs it first and then locates the strip
// again, for the offset, length and bit order that the facts do not carry. OpenTiffPages hands out
// no reader, so page-by-page reading is refused with the text below.
constexpr char kNoDecoder[] =
    "TIFF file other than one strip of one-dimensional Group 3 fax: this build has no TIFF decoder (the Windows "
    "build reads that fax shape, JPEG, PNG and Netpbm pages)";

uint32_t Le16(const unsigned char* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t Le32(const unsigned char* p) { return Le16(p) | Le16(p + 2) << 16; }

// Pixel size and resolution of the one directory (the locator has checked
// its shape: little-endian, the required tags present).
bool ReadFaxFacts(SizedSource& s, uint32_t* width, uint32_t* height, double* x_dpi, double* y_dpi) {
    unsigned char head[8];
    if (!s.source.ReadAt(0, head, 8)) return false;
    const uint32_t ifd = Le32(head + 4);
    unsigned char count_bytes[2];
    if (!s.Holds(ifd, 2) || !s.source.ReadAt(ifd, count_bytes, 2)) return false;
    const uint32_t count = Le16(count_bytes);
    double xres = 0, yres = 0, scale = 1;
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char e[12];
        // Worked in 64 bits, because a directory offset near the top of 32 bits plus its entries
        // would wrap and pass the bounds check at the wrong place.
        const uint64_t at = uint64_t{ifd} + 2 + 12ull * i;
        if (!s.Holds(at, 12) || !s.source.ReadAt(static_cast<uint32_t>(at), e, 12)) return false;
        const uint32_t tag = Le16(e), type = Le16(e + 2);
        // A SHORT fills only the first two of the four value bytes in a little-endian file, so the
        // other two are left out.
        const uint32_t value = type == 3 ? Le16(e + 8) : Le32(e + 8);
        if (tag == 256) *width = value;
        if (tag == 257) *height = value;
        // The factor is applied after the loop, since in a directory sorted by tag the unit comes
        // after both resolutions.
        if (tag == 296 && value == 3) scale = 2.54;
        if ((tag == 282 || tag == 283) && type == 5) {
            unsigned char r[8];
            if (!s.Holds(value, 8) || !s.source.ReadAt(value, r, 8)) return false;
            const uint32_t num = Le32(r), den = Le32(r + 4);
            (tag == 282 ? xres : yres) = den != 0 ? static_cast<double>(num) / den : 0;
        }
    }
    *x_dpi = xres * scale;
    *y_dpi = yres * scale;
    // A size tag that is absent leaves the caller's value in place, so width and height must be
    // set before the call.
    return *width > 0 && *height > 0 && *width <= kMaxImageSide && *height <= kMaxImageSide;
}

}  // namespace

bool HaveTiffReader() { return false; }

bool ProbeTiff(SizedSource& source, uint32_t page, ImageFacts* facts) {
    *facts = ImageFacts{};
    facts->kind = ImageFileKind::kTiff;
    facts->description = "TIFF file";
    FaxStripInfo strip;
    if (page > 0 || !LocateFaxStrip(source.source, &strip) ||
        !ReadFaxFacts(source, &facts->width, &facts->height, &facts->x_dpi, &facts->y_dpi)) {
        facts->refusal = kNoDecoder;
        return false;
    }
    facts->description = "Group 3 fax TIFF (one-dimensional)";
    facts->pages = 1;
    facts->action = "coded data copied";
    return true;
}

bool ReadTiffPage(SizedSource& source, uint32_t page, ImagePage* out, std::string* refusal) {
    *out = ImagePage{};
    ImageFacts facts;
    FaxStripInfo strip;
    if (!ProbeTiff(source, page, &facts) || !LocateFaxStrip(source.source, &strip)) {
        *refusal = facts.refusal;
        return false;
    }
    out->x_dpi = facts.x_dpi;
    out->y_dpi = facts.y_dpi;
    out->action = facts.action;
    ImageStream& img = out->image;
    img.width = facts.width;
    img.height = facts.height;
    img.bits = 1;
    img.color = ColorModel::kGray;
    img.filter = StreamFilter::kCcitt;
    // In PDF's CCITT filter a K of 0 means purely one-dimensional Group 3 coding.
    img.ccitt_k = 0;
    img.reverse_bits = strip.natural_bit_order == 0;
    // Fill bits only pad before the line ends; readers find those alone.
    img.ccitt_byte_align = false;
    StreamPiece piece;
    piece.from_file = true;
    piece.offset = strip.strip_offset;
    piece.length = strip.strip_length;
    img.pieces.push_back(piece);
    return true;
}

// Defined, though empty, so that the deleter below deletes a complete type.
class TiffPages {};

void TiffPagesDeleter::operator()(TiffPages* pages) const { delete pages; }

std::unique_ptr<TiffPages, TiffPagesDeleter> OpenTiffPages(SizedSource&) { return nullptr; }

bool ReadTiffPage(TiffPages&, uint32_t, ImagePage*, std::string* refusal) {
    *refusal = kNoDecoder;
    return false;
}

}  // namespace pellucid
