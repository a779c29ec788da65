// SPDX-License-Identifier: Apache-2.0
#include "image/png_image.h"

#include <cstring>
#include <memory>
#include <vector>

#include "image/flate_encoder.h"

namespace pellucid {
namespace {

// Reads a PNG's chunks and turns the file into a page, either by pointing at its IDAT data in
// place or by decoding and compressing it again. ReadChunks gathers the facts into PngChunks, and
// Check then refuses the file or names what will be done; ProbePng stops there. ReadPngPage goes
// on by one of three ways: copied pieces, makers that decode row by row when the page is written,
// or a whole decode for interlaced files. CanCopy decides for both Check and ReadPngPage, so the
// reported action matches the way taken.
const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG numbers are big-endian: 00 00 01 2C gives 300. The casts come before the shifts because a
// top byte of 0x80 or more would overflow a signed int.
uint32_t Be32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// What the chunks say.
struct PngChunks {
    uint32_t width = 0, height = 0;
    int bits = 0, color_type = 0, interlace = 0;
    bool has_transparency = false;
    std::vector<unsigned char> palette;
    // One piece per non-empty IDAT chunk, in file order, covering its data without length, type or
    // CRC. Joined, they form a single zlib stream.
    std::vector<StreamPiece> idat;
    std::vector<unsigned char> icc;  // the iCCP zlib stream
    double x_dpi = 0, y_dpi = 0;
};

// Bounds the memory taken for a profile. A longer iCCP chunk is passed over like an unknown
// ancillary chunk, and the page goes on without its profile.
constexpr uint32_t kMaxProfile = 4u << 20;

// Answers false so that a failed read can set the reason and leave in one return statement.
bool Unreadable(std::string* refusal) {
    *refusal = "PNG file that cannot be read";
    return false;
}

// Steps from chunk to chunk by their lengths until IEND; what follows IEND is not looked at. On
// failure c may be partly filled, so callers use it only after true.
bool ReadChunks(SizedSource& s, PngChunks* c, std::string* refusal) {
    unsigned char sig[8];
    if (!s.source.ReadAt(0, sig, 8) || std::memcmp(sig, kSignature, 8) != 0) {
        *refusal = "PNG file with a damaged signature";
        return false;
    }
    // Kept in 64 bits so that adding a chunk's length cannot wrap before Holds has compared it
    // with the file size.
    uint64_t at = 8;
    bool header = false, end = false;
    uint64_t idat_total = 0;
    while (!end) {
        unsigned char head[8];
        // Twelve bytes are the smallest chunk: length, type and CRC with no data between them.
        if (!s.Holds(at, 12) || !s.source.ReadAt(static_cast<uint32_t>(at), head, 8)) {
            *refusal = "PNG file that ends before its last chunk";
            return false;
        }
        const uint32_t length = Be32(head);
        const uint64_t data = at + 8;
        // The extra 4 is the CRC. Once this passes, data and length both lie within a 32-bit file
        // size, so the narrowing casts below lose nothing.
        if (length > 0x7FFFFFFFu || !s.Holds(data, uint64_t{length} + 4)) {
            *refusal = "PNG file with a chunk that runs past the end of the file";
            return false;
        }
        const char* type = reinterpret_cast<const char*>(head + 4);
        if (!header && std::memcmp(type, "IHDR", 4) != 0) {
            *refusal = "PNG file that does not start with its header chunk";
            return false;
        }
        if (std::memcmp(type, "IHDR", 4) == 0) {
            unsigned char h[13];
            // The header flag refuses a second IHDR, which would otherwise replace the size and
            // depth already read.
            if (header || length != 13 || !s.source.ReadAt(static_cast<uint32_t>(data), h, 13)) {
                *refusal = "PNG file with a damaged header chunk";
                return false;
            }
            header = true;
            c->width = Be32(h);
            c->height = Be32(h + 4);
            c->bits = h[8];
            c->color_type = h[9];
            c->interlace = h[12];
            if (h[10] != 0 || h[11] != 0 || h[12] > 1) {
                *refusal = "PNG file with an unknown compression, filter or interlace method";
                return false;
            }
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            // Three bytes per entry and at most 256 entries, hence 768.
            if (length % 3 != 0 || length > 768) {
                *refusal = "PNG file with a damaged palette";
                return false;
            }
            c->palette.resize(length);
            if (length > 0 && !s.source.ReadAt(static_cast<uint32_t>(data), c->palette.data(), length)) return Unreadable(refusal);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            // Only the presence matters here: it rules out copying. The values themselves are left
            // to the decoder.
            c->has_transparency = true;
        } else if (std::memcmp(type, "iCCP", 4) == 0 && length > 2 && length <= kMaxProfile && c->icc.empty()) {
            std::vector<unsigned char> chunk(length);
            if (!s.source.ReadAt(static_cast<uint32_t>(data), chunk.data(), length)) return Unreadable(refusal);
            // name (1-79 bytes), NUL, method 0, then the zlib stream.
            const void* nul = std::memchr(chunk.data(), 0, chunk.size() < 80 ? chunk.size() : 80);
            if (nul != nullptr) {
                // Skips the NUL and the method byte: with a 3-byte name the NUL is at 3, the
                // method at 4 and the stream starts at 5. The size test comes first so that the
                // method byte is read inside the chunk. A chunk that does not fit this shape
                // leaves the profile empty.
                const size_t start = static_cast<const unsigned char*>(nul) - chunk.data() + 2;
                if (start < chunk.size() && chunk[start - 1] == 0) c->icc.assign(chunk.begin() + static_cast<long>(start), chunk.end());
            }
        } else if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
            unsigned char p[9];
            if (!s.source.ReadAt(static_cast<uint32_t>(data), p, 9)) return Unreadable(refusal);
            if (p[8] == 1) {  // per metre
                // An inch is 0.0254 metre, so 11811 per metre gives 299.9994 dpi. With any other
                // unit the chunk gives only a ratio and both values stay 0.
                c->x_dpi = Be32(p) * 0.0254;
                c->y_dpi = Be32(p + 4) * 0.0254;
            }
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // Empty chunks add no piece, so an empty idat list after the loop means no image data,
            // even if IDAT chunks were present.
            if (length > 0) {
                StreamPiece piece;
                piece.from_file = true;
                piece.offset = static_cast<uint32_t>(data);
                piece.length = length;
                c->idat.push_back(std::move(piece));
                idat_total += length;
            }
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            end = true;
        } else if (!(type[0] & 0x20)) {
            // A critical chunk this reader does not know.
            *refusal = "PNG file with an unknown critical chunk";
            return false;
        }
        // Ancillary chunks, whose type starts with a lower-case letter, reach this line unread. An
        // IHDR with data at 16 and length 13 puts the next chunk at 33.
        at = data + length + 4;
    }
    if (c->idat.empty() || idat_total > 0xFFFFFFFFull) {
        *refusal = "PNG file without image data";
        return false;
    }
    return true;
}

// Runs before the depth and colour type are checked, as its text opens the refusals too; the
// default case covers types PNG does not define.
std::string Describe(const PngChunks& c) {
    std::string s;
    switch (c.color_type) {
        case 0: s = c.bits == 1 ? "bilevel PNG" : "grey PNG"; break;
        case 2: s = "colour PNG"; break;
        case 3: s = "palette PNG"; break;
        case 4: s = "grey PNG with alpha"; break;
        case 6: s = "colour PNG with alpha"; break;
        default: s = "PNG"; break;
    }
    s += " with " + std::to_string(c.bits) + "-bit samples";
    if (c.interlace) s += ", interlaced";
    if (c.has_transparency && c.color_type != 4 && c.color_type != 6) s += ", with transparency";
    return s;
}

// The image's format from the decoded header, for a page that is re-encoded
// (streamed or decoded whole); answers whether its rows take the PNG
// predictor (8 bits and more, no palette).
bool SetDecodedFormat(const DecodedPng& f, const PngChunks& c, ImagePage* out) {
    ImageStream& img = out->image;
    img.width = f.width;
    img.height = f.height;
    img.bits = f.bits;
    // Alpha does not show here: the colour model covers the colour samples only, and alpha goes to
    // the soft mask.
    img.color = f.indexed ? ColorModel::kIndexed : f.colors == 3 ? ColorModel::kRgb : ColorModel::kGray;
    if (f.indexed) {
        img.palette = c.palette;
        out->icc_flate.clear();
    }
    const bool predictor = f.bits >= 8 && !f.indexed;
    img.png_predictor = predictor;
    img.predictor_colors = f.colors;
    return predictor;
}

// The pairs PNG allows. Palette images stop at 8 bits because an index never needs more for 256
// entries.
bool ValidDepth(int type, int bits) {
    switch (type) {
        case 0: return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
        case 3: return bits == 1 || bits == 2 || bits == 4 || bits == 8;
        case 2:
        case 4:
        case 6: return bits == 8 || bits == 16;
        default: return false;
    }
}

// PDF's PNG predictor expects complete rows from top to bottom and has no place for alpha between
// the colour samples, so interlaced files and types 4 and 6 must be decoded.
bool CanCopy(const PngChunks& c) {
    return c.interlace == 0 && !c.has_transparency && (c.color_type == 0 || c.color_type == 2 || c.color_type == 3);
}

// The bytes of the decoder's rows, as DecodePng sizes them: the samples at
// their own depth, except that a transparent colour or palette entries
// become an alpha channel, palettes then expand to RGB and grey under 8
// bits to 8.
uint64_t DecodedBytes(const PngChunks& c) {
    int channels = c.color_type == 2 ? 3 : c.color_type == 4 ? 2 : c.color_type == 6 ? 4 : 1;
    int bits = c.bits;
    if (c.has_transparency && (c.color_type == 0 || c.color_type == 2 || c.color_type == 3)) {
        channels = c.color_type == 0 ? 2 : 4;
        if (bits < 8) bits = 8;
    }
    // Each row is rounded up to whole bytes before the height is applied: 1001 one-bit pixels take
    // 126 bytes. A 4-bit palette image with transparency, 1000 wide, counts 4 channels of 8 bits,
    // so 4000 bytes a row.
    return (uint64_t{c.width} * static_cast<uint64_t>(channels * bits) + 7) / 8 * c.height;
}

// Gives ProbePng and ReadPngPage the same verdict. The depth and size tests come first because
// DecodedBytes multiplies these values.
bool Check(const PngChunks& c, std::string* refusal, std::string* action) {
    const std::string what = Describe(c);
    if (!ValidDepth(c.color_type, c.bits)) {
        *refusal = what + ": this combination of colour type and depth is not a valid PNG";
        return false;
    }
    if (c.width == 0 || c.height == 0 || c.width > kMaxImageSide || c.height > kMaxImageSide) {
        *refusal = what + ": the pixel size is zero or too large";
        return false;
    }
    if (c.color_type == 3 && c.palette.empty()) {
        *refusal = what + ": the palette is missing";
        return false;
    }
    // Copied data is never decoded here, whatever its size.
    if (CanCopy(c)) {
        *action = "image data copied";
        return true;
    }
    if (!HavePngDecoder()) {
        *refusal = what + ": this build has no PNG decoder for interlaced or transparent PNG files";
        return false;
    }
    const uint64_t decoded = DecodedBytes(c);
    // Worked out from the header alone, so it binds pages decoded row by row as well. The message
    // rounds up: 1048577 bytes are shown as 2 MiB.
    if (decoded > kMaxDecodedBytes) {
        *refusal = what + ": the image is too large to decode (" + std::to_string((decoded + (1 << 20) - 1) >> 20) +
                   " MiB decoded, more than the " + std::to_string(kMaxDecodedBytes >> 20) + " MiB allowed)";
        return false;
    }
    *action = c.color_type >= 4 || c.has_transparency ? "decoded and written as Flate, alpha as a soft mask, without loss"
                                                      : "decoded and written as Flate without loss";
    return true;
}

// Parts interleaved pixels into two tightly packed planes. In 8-bit RGBA, px is 4, so pixel 2 of a
// row starts at byte 8: bytes 8 to 10 go to color and 11 to alpha. Needs an alpha channel and at
// least 8 bits, as bytes would be 0 below that.
void SplitAlpha(const DecodedPng& d, std::vector<unsigned char>* color, std::vector<unsigned char>* alpha) {
    const size_t bytes = static_cast<size_t>(d.bits / 8);
    const size_t pixels = static_cast<size_t>(d.width) * d.height;
    const size_t px = (d.colors + 1) * bytes;
    color->resize(pixels * d.colors * bytes);
    alpha->resize(pixels * bytes);
    for (uint32_t r = 0; r < d.height; ++r) {
        const unsigned char* row = d.rows.data() + r * d.row_bytes;
        for (uint32_t x = 0; x < d.width; ++x) {
            const size_t i = static_cast<size_t>(r) * d.width + x;
            std::memcpy(color->data() + i * d.colors * bytes, row + x * px, d.colors * bytes);
            std::memcpy(alpha->data() + i * bytes, row + x * px + d.colors * bytes, bytes);
        }
    }
}

// What of each pixel a stream takes.
enum class Channels { kAll, kColor, kAlpha };

// A Flate stream of a PNG that is not interlaced, decoded a row at a time
// while it is written.
class PngMaker : public StreamMaker {
public:
    PngMaker(SizedSource& source, Channels channels, bool predictor)
        : source_(source), channels_(channels), predictor_(predictor) {}

