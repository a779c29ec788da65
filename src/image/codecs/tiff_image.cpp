// SPDX-License-Identifier: Apache-2.0
#include "image/tiff_image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/bilevel_encoder.h"
#include "image/codecs/tiff_client.h"
#include "image/flate_encoder.h"

namespace pellucid {
namespace {

// The most one band of decoded rows may take (a row of tiles).
constexpr uint64_t kMaxBandBytes = 128ull << 20;

// How a page is written.
enum class TiffPlan {
    // Decide has put the reason in its refusal text, and nothing is written.
    kRefuse,
    kCopyFax,     // CCITT strips copied
    kCopyJpeg,    // one JPEG strip copied (with its tables)
    kBilevel,     // decoded, re-encoded as Group 4
    kFlate,       // decoded, Flate
    kJpegDecode,  // JPEG strips decoded to RGB or grey, Flate
};

// The tags of one page, copied out of libtiff so that the planning below needs no further tag
// reads. The initial values stand where a tag is missing and libtiff has no default for it.
struct Directory {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = 0, compression = 1, planar = 1, fill_order = 1;
    uint16_t sample_format = 1, ink_set = 1, orientation = 1;
    // Fax option bits, read only under the matching compression; otherwise they stay 0, which
    // means no options.
    uint32_t t4 = 0, t6 = 0;
    uint16_t extra_count = 0;
    uint16_t extra_kind = 0;  // of the first extra sample
    bool tiled = false;
    uint32_t tile_width = 0, tile_height = 0;
    // The number of tiles instead when the page is tiled.
    uint32_t strips = 0;
    float x_res = 0, y_res = 0;
    uint16_t res_unit = 2;
};

// Fails only when the width or height is missing. Each other tag has a fallback, and whether the
// values make sense together is left to Decide.
bool ReadDirectory(TIFF* tif, Directory* d) {
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d->width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d->height))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d->bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d->samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &d->compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &d->planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &d->fill_order);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &d->sample_format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &d->orientation);
    // The guess goes by the sample count alone: three or more samples are taken as RGB, and a page
    // with one sample as white-is-zero even when it has 8 bits.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d->photometric)) {
        // Old fax files leave it out: white is zero for one bit.
        d->photometric = d->samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    }
    if (d->samples >= 4) TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &d->ink_set);
    if (d->compression == COMPRESSION_CCITTFAX3) TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &d->t4);
    if (d->compression == COMPRESSION_CCITTFAX4) TIFFGetField(tif, TIFFTAG_GROUP4OPTIONS, &d->t6);
    uint16_t* extra = nullptr;
    // The array belongs to libtiff, so the first kind is copied out. The count goes back to 0 when
    // there is no usable array, which keeps samples - extra_count a true count of colour samples.
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &d->extra_count, &extra) && d->extra_count > 0 && extra)
        d->extra_kind = extra[0];
    else
        d->extra_count = 0;
    d->tiled = TIFFIsTiled(tif) != 0;
    if (d->tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &d->tile_width);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &d->tile_height);
    }
    d->strips = d->tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &d->x_res)) d->x_res = 0;
    // Must follow the horizontal value, which stands in for a missing vertical one.
    if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &d->y_res)) d->y_res = d->x_res;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &d->res_unit);
    return true;
}

bool IsCcitt(uint16_t c) {
    return c == COMPRESSION_CCITTRLE || c == COMPRESSION_CCITTFAX3 || c == COMPRESSION_CCITTFAX4 ||
           c == COMPRESSION_CCITTRLEW;
}

std::string CompressionWords(uint16_t c) {
    switch (c) {
        case COMPRESSION_NONE: return "uncompressed";
        case COMPRESSION_PACKBITS: return "PackBits";
        case COMPRESSION_LZW: return "LZW";
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: return "Deflate";
        case COMPRESSION_JPEG: return "JPEG";
        case COMPRESSION_OJPEG: return "old-style JPEG";
        case COMPRESSION_CCITTRLE: return "CCITT modified Huffman";
        case COMPRESSION_CCITTRLEW: return "CCITT modified Huffman (word-aligned)";
        case COMPRESSION_CCITTFAX3: return "Group 3 fax";
        case COMPRESSION_CCITTFAX4: return "Group 4 fax";
        case COMPRESSION_JBIG: return "JBIG";
        case COMPRESSION_LZMA: return "LZMA";
        case COMPRESSION_ZSTD: return "Zstandard";
        case COMPRESSION_WEBP: return "WebP";
        default: return "an unusual compression (" + std::to_string(c) + ")";
    }
}

// The page's kind in words: "bilevel", "grey", "colour", "palette", "CMYK".
std::string KindWords(const Directory& d) {
    switch (d.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK: return d.bits == 1 ? "bilevel" : "grey";
        case PHOTOMETRIC_RGB: return "colour";
        case PHOTOMETRIC_YCBCR: return "colour (YCbCr)";
        case PHOTOMETRIC_PALETTE: return "palette";
        // Four inks must remain once the extra samples are taken off: 5 samples with 1 extra is
        // still CMYK, while 5 with none is multi-ink.
        case PHOTOMETRIC_SEPARATED: return d.ink_set == INKSET_CMYK && d.samples - d.extra_count == 4 ? "CMYK" : "multi-ink";
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB: return "Lab colour";
        case PHOTOMETRIC_MASK: return "transparency mask";
        case PHOTOMETRIC_LOGL:
        case PHOTOMETRIC_LOGLUV: return "high-dynamic-range";
        default: return "unusual colour model";
    }
}