    // Opens its own decoder on each call, so the colour and alpha makers of one page do not depend
    // on each other's position in the file.
    bool Make(ByteSink& sink) override {
        PngRows rows(source_);
        DecodedPng f;
        if (!rows.Start(&f)) return false;
        const size_t bytes = static_cast<size_t>(f.bits / 8);
        const size_t colors = static_cast<size_t>(f.colors);
        const size_t px = (colors + (f.alpha ? 1 : 0)) * bytes;
        const size_t out_bytes = channels_ == Channels::kAll     ? f.row_bytes
                                 : channels_ == Channels::kColor ? f.width * colors * bytes
                                                                 : f.width * bytes;
        // Pixels can be taken apart only at byte bounds; below 8 bits, where bytes is 0, only
        // whole rows can be written.
        if (channels_ != Channels::kAll && (!f.alpha || bytes == 0)) return false;
        std::vector<unsigned char> row(f.row_bytes), line(out_bytes);
        FlateRowEncoder encoder(sink, out_bytes, predictor_);
        for (uint32_t r = 0; r < f.height; ++r) {
            if (!rows.Row(row.data())) return false;
            const unsigned char* take = row.data();
            if (channels_ != Channels::kAll) {
                // For 16-bit RGBA, px is 8: colour takes 6 bytes from 0, alpha takes 2 bytes from
                // 6.
                const size_t skip = channels_ == Channels::kColor ? 0 : colors * bytes;
                const size_t n = channels_ == Channels::kColor ? colors * bytes : bytes;
                for (uint32_t x = 0; x < f.width; ++x) std::memcpy(line.data() + x * n, row.data() + x * px + skip, n);
                take = line.data();
            }
            if (!encoder.Row(take)) return false;
        }
        return encoder.Finish();
    }

private:
    // A copy, but it still refers to the caller's ByteSource, which must therefore live until the
    // page has been written.
    SizedSource source_;
    Channels channels_;
    bool predictor_;
};

}  // namespace