// Builds the text that opens the refusals and serves as the probe's description. An 8-bit RGB page
// with alpha under LZW becomes "colour TIFF with 8-bit samples and an alpha channel, LZW"; a
// one-bit fax page is named by its coding instead.
std::string Describe(const Directory& d) {
    if (d.bits == 1 && d.samples == 1 && IsCcitt(d.compression)) {
        if (d.compression == COMPRESSION_CCITTFAX4) return "Group 4 fax TIFF";
        if (d.compression == COMPRESSION_CCITTFAX3)
            return (d.t4 & GROUP3OPT_2DENCODING) ? "Group 3 fax TIFF (two-dimensional)" : "Group 3 fax TIFF (one-dimensional)";
        return CompressionWords(d.compression) + " fax TIFF";
    }
    std::string s = KindWords(d) + " TIFF";
    if (d.bits != 1 || d.samples != 1) s += " with " + std::to_string(d.bits) + "-bit samples";
    if (d.extra_count > 0) s += " and " + std::string(d.extra_count == 1 ? "an alpha channel" : "extra channels");
    return s + ", " + CompressionWords(d.compression);
}

// Samples that carry colour, leaving out extras. 0 marks a colour model that Decide refuses.
// Separated pages count as 4 without a look at the ink set, which Decide checks beside this.
int BaseComponents(const Directory& d) {
    switch (d.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_PALETTE: return 1;
        case PHOTOMETRIC_RGB:
        case PHOTOMETRIC_YCBCR: return 3;
        case PHOTOMETRIC_SEPARATED: return 4;
        default: return 0;
    }
}

// Decides how the page is written, or why it cannot be.
TiffPlan Decide(const Directory& d, std::string* refusal, std::string* action) {
    // The order of the tests matters. Limits and channel layout come first, since the later sums
    // and plans rely on them; then the fax copy, which needs no decoding; then the limits of the
    // decoder; and last the choice among the decoding plans and the JPEG copy. Either refusal or
    // action is set, not both.
    const std::string what = Describe(d);
    auto refuse = [&](const std::string& why) {
        *refusal = what + ": " + why;
        return TiffPlan::kRefuse;
    };
    if (d.width == 0 || d.height == 0) return refuse("the image has no pixels");
    if (d.width > kMaxImageSide || d.height > kMaxImageSide) return refuse("the image is too large");
    if (d.sample_format != SAMPLEFORMAT_UINT && d.sample_format != SAMPLEFORMAT_VOID)
        return refuse(d.sample_format == SAMPLEFORMAT_IEEEFP ? "floating-point samples are not supported"
                                                              : "signed samples are not supported");
    if (!TIFFIsCODECConfigured(d.compression)) return refuse("this compression is not supported");
    if (d.compression == COMPRESSION_OJPEG) return refuse("old-style JPEG compression is not supported");
    const int base = BaseComponents(d);
    if (base == 0 || (d.photometric == PHOTOMETRIC_SEPARATED && d.ink_set != INKSET_CMYK))
        return refuse("this colour model is not supported");
    // The extra samples must be declared. An RGB page with 4 samples and no extra-samples tag
    // fails here as 4 != 3 + 0, since nothing says what the fourth one means.
    if (d.samples != base + d.extra_count || d.extra_count > 1)
        return refuse("the channels other than colour and one alpha are not supported");
    if (d.extra_count == 1 && d.extra_kind != EXTRASAMPLE_ASSOCALPHA && d.extra_kind != EXTRASAMPLE_UNASSALPHA)
        return refuse("an extra channel that is not alpha is not supported");
    if (d.bits != 1 && d.bits != 2 && d.bits != 4 && d.bits != 8 && d.bits != 16)
        return refuse("only 1, 2, 4, 8 and 16 bits per sample are supported");
    if (d.photometric == PHOTOMETRIC_PALETTE && d.bits == 16)
        return refuse("palettes of more than 256 colours are not supported");
    // Splitting colour from alpha copies whole bytes, so samples packed several to a byte cannot
    // be split that way.
    if (d.extra_count == 1 && d.bits < 8) return refuse("alpha with fewer than 8 bits is not supported");
    // Rows end on a whole byte: 10 pixels of one bit take (10 + 7) / 8 = 2 bytes. Samples are at
    // most 5 and bits at most 16 by now, and both sides are within their limit.
    const uint64_t row_bytes = (static_cast<uint64_t>(d.width) * d.samples * d.bits + 7) / 8;
    if (row_bytes * d.height > kMaxDecodedBytes) return refuse("the image is too large to decode");

    const bool bilevel = d.bits == 1 && d.samples == 1 &&
                         (d.photometric == PHOTOMETRIC_MINISWHITE || d.photometric == PHOTOMETRIC_MINISBLACK);
    // Asked before the tile, band and plane limits, because copied strips are not decoded and
    // those limits do not concern them.
    if (bilevel && !d.tiled && (d.compression == COMPRESSION_CCITTFAX3 || d.compression == COMPRESSION_CCITTFAX4)) {
        const bool uncompressed_mode = d.compression == COMPRESSION_CCITTFAX3 ? (d.t4 & GROUP3OPT_UNCOMPRESSED) != 0
                                                                              : (d.t6 & GROUP4OPT_UNCOMPRESSED) != 0;
        // One-dimensional lines do not refer to the line above, so strips of them can be joined.
        // Group 4 codes each row against the one before and starts each strip from a white row, so
        // joined strips would decode wrongly after the first; such pages, and two-dimensional
        // Group 3 ones in several strips, are re-encoded.
        const bool one_dimensional = d.compression == COMPRESSION_CCITTFAX3 && !(d.t4 & GROUP3OPT_2DENCODING);
        if (!uncompressed_mode && (d.strips == 1 || one_dimensional)) {
            *action = d.strips == 1 ? "coded data copied" : "coded strips joined and copied";
            return TiffPlan::kCopyFax;
        }
    }
    // A width in multiples of 8 makes each tile start on a byte even at one bit a pixel. The band
    // limit counts full rows of the page: 600,000 bytes a row with tiles 256 high would be
    // 153,600,000 bytes, more than the 134,217,728 allowed.
    if (d.tiled && (d.tile_width == 0 || d.tile_height == 0 || d.tile_width % 8 != 0 ||
                    row_bytes * d.tile_height > kMaxBandBytes))
        return refuse("tiles of this size are not supported");
    // Planes are woven together by copying whole samples, which takes samples of at least one
    // byte.
    if (d.planar != PLANARCONFIG_CONTIG && d.samples > 1 && d.bits < 8)
        return refuse("separate planes of fewer than 8 bits are not supported");
    if (d.planar != PLANARCONFIG_CONTIG && d.compression == COMPRESSION_JPEG)
        return refuse("JPEG data in separate planes is not supported");
    // Takes the one-bit pages the fax copy left over: other compressions, tiles, Group 4 in
    // several strips and data in uncompressed mode.
    if (bilevel) {
        *action = HaveGroup4Encoder() ? "re-encoded as Group 4 without loss" : "re-encoded as Flate without loss";
        return TiffPlan::kBilevel;
    }
    if (d.compression == COMPRESSION_JPEG) {
        if (d.bits != 8) return refuse("JPEG with other than 8-bit samples is not supported");
        // A single strip holds the whole picture as one JPEG stream. Several strips or tiles are
        // separate streams, which one PDF image cannot hold, so those are decoded.
        if (d.extra_count == 0 && d.strips == 1 && !d.tiled && d.photometric != PHOTOMETRIC_PALETTE) {
            *action = "JPEG data copied";
            return TiffPlan::kCopyJpeg;
        }
        if (d.photometric == PHOTOMETRIC_SEPARATED || d.extra_count != 0)
            return refuse(std::string("JPEG in several ") + (d.tiled ? "tiles" : "strips") +
                          " is supported for grey and colour pages only");
        *action = std::string("JPEG ") + (d.tiled ? "tiles" : "strips") +
                  " decoded and written as Flate (the decoded pixels, without further loss)";
        return TiffPlan::kJpegDecode;
    }
    // The JPEG branch above is where libtiff is asked to turn YCbCr into RGB. Under other
    // compressions the samples would reach the output unconverted.
    if (d.photometric == PHOTOMETRIC_YCBCR) return refuse("YCbCr samples other than JPEG are not supported");
    *action = "decoded and written as Flate without loss";
    return TiffPlan::kFlate;
}

// Directories that are pages: reduced-resolution images (thumbnails) are not.
bool SetPage(TIFF* tif, uint32_t page, uint32_t* page_count) {
    uint32_t pages = 0;
    bool found = false;
    tdir_t target = 0, dir = 0;
    // A bounded walk; libtiff refuses directory loops itself.
    for (bool more = TIFFSetDirectory(tif, 0) == 1; more && dir < 65535; more = TIFFReadDirectory(tif) == 1, ++dir) {
        uint32_t subfile = 0;
        TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile);
        // The directory number still goes up on a skipped thumbnail, so target stays a true
        // directory index while pages counts only pages.
        if (subfile & FILETYPE_REDUCEDIMAGE) continue;
        if (pages == page) {
            found = true;
            target = dir;
            // The walk has just made this directory current, so without a count to finish there is
            // nothing to go back to.
            if (page_count == nullptr) return true;
        }
        ++pages;
    }
    if (page_count != nullptr) *page_count = pages;
    // The counting walk has moved past the page, so its directory is read again.
    return found && TIFFSetDirectory(tif, target) == 1;
}

double Dpi(float value, uint16_t unit) {
    // Written as a negated comparison so that a NaN is turned down too; 0 stands for no usable
    // resolution.
    if (value <= 0 || !(value < 1e6f)) return 0;
    // 100 pixels a centimetre become 254 an inch.
    if (unit == RESUNIT_CENTIMETER) return value * 2.54;
    if (unit == RESUNIT_NONE) return 0;
    return value;
}