bool ProbePng(SizedSource& source, ImageFacts* facts) {
    *facts = ImageFacts{};
    facts->kind = ImageFileKind::kPng;
    facts->description = "PNG file";
    PngChunks c;
    if (!ReadChunks(source, &c, &facts->refusal)) return false;
    // Filled before Check, so a file whose chunks can be read reports its size and resolution even
    // when it is refused.
    facts->pages = 1;
    facts->width = c.width;
    facts->height = c.height;
    facts->x_dpi = c.x_dpi;
    facts->y_dpi = c.y_dpi;
    facts->description = Describe(c);
    return Check(c, &facts->refusal, &facts->action);
}

bool ReadPngPage(SizedSource& source, ImagePage* out, std::string* refusal) {
    *out = ImagePage{};
    PngChunks c;
    if (!ReadChunks(source, &c, refusal) || !Check(c, refusal, &out->action)) return false;
    out->x_dpi = c.x_dpi;
    out->y_dpi = c.y_dpi;
    ImageStream& img = out->image;
    img.width = c.width;
    img.height = c.height;
    img.filter = StreamFilter::kFlate;
    if (!c.icc.empty()) {
        out->icc_flate = c.icc;
        out->icc_components = c.color_type == 0 || c.color_type == 4 ? 1 : 3;
    }
    if (CanCopy(c)) {
        img.bits = c.bits;
        img.color = c.color_type == 0 ? ColorModel::kGray : c.color_type == 2 ? ColorModel::kRgb : ColorModel::kIndexed;
        if (c.color_type == 3) {
            img.palette = c.palette;
            out->icc_flate.clear();  // a palette's profile would need an ICC base space
        }
        // Set at every depth, unlike in SetDecodedFormat: the copied rows already carry PNG's
        // filter bytes, and a reader has to undo them.
        img.png_predictor = true;
        img.predictor_colors = c.color_type == 2 ? 3 : 1;
        img.pieces = std::move(c.idat);
        return true;
    }
    if (c.interlace == 0) {
        // Rows in order: decoded while the page is written, alpha in a
        // second pass.
        PngRows rows(source);
        DecodedPng f;
        // This decoder serves only to learn the format. Damage up to the image data is refused
        // here, while damage in the rows shows only when a maker runs.
        if (!rows.Start(&f)) {
            *refusal = Describe(c) + ": the image data is damaged";
            return false;
        }
        const bool predictor = SetDecodedFormat(f, c, out);
        if (!f.alpha) {
            img.maker = std::make_shared<PngMaker>(source, Channels::kAll, predictor);
            return true;
        }
        // PngMaker would fail on such a page during writing; refusing here gives the reason
        // beforehand.
        if (f.bits < 8) {
            *refusal = Describe(c) + ": alpha with fewer than 8 bits is not supported";
            return false;
        }
        img.maker = std::make_shared<PngMaker>(source, Channels::kColor, predictor);
        SetSoftMaskFormat(f.width, f.height, f.bits, false, out);
        // The predictor is always right for this stream, since alpha below 8 bits has been turned
        // away above.
        out->soft_mask.maker = std::make_shared<PngMaker>(source, Channels::kAlpha, true);
        return true;
    }
    // Interlaced rows come in seven passes over the whole image: it is
    // decoded whole.
    DecodedPng d;
    if (!DecodePng(source, &d)) {
        *refusal = Describe(c) + ": the image data is damaged";
        return false;
    }
    const bool predictor = SetDecodedFormat(d, c, out);
    img.pieces.assign(1, StreamPiece{});
    if (!d.alpha) return FlateEncode(d.rows.data(), d.row_bytes, d.height, predictor, &img.pieces[0].bytes);
    std::vector<unsigned char> color, alpha;
    SplitAlpha(d, &color, &alpha);
    // The planes now hold every sample, so the interleaved rows are released before compression
    // needs memory. The other fields of d are still used below.
    d.rows.clear();
    d.rows.shrink_to_fit();
    const size_t bytes = static_cast<size_t>(d.bits / 8);
    // The row length is worked out anew because d.row_bytes still counts alpha: 300 pixels of
    // 16-bit RGB take 1800 bytes, against 2400 with it.
    if (!FlateEncode(color.data(), d.width * d.colors * bytes, d.height, predictor, &img.pieces[0].bytes)) return false;
    return FlateSoftMask(alpha.data(), d.width, d.height, d.bits, false, out);
}

}  // namespace pellucid