// Lists where the coded strips lie in the file, in strip order, without reading them. The pieces
// refer to the source, so it must still hold the same data when they are written. On false, pieces
// may already hold some strips.
bool StripRanges(TIFF* tif, SizedSource& source, const Directory& d, std::vector<StreamPiece>* pieces) {
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        offsets == nullptr || counts == nullptr)
        return false;
    for (uint32_t i = 0; i < d.strips; ++i) {
        // Comes before the casts below: offsets and counts are 64-bit in libtiff, and a large one
        // would be cut short by the narrowing.
        if (!source.Holds(offsets[i], counts[i])) return false;
        StreamPiece p;
        p.from_file = true;
        p.offset = static_cast<uint32_t>(offsets[i]);
        p.length = static_cast<uint32_t>(counts[i]);
        pieces->push_back(std::move(p));
    }
    return true;
}

// The rows of a page, decoded a band at a time: samples interleaved, 16-bit
// samples big-endian as PDF wants. Strips are read a row at a time, tiles a
// row of tiles at a time; separate planes each through a reader of their
// own, so that every plane is decoded in order.
class TiffRows {
public:
    // Opens page afresh over source.
    bool Open(SizedSource* source, uint32_t page, const Directory& d, bool jpeg_rgb) {
        d_ = d;
        // One sample in separate planes is one plane: read as contiguous.
        if (d_.samples == 1) d_.planar = PLANARCONFIG_CONTIG;
        // The size of a finished, interleaved row, for separate planes too: 100 RGB pixels of 8
        // bits take 300 bytes, although each plane's own row has 100.
        row_bytes_ = (static_cast<size_t>(d.width) * d.samples * d.bits + 7) / 8;
        const uint16_t readers = d_.planar == PLANARCONFIG_CONTIG ? 1 : d_.samples;
        // Separate planes: 8 or 16 bits (the reader's plan checks).
        if (d_.planar != PLANARCONFIG_CONTIG && d_.bits < 8) return false;
        // Each reader has its own libtiff handle and finds the page for itself. With a single
        // handle, going from plane to plane within a row would make the decoder start strips over
        // again and again.
        for (uint16_t i = 0; i < readers; ++i) {
            readers_.push_back(std::make_unique<TiffReader>(source));
            TIFF* tif = readers_.back()->get();
            if (tif == nullptr || !SetPage(tif, page, nullptr)) return false;
            // Must come after SetPage, since the setting belongs to the JPEG codec of the current
            // directory, and before the size queries below, whose answers depend on it when the
            // colour is subsampled.
            if (jpeg_rgb) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        TIFF* tif = readers_[0]->get();
        if (d.tiled) {
            if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width_) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_height_) ||
                tile_width_ == 0 || tile_height_ == 0 || tile_width_ % 8 != 0)
                return false;
            const tmsize_t tile = TIFFTileSize(tif);
            const uint64_t tile_row =
                (static_cast<uint64_t>(tile_width_) * (d_.planar == PLANARCONFIG_CONTIG ? d_.samples : 1) * d_.bits + 7) / 8;
            // The copy loops step through the tile by tile_row and the full tile height, so
            // libtiff's tile must be at least that large or they would read past it.
            if (tile <= 0 || static_cast<uint64_t>(tile) < tile_row * tile_height_ ||
                row_bytes_ * tile_height_ > kMaxBandBytes)
                return false;
            tile_row_bytes_ = static_cast<size_t>(tile_row);
            tile_.resize(static_cast<size_t>(tile));
            band_.resize(row_bytes_ * tile_height_);
        } else {
            const tmsize_t scan = TIFFScanlineSize(tif);
            if (scan <= 0) return false;
            // A contiguous scanline must cover the whole output row, a plane's scanline one sample
            // for each pixel; the copies in StripRow read that much of line_.
            if (d_.planar == PLANARCONFIG_CONTIG ? static_cast<size_t>(scan) < row_bytes_
                                                : static_cast<size_t>(scan) < static_cast<size_t>(d.width) * (d.bits / 8))
                return false;
            line_.resize(static_cast<size_t>(scan) + 16);
            band_.resize(row_bytes_);
        }
        return true;
    }

    size_t row_bytes() const { return row_bytes_; }

    // The next *count rows (at least one) at *rows; false when the data is
    // damaged or every row has been had.
    bool Next(const unsigned char** rows, uint32_t* count) {
        // *rows points into band_, so the rows last until the following call. row_ moves on only
        // after a successful read, and StripRow and TileBand rely on it as the first row to fetch.
        if (row_ >= d_.height) return false;
        const bool ok = d_.tiled ? TileBand(count) : StripRow(count);
        if (!ok) return false;
        // Done in place on the interleaved band, after the planes are joined, so each sample is
        // swapped once.
        if (d_.bits == 16) SwapToBigEndian(band_.data(), row_bytes_ * *count);
        *rows = band_.data();
        row_ += *count;
        return true;
    }

private:
    // libtiff gives 16-bit samples in the machine's own order. The first byte of a 16-bit 1 is 1
    // on a little-endian machine, where 0x1234 lies as 34 12 and is turned to 12 34; elsewhere
    // nothing is done.
    static void SwapToBigEndian(unsigned char* data, size_t length) {
        uint16_t probe = 1;
        unsigned char first;
        std::memcpy(&first, &probe, 1);
        if (first != 1) return;
        for (size_t i = 0; i + 1 < length; i += 2) std::swap(data[i], data[i + 1]);
    }

    bool StripRow(uint32_t* count) {
        *count = 1;
        if (d_.planar == PLANARCONFIG_CONTIG) {
            if (TIFFReadScanline(readers_[0]->get(), line_.data(), row_, 0) != 1) return false;
            // The scanline may be longer than the row needs, so only the row's own bytes are
            // taken.
            std::memcpy(band_.data(), line_.data(), row_bytes_);
            return true;
        }
        const size_t bytes = d_.bits / 8;
        // Sample s of pixel x goes to byte (x * samples + s) * bytes. For 16-bit RGB, the green of
        // pixel 2 lands at (2 * 3 + 1) * 2 = 14.
        for (uint16_t s = 0; s < d_.samples; ++s) {
            if (TIFFReadScanline(readers_[s]->get(), line_.data(), row_, s) != 1) return false;
            for (uint32_t x = 0; x < d_.width; ++x)
                std::memcpy(band_.data() + (static_cast<size_t>(x) * d_.samples + s) * bytes, line_.data() + x * bytes,
                            bytes);
        }
        return true;
    }

    bool TileBand(uint32_t* count) {
        // The last band is cut to the page: 1000 rows with tiles 256 high come as 256, 256, 256
        // and 232. libtiff still decodes whole tiles, and the padding rows are left out.
        const uint32_t rows = std::min(tile_height_, d_.height - row_);
        *count = rows;
        const bool contig = d_.planar == PLANARCONFIG_CONTIG;
        const size_t pixel_bits = static_cast<size_t>(contig ? d_.samples : 1) * d_.bits;
        for (uint32_t x = 0; x < d_.width; x += tile_width_) {
            // The last tile across is cut likewise: a width of 600 with tiles 256 wide gives 256,
            // 256 and 88 columns.
            const uint32_t columns = std::min(tile_width_, d_.width - x);
            for (uint16_t s = 0; s < (contig ? 1 : d_.samples); ++s) {
                if (TIFFReadTile(readers_[s]->get(), tile_.data(), x, row_, 0, s) < 0) return false;
                for (uint32_t r = 0; r < rows; ++r) {
                    const unsigned char* from = tile_.data() + r * tile_row_bytes_;
                    unsigned char* to = band_.data() + r * row_bytes_;
                    if (contig) {
                        // Tile widths are multiples of 16: every tile starts on a byte.
                        const size_t at = static_cast<size_t>(x) * pixel_bits / 8;
                        // At one bit a pixel, the 88 columns that start at x = 512 take 11 bytes
                        // from byte 64 and end at 75, exactly the row's (600 + 7) / 8 bytes.
                        // Rounding up therefore does not run past the row.
                        const size_t n = (static_cast<size_t>(columns) * pixel_bits + 7) / 8;
                        std::memcpy(to + at, from, n);
                    } else {
                        const size_t bytes = d_.bits / 8;
                        for (uint32_t c = 0; c < columns; ++c)
                            std::memcpy(to + ((static_cast<size_t>(x) + c) * d_.samples + s) * bytes, from + c * bytes,
                                        bytes);
                    }
                }
            }
        }
        return true;
    }

    // A copy, because Open may change its planar value.
    Directory d_;
    std::vector<std::unique_ptr<TiffReader>> readers_;
    // tile_row_bytes_ is the length of one row inside a tile, of a single plane when planes are
    // separate; row_bytes_ is that of a whole page row.
    size_t row_bytes_ = 0, tile_row_bytes_ = 0;
    uint32_t row_ = 0, tile_width_ = 0, tile_height_ = 0;
    // line_ and tile_ take what libtiff decodes; band_ holds the interleaved rows that Next hands
    // out.
    std::vector<unsigned char> line_, tile_, band_;
};

// What of each pixel a Flate stream takes.
enum class Channels { kAll, kColor, kAlpha };

// A Flate stream of the page's decoded rows, made while it is written.
class TiffFlateMaker : public StreamMaker {
public:
    TiffFlateMaker(SizedSource& source, uint32_t page, const Directory& d, bool jpeg_rgb, Channels channels,
                   bool predictor)
        : source_(source), page_(page), d_(d), jpeg_rgb_(jpeg_rgb), channels_(channels), predictor_(predictor) {}

    // Opens the page again on each call and keeps no decoding state between calls, so the colour
    // and alpha makers of one page do not disturb each other. Damaged data shows here as false,
    // after part of the stream may have gone to the sink.
    bool Make(ByteSink& sink) override {
        TiffRows rows;
        if (!rows.Open(&source_, page_, d_, jpeg_rgb_)) return false;
        // 0 for samples of less than a byte. That does no harm, since the sums using it matter
        // only when colour and alpha are split, and alpha is accepted from 8 bits up.
        const int bytes = d_.bits / 8;
        const size_t colors = static_cast<size_t>(d_.samples - d_.extra_count);
        const size_t px = static_cast<size_t>(d_.samples) * bytes;
        const size_t out_bytes = channels_ == Channels::kAll     ? rows.row_bytes()
                                 : channels_ == Channels::kColor ? d_.width * colors * bytes
                                                                 : static_cast<size_t>(d_.width) * bytes;
        // Whole rows go to the encoder straight from the band, so they need no line of their own.
        std::vector<unsigned char> line(channels_ == Channels::kAll ? 0 : out_bytes);
        FlateRowEncoder encoder(sink, out_bytes, predictor_);
        for (uint32_t done = 0; done < d_.height;) {
            const unsigned char* band = nullptr;
            uint32_t count = 0;
            if (!rows.Next(&band, &count)) return false;
            for (uint32_t r = 0; r < count; ++r) {
                const unsigned char* row = band + r * rows.row_bytes();
                if (channels_ != Channels::kAll) {
                    // Colour and alpha (8 or 16 bits) split into planes.
                    const size_t skip = channels_ == Channels::kColor ? 0 : colors * bytes;
                    // In 16-bit RGBA a pixel is 8 bytes: colour takes 6 from the start, alpha
                    // skips those 6 and takes 2.
                    const size_t take = channels_ == Channels::kColor ? colors * bytes : static_cast<size_t>(bytes);
                    for (uint32_t x = 0; x < d_.width; ++x) std::memcpy(line.data() + x * take, row + x * px + skip, take);
                    row = line.data();
                }
                if (!encoder.Row(row)) return false;
            }
            done += count;
        }
        return encoder.Finish();
    }

private:
    // Held by value, and the readers opened in Make point at this member.
    SizedSource source_;
    uint32_t page_;
    Directory d_;
    bool jpeg_rgb_;
    Channels channels_;
    bool predictor_;
};

// A bilevel page re-encoded (Group 4 where the build has it) while written.
class TiffBilevelMaker : public StreamMaker {
public:
    TiffBilevelMaker(SizedSource& source, uint32_t page, const Directory& d) : source_(source), page_(page), d_(d) {}

    // MakeBilevelEncoder picks the coding by the same test as SetBilevelFormat, which WriteBilevel
    // called beforehand, so these bytes fit the filter already recorded for the stream.
    bool Make(ByteSink& sink) override {
        TiffRows rows;
        if (!rows.Open(&source_, page_, d_, false)) return false;
        const std::unique_ptr<BilevelRowEncoder> encoder = MakeBilevelEncoder(sink, d_.width, d_.height);
        if (encoder == nullptr) return false;
        const size_t rb = rows.row_bytes();
        std::vector<unsigned char> line(rb);
        // Marks the used bits of a row's last byte: a width of 10 leaves 2, giving 0xC0, and a
        // multiple of 8 keeps all of them.
        const unsigned char keep = d_.width % 8 != 0 ? static_cast<unsigned char>(0xFF << (8 - d_.width % 8)) : 0xFF;
        for (uint32_t done = 0; done < d_.height;) {
            const unsigned char* band = nullptr;
            uint32_t count = 0;
            if (!rows.Next(&band, &count)) return false;
            for (uint32_t r = 0; r < count; ++r) {
                // The band is read-only, while the inversion and the encoder both change the row.
                std::memcpy(line.data(), band + r * rb, rb);
                // libtiff hands the bits as stored: white is zero for
                // MinIsWhite; make 1 black.
                if (d_.photometric == PHOTOMETRIC_MINISBLACK)
                    for (unsigned char& b : line) b = static_cast<unsigned char>(~b);
                // Comes after the inversion, which turns zero padding bits into ones; left alone,
                // they would stand for black past the right edge.
                line[rb - 1] &= keep;
                if (!encoder->Row(line.data())) return false;
            }
            done += count;
        }
        return encoder->Finish();
    }

private:
    SizedSource source_;
    uint32_t page_;
    Directory d_;
};

// Sets the stream's format now and leaves the decoding to a maker that runs when the stream is
// written. tif serves for the colour map alone, and a page without one is the case that fails here
// among those Decide sends.
bool WriteFlate(TIFF* tif, SizedSource& source, uint32_t page, const Directory& d, bool jpeg_rgb, ImagePage* out) {
    ImageStream& img = out->image;
    img.width = d.width;
    img.height = d.height;
    img.bits = d.bits;
    img.filter = StreamFilter::kFlate;
    const int base = BaseComponents(d);
    switch (d.photometric) {
        // The samples are passed on as stored, with 0 as white, and the flag has the viewer turn
        // them round.
        case PHOTOMETRIC_MINISWHITE: img.color = ColorModel::kGray; img.invert = true; break;
        case PHOTOMETRIC_MINISBLACK: img.color = ColorModel::kGray; break;
        case PHOTOMETRIC_RGB: img.color = ColorModel::kRgb; break;
        case PHOTOMETRIC_SEPARATED: img.color = ColorModel::kCmyk; break;
        case PHOTOMETRIC_PALETTE: {
            img.color = ColorModel::kIndexed;
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) return false;
            // One entry for each value a sample can have: 4 bits give 16 colours and 48 palette
            // bytes.
            const size_t n = size_t{1} << d.bits;
            for (size_t i = 0; i < n; ++i) {
                // The map has 16 bits for each component and the palette 8, so the high byte is
                // kept: 0xFFFF becomes 0xFF.
                img.palette.push_back(static_cast<unsigned char>(r[i] >> 8));
                img.palette.push_back(static_cast<unsigned char>(g[i] >> 8));
                img.palette.push_back(static_cast<unsigned char>(b[i] >> 8));
            }
            break;
        }
        default: return false;
    }
    // The predictor codes differences between neighbouring samples. Palette indexes next to each
    // other say nothing about how close their colours are, and samples under a byte are packed
    // together, so both go without it.
    const bool predictor = d.bits >= 8 && d.photometric != PHOTOMETRIC_PALETTE;
    img.png_predictor = predictor;
    // The colour count without alpha, which leaves in a stream of its own. A wrong count here
    // would make the reader undo the prediction against the wrong bytes.
    img.predictor_colors = base;
    if (d.extra_count == 0) {
        img.maker = std::make_shared<TiffFlateMaker>(source, page, d, jpeg_rgb, Channels::kAll, predictor);
        return true;
    }
    img.maker = std::make_shared<TiffFlateMaker>(source, page, d, jpeg_rgb, Channels::kColor, predictor);
    // The alpha plane is a second pass over the file.
    SetSoftMaskFormat(d.width, d.height, d.bits, d.extra_kind == EXTRASAMPLE_ASSOCALPHA, out);
    out->soft_mask.maker = std::make_shared<TiffFlateMaker>(source, page, d, jpeg_rgb, Channels::kAlpha, true);
    return true;
}

// Nothing is decoded yet, so this cannot fail; damage in the page comes out when the maker runs.
bool WriteBilevel(SizedSource& source, uint32_t page, const Directory& d, ImagePage* out) {
    SetBilevelFormat(d.width, d.height, &out->image);
    out->image.maker = std::make_shared<TiffBilevelMaker>(source, page, d);
    return true;
}

// Takes the directory by value in order to change it. Once libtiff is asked for RGB the pixels are
// no longer YCbCr, and both the colour chosen in WriteFlate and the maker's copy must say so. Grey
// and RGB pages pass through unchanged.
bool WriteJpegDecoded(TIFF* tif, SizedSource& source, uint32_t page, Directory d, ImagePage* out) {
    const bool rgb = d.photometric == PHOTOMETRIC_YCBCR;
    if (rgb) d.photometric = PHOTOMETRIC_RGB;
    return WriteFlate(tif, source, page, d, rgb, out);
}

bool CopyJpeg(TIFF* tif, SizedSource& source, const Directory& d, ImagePage* out) {
    ImageStream& img = out->image;
    if (!StripRanges(tif, source, d, &img.pieces) || img.pieces.size() != 1) return false;
    StreamPiece& strip = img.pieces[0];
    unsigned char soi[2];
    // The strip must open with the JPEG start marker FF D8, because the joining below cuts off
    // exactly those two bytes.
    if (strip.length < 4 || !source.source.ReadAt(strip.offset, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8)
        return false;
    uint32_t table_count = 0;
    void* tables = nullptr;
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &table_count, &tables) && tables != nullptr && table_count >= 4) {
        // The tables without their end marker, then the strip without its
        // start marker: one complete JPEG.
        const auto* t = static_cast<const unsigned char*>(tables);
        StreamPiece head;
        // The tables are a small JPEG stream of their own, with start and end markers. Of 574
        // bytes, 572 are kept, so the start marker of the joined file comes from here.
        head.bytes.assign(t, t + table_count - 2);
        if (t[table_count - 2] != 0xFF || t[table_count - 1] != 0xD9) return false;
        // The strip is shortened before the insert, since inserting moves the vector's elements
        // and leaves this reference invalid.
        strip.offset += 2;
        strip.length -= 2;
        img.pieces.insert(img.pieces.begin(), std::move(head));
    }
    img.width = d.width;
    img.height = d.height;
    img.bits = 8;
    img.filter = StreamFilter::kDct;
    switch (d.photometric) {
        case PHOTOMETRIC_MINISBLACK: img.color = ColorModel::kGray; break;
        case PHOTOMETRIC_MINISWHITE: img.color = ColorModel::kGray; img.invert = true; break;
        case PHOTOMETRIC_YCBCR: img.color = ColorModel::kRgb; break;
        // The components are stored as RGB already, so the decoder is told not to apply the YCbCr
        // conversion it may otherwise assume for three components.
        case PHOTOMETRIC_RGB: img.color = ColorModel::kRgb; img.dct_no_transform = true; break;
        case PHOTOMETRIC_SEPARATED: img.color = ColorModel::kCmyk; img.dct_no_transform = true; break;
        default: return false;
    }
    return true;
}

// Copies the coded strips as they are and describes the coding in the stream's parameters. Decide
// lets through several strips only when their lines are one-dimensional, so the pieces can follow
// one another as a single run of data.
bool CopyFax(TIFF* tif, SizedSource& source, const Directory& d, ImagePage* out) {
    ImageStream& img = out->image;
    if (!StripRanges(tif, source, d, &img.pieces)) return false;
    img.width = d.width;
    img.height = d.height;
    img.bits = 1;
    img.color = ColorModel::kGray;
    img.filter = StreamFilter::kCcitt;
    // The PDF filter takes the first coded bit from the top of each byte, so data filled from the
    // low bit has to be turned round as it is written.
    img.reverse_bits = d.fill_order == FILLORDER_LSB2MSB;
    // The PDF values for K: negative for Group 4, 0 for one-dimensional Group 3, positive for
    // Group 3 with mixed lines.
    img.ccitt_k = d.compression == COMPRESSION_CCITTFAX4 ? -1 : (d.t4 & GROUP3OPT_2DENCODING) ? 1 : 0;
    // Fill bits only pad before line ends, which every Group 3 line has in
    // TIFF; readers find the line ends without /EncodedByteAlign, which
    // would make them skip to a byte boundary at every line start instead.
    img.ccitt_byte_align = false;
    // Coded white decodes to 1 (white); a MinIsBlack file shows it black.
    img.invert = d.photometric == PHOTOMETRIC_MINISBLACK;
    return true;
}

// The reader is kept beside the tags because the copying functions still ask its TIFF for offsets
// and tables. pages stays 0 unless OpenPage was told to count.
struct Opened {
    std::unique_ptr<TiffReader> reader;
    Directory dir;
    uint32_t pages = 0;
};

// The opening steps shared by probing and reading, each with its own refusal text. Only a probe
// asks for the page count, as that means walking the whole chain of directories.
bool OpenPage(SizedSource& source, uint32_t page, Opened* o, std::string* refusal, bool count_pages) {
    o->reader = std::make_unique<TiffReader>(&source);
    TIFF* tif = o->reader->get();
    if (tif == nullptr) {
        *refusal = "TIFF file that cannot be read: its header or first directory is damaged or truncated";
        return false;
    }
    // Pages count from 0 in the code and from 1 in the message, so page 2 is reported as "page 3".
    if (!SetPage(tif, page, count_pages ? &o->pages : nullptr)) {
        *refusal = page == 0 ? "TIFF file without a readable page (a directory lacks the tags of its image data, or is damaged)"
                             : "TIFF file without a page " + std::to_string(page + 1);
        return false;
    }
    if (!ReadDirectory(tif, &o->dir)) {
        *refusal = "TIFF page without a pixel size";
        return false;
    }
    return true;
}

}  // namespace

bool HaveTiffReader() { return true; }

// Fills in the size, resolution and description before asking Decide, so a refused page still
// reports them. The same Decide serves ReadTiffPage, which keeps the action promised here in line
// with what is done later.
bool ProbeTiff(SizedSource& source, uint32_t page, ImageFacts* facts) {
    *facts = ImageFacts{};
    facts->kind = ImageFileKind::kTiff;
    Opened o;
    if (!OpenPage(source, page, &o, &facts->refusal, true)) {
        facts->description = "TIFF file";
        return false;
    }
    const Directory& d = o.dir;
    facts->pages = o.pages;
    facts->width = d.width;
    facts->height = d.height;
    facts->x_dpi = Dpi(d.x_res, d.res_unit);
    facts->y_dpi = Dpi(d.y_res, d.res_unit);
    // Values outside the eight that TIFF defines count as 1, the upright position.
    facts->orientation = d.orientation >= 1 && d.orientation <= 8 ? d.orientation : 1;
    facts->description = Describe(d);
    std::string refusal;
    const TiffPlan plan = Decide(d, &refusal, &facts->action);
    if (plan == TiffPlan::kRefuse) {
        facts->refusal = refusal;
        facts->action.clear();
        return false;
    }
    // Coded data to be copied must lie inside the file.
    std::vector<StreamPiece> strips;
    // Makes the range check of the copying functions without reading the data. Pages to be decoded
    // are not tried out here, so damage inside them first shows when they are written. Decide has
    // already set the action, hence the clearing below.
    if ((plan == TiffPlan::kCopyFax || plan == TiffPlan::kCopyJpeg) && !StripRanges(o.reader->get(), source, d, &strips)) {
        facts->refusal = facts->description + ": the coded data runs past the end of the file";
        facts->action.clear();
        return false;
    }
    return true;
}

// On success the page holds either ranges of the file or makers that open it again. The TIFF
// opened here closes on return, but the source must stay readable until the streams are written.
bool ReadTiffPage(SizedSource& source, uint32_t page, ImagePage* out, std::string* refusal) {
    *out = ImagePage{};
    Opened o;
    if (!OpenPage(source, page, &o, refusal, false)) return false;
    TIFF* tif = o.reader->get();
    const Directory& d = o.dir;
    const TiffPlan plan = Decide(d, refusal, &out->action);
    out->x_dpi = Dpi(d.x_res, d.res_unit);
    out->y_dpi = Dpi(d.y_res, d.res_unit);
    out->orientation = d.orientation >= 1 && d.orientation <= 8 ? d.orientation : 1;
    bool ok = false;
    switch (plan) {
        // Decide has already written the refusal, which the general text below would replace.
        case TiffPlan::kRefuse: return false;
        case TiffPlan::kCopyFax: ok = CopyFax(tif, source, d, out); break;
        case TiffPlan::kCopyJpeg: ok = CopyJpeg(tif, source, d, out); break;
        case TiffPlan::kBilevel: ok = WriteBilevel(source, page, d, out); break;
        // The false means no conversion to RGB; the JPEG plan decides that for itself.
        case TiffPlan::kFlate: ok = WriteFlate(tif, source, page, d, false, out); break;
        case TiffPlan::kJpegDecode: ok = WriteJpegDecoded(tif, source, page, d, out); break;
    }
    if (!ok) *refusal = Describe(d) + ": the image data is damaged or runs past the end of the file";
    return ok;
}

}  // namespace pellucid
