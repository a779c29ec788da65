// SPDX-License-Identifier: Apache-2.0
#include "image/pnm_image.h"

#include <cstring>
#include <memory>
#include <vector>

#include "image/bilevel_encoder.h"
#include "image/flate_encoder.h"

namespace pellucid {
namespace {

// Reads bytes one at a time through a small window.
class Cursor {
public:
    explicit Cursor(SizedSource& s, uint64_t at) : s_(s), at_(at) {}
    bool Next(unsigned char* c) {
        if (at_ >= s_.size) return false;
        // Outside the window a new one is loaded that begins at at_ itself, so a forward scan
        // costs one read per 4096 bytes; near the end only the remaining bytes are asked for.
        // length_ starts at 0, so the first call lands here too.
        if (at_ < start_ || at_ >= start_ + length_) {
            start_ = at_;
            length_ = static_cast<uint32_t>(s_.size - at_ < sizeof buffer_ ? s_.size - at_ : sizeof buffer_);
            if (!s_.source.ReadAt(static_cast<uint32_t>(start_), buffer_, length_)) return false;
        }
        *c = buffer_[at_ - start_];
        ++at_;
        return true;
    }
    uint64_t at() const { return at_; }
    // A decimal number after white space and comments; bounded.
    bool Number(uint32_t* value) {
        // The loop stops on the first byte that is neither white space nor part of a comment. The
        // line end that closes a comment counts as white space, so several comment lines in a row
        // are passed.
        unsigned char c;
        do {
            if (!Next(&c)) return false;
            if (c == '#') {
                while (c != '\n' && c != '\r')
                    if (!Next(&c)) return false;
            }
        } while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
        if (c < '0' || c > '9') return false;
        uint64_t v = 0;
        while (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            // Tested after each digit, so v is below 2^32 before the next multiplication and the
            // 64-bit sum cannot overflow: 4294967295 passes, 4294967296 is refused.
            if (v > 0xFFFFFFFFull) return false;
            // A number that ends with the file is complete: the last sample of a plain file needs
            // no line end after it.
            if (!Next(&c)) {
                *value = static_cast<uint32_t>(v);
                return true;
            }
        }
        --at_;  // the byte after the number stays unread
        *value = static_cast<uint32_t>(v);
        return true;
    }
    // One bit of a plain PBM ('0' or '1'), white space and comments skipped.
    bool PlainBit(int* bit) {
        // Digits need no space between them here: "1011" gives four bits, where Number would read
        // one value.
        unsigned char c;
        for (;;) {
            if (!Next(&c)) return false;
            if (c == '0' || c == '1') {
                *bit = c - '0';
                return true;
            }
            if (c == '#') {
                while (c != '\n' && c != '\r')
                    if (!Next(&c)) return false;
            } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
                return false;
            }
        }
    }

private:
    SizedSource& s_;
    uint64_t at_;
    unsigned char buffer_[4096];
    uint64_t start_ = 0;
    uint32_t length_ = 0;
};

struct PnmHeader {
    char format = 0;  // '1'..'6'
    // A bitmap has no maximum in its header; the 1 set here then stays and passes ReadHeader's
    // range check.
    uint32_t width = 0, height = 0, max_value = 1;
    uint64_t raster = 0;   // offset of the samples
    uint64_t raster_bytes = 0;  // binary formats
};

// Parses and checks the header of the image at at, so that FindPage can step over a binary raster
// and PnmRows can read it without further range checks. On failure h may be half filled.
bool ReadHeader(SizedSource& s, uint64_t at, PnmHeader* h, std::string* refusal) {
    unsigned char magic[2];
    if (!s.Holds(at, 2) || !s.source.ReadAt(static_cast<uint32_t>(at), magic, 2) || magic[0] != 'P' ||
        magic[1] < '1' || magic[1] > '7') {
        *refusal = "Netpbm file with a damaged header";
        return false;
    }
    h->format = static_cast<char>(magic[1]);
    if (h->format == '7') {
        *refusal = "PAM file (Netpbm's arbitrary map): not supported";
        return false;
    }
    Cursor c(s, at + 2);
    const bool bitmap = h->format == '1' || h->format == '4';
    if (!c.Number(&h->width) || !c.Number(&h->height) || (!bitmap && !c.Number(&h->max_value))) {
        *refusal = "Netpbm file with a damaged header";
        return false;
    }
    if (h->width == 0 || h->height == 0 || h->width > kMaxImageSide || h->height > kMaxImageSide) {
        *refusal = "Netpbm file with a pixel size that is zero or too large";
        return false;
    }
    if (h->max_value == 0 || h->max_value > 65535) {
        *refusal = "Netpbm file with a maximum sample value outside 1 to 65535";
        return false;
    }
    // Exactly one byte separates the header from the raster. Number left it unread, and skipping
    // more white space would eat binary samples that happen to look like it.
    unsigned char sep;
    if (!c.Next(&sep)) {
        *refusal = "Netpbm file without image data";
        return false;
    }
    h->raster = c.at();
    const uint64_t channels = h->format == '3' || h->format == '6' ? 3 : 1;
    const uint64_t bytes = h->max_value > 255 ? 2 : 1;
    // For a plain format this is the size of its decoded rows, not of its text, so the limit below
    // applies to both kinds. A bitmap row is padded to whole bytes: 10 by 3 pixels take 2 * 3 = 6
    // bytes, while the same size in RGB with 16-bit samples takes 10 * 3 * 2 * 3 = 180.
    h->raster_bytes = bitmap ? (uint64_t{h->width} + 7) / 8 * h->height : h->width * channels * bytes * h->height;
    if (h->raster_bytes > kMaxDecodedBytes) {
        *refusal = "Netpbm file too large to decode";
        return false;
    }
    // The samples of a plain format are text whose length is known only by parsing, so a short one
    // shows up in PnmRows::Row instead.
    if (h->format >= '4' && !s.Holds(h->raster, h->raster_bytes)) {
        *refusal = "Netpbm file that ends before its image data does";
        return false;
    }
    return true;
}

std::string Describe(const PnmHeader& h) {
    switch (h.format) {
        case '1':
        case '4': return "bilevel PBM";
        case '2':
        case '5': return std::string("grey PGM with ") + (h.max_value > 255 ? "16" : "8") + "-bit samples";
        default: return std::string("colour PPM with ") + (h.max_value > 255 ? "16" : "8") + "-bit samples";
    }
}

// Finds page's header; *count gets the number of images when asked.
bool FindPage(SizedSource& s, uint32_t page, PnmHeader* out, uint32_t* count, std::string* refusal) {
    // Images lie one after another, so a page is reached by parsing every header before it and
    // jumping over each raster. Without count the search ends at the page; with it, the walk goes
    // on to the last image, 100000 at most.
    uint64_t at = 0;
    uint32_t n = 0;
    bool found = false;
    while (at < s.size && n < 100000) {
        PnmHeader h;
        if (!ReadHeader(s, at, &h, refusal)) {
            if (n == 0) return false;
            break;  // trailing bytes after the last image
        }
        if (n == page) {
            *out = h;
            found = true;
            if (count == nullptr) return true;
        }
        ++n;
        // The end of a plain raster is unknown without parsing it, so nothing is looked for after
        // it.
        if (h.format < '4') break;  // plain formats: one image
        at = h.raster + h.raster_bytes;
        // White space between images.
        unsigned char c;
        while (at < s.size && s.source.ReadAt(static_cast<uint32_t>(at), &c, 1) &&
               (c == ' ' || c == '\n' || c == '\r' || c == '\t'))
            ++at;
    }
    if (count != nullptr) *count = n;
    if (!found) *refusal = "Netpbm file without a page " + std::to_string(page + 1);
    return found;
}

// The image's rows in order, one at a time: binary ones read where they
// lie, plain ones parsed on from the last.
class PnmRows {
public:
    PnmRows(SizedSource& s, const PnmHeader& h)
        : s_(s), h_(h), cursor_(s, h.raster - 1),  // the separator may be the first digit's neighbour
          channels_(h.format == '3' || h.format == '6' ? 3 : 1), bytes_(h.max_value > 255 ? 2 : 1) {}

    size_t row_bytes() const {
        return h_.format == '1' || h_.format == '4' ? (static_cast<size_t>(h_.width) + 7) / 8
                                                    : static_cast<size_t>(h_.width) * channels_ * bytes_;
    }

    // The next row into row (row_bytes() bytes); false when the data is
    // damaged or short.
    bool Row(unsigned char* row) {
        const size_t rb = row_bytes();
        if (row_ >= h_.height) return false;
        // ReadHeader has checked that the whole raster lies inside the file, whose size is a
        // 32-bit number, so the narrowing casts lose nothing.
        const uint64_t at = h_.raster + static_cast<uint64_t>(row_) * rb;
        ++row_;
        if (h_.format >= '4') return s_.source.ReadAt(static_cast<uint32_t>(at), row, static_cast<uint32_t>(rb));
        // The loop below only sets bits, so whatever the caller's buffer still holds from the row
        // before must go first.
        std::memset(row, 0, rb);
        if (h_.format == '1') {
            for (uint32_t x = 0; x < h_.width; ++x) {
                int bit;
                if (!cursor_.PlainBit(&bit)) return false;
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in row[1].
                if (bit) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            }
            return true;
        }
        // cursor_ stands where the last row ended. Line breaks in the text mean nothing; rows are
        // told apart by the sample count alone, so they can only be read in order.
        const size_t samples = static_cast<size_t>(h_.width) * channels_;
        for (size_t i = 0; i < samples; ++i) {
            uint32_t v;
            if (!cursor_.Number(&v) || v > h_.max_value) return false;
            if (bytes_ == 2) {
                row[2 * i] = static_cast<unsigned char>(v >> 8);
                row[2 * i + 1] = static_cast<unsigned char>(v);
            } else {
                row[i] = static_cast<unsigned char>(v);
            }
        }
        return true;
    }

private:
    SizedSource& s_;
    PnmHeader h_;
    Cursor cursor_;
    uint32_t channels_, bytes_;
    uint32_t row_ = 0;
};

// A page encoded while it is written: PBM as bilevel (Group 4 where the
// build has it), the rest Flate with the predictor.
class PnmMaker : public StreamMaker {
public:
    // The SizedSource is copied, but the copy still refers to the same ByteSource, which must
    // therefore live until Make has run.
    PnmMaker(SizedSource& source, const PnmHeader& h) : source_(source), h_(h) {}

    bool Make(ByteSink& sink) override {
        PnmRows rows(source_, h_);
        const size_t rb = rows.row_bytes();
        std::vector<unsigned char> row(rb);
        if (h_.format == '1' || h_.format == '4') {
            const std::unique_ptr<BilevelRowEncoder> encoder = MakeBilevelEncoder(sink, h_.width, h_.height);
            if (encoder == nullptr) return false;
            // Padding bits at the end of a binary row may hold anything and are cleared before
            // encoding. Width 10 leaves two pixels in the last byte, so keep is 0xC0; a width
            // divisible by 8 keeps the whole byte.
            const unsigned char keep = h_.width % 8 != 0 ? static_cast<unsigned char>(0xFF << (8 - h_.width % 8)) : 0xFF;
            for (uint32_t r = 0; r < h_.height; ++r) {
                if (!rows.Row(row.data())) return false;
                row[rb - 1] &= keep;
                if (!encoder->Row(row.data())) return false;
            }
            return encoder->Finish();
        }
        const bool wide = h_.max_value > 255;
        FlateRowEncoder encoder(sink, rb, true);
        for (uint32_t r = 0; r < h_.height; ++r) {
            if (!rows.Row(row.data())) return false;
            // Samples of another range are scaled to the full 8 or 16 bits,
            // rounded: distinct values stay distinct, and each is the same
            // share of white.
            if (h_.max_value != 255 && h_.max_value != 65535) {
                const uint32_t full = wide ? 65535 : 255;
                const size_t count = rb / (wide ? 2 : 1);
                for (size_t i = 0; i < count; ++i) {
                    const uint32_t v = wide ? (uint32_t{row[2 * i]} << 8 | row[2 * i + 1]) : row[i];
                    // A binary sample above the maximum becomes full; in a plain file Row has
                    // already refused it. Half the maximum is added to round: with maximum 100,
                    // the value 50 becomes (50 * 255 + 50) / 100 = 128. The sum fits in 32 bits
                    // even at its largest, 65533 * 65535 + 32767 for maximum 65534.
                    const uint32_t scaled = v >= h_.max_value ? full : (v * full + h_.max_value / 2) / h_.max_value;
                    if (wide) {
                        row[2 * i] = static_cast<unsigned char>(scaled >> 8);
                        row[2 * i + 1] = static_cast<unsigned char>(scaled);
                    } else {
                        row[i] = static_cast<unsigned char>(scaled);
                    }
                }
            }
            if (!encoder.Row(row.data())) return false;
        }
        return encoder.Finish();
    }

private:
    SizedSource source_;
    PnmHeader h_;
};

}  // namespace

// Reads headers only. Because it asks for the page count it walks the images after the page too,
// and facts->pages is filled even when a readable file lacks the page asked for.
bool ProbePnm(SizedSource& source, uint32_t page, ImageFacts* facts) {
    *facts = ImageFacts{};
    facts->kind = ImageFileKind::kPnm;
    facts->description = "Netpbm file";
    PnmHeader h;
    if (!FindPage(source, page, &h, &facts->pages, &facts->refusal)) return false;
    facts->width = h.width;
    facts->height = h.height;
    facts->description = Describe(h);
    const bool bitmap = h.format == '1' || h.format == '4';
    facts->action = bitmap ? (HaveGroup4Encoder() ? "encoded as Group 4 without loss" : "encoded as Flate without loss")
                           : "encoded as Flate without loss";
    return true;
}

// Checks the header and describes the stream; no sample is encoded until the maker runs. Damage
// inside a plain raster therefore makes Make fail, not this call.
bool ReadPnmPage(SizedSource& source, uint32_t page, ImagePage* out, std::string* refusal) {
    *out = ImagePage{};
    PnmHeader h;
    if (!FindPage(source, page, &h, nullptr, refusal)) return false;
    const bool bitmap = h.format == '1' || h.format == '4';
    ImageStream& img = out->image;
    if (bitmap) {
        out->action = HaveGroup4Encoder() ? "encoded as Group 4 without loss" : "encoded as Flate without loss";
        SetBilevelFormat(h.width, h.height, &img);
    } else {
        out->action = "encoded as Flate without loss";
        // These fields must agree with what PnmMaker::Make writes: samples scaled to the full 8 or
        // 16 bits, one or three per pixel.
        const uint32_t channels = h.format == '3' || h.format == '6' ? 3 : 1;
        img.width = h.width;
        img.height = h.height;
        img.bits = h.max_value > 255 ? 16 : 8;
        img.color = channels == 3 ? ColorModel::kRgb : ColorModel::kGray;
        img.filter = StreamFilter::kFlate;
        img.png_predictor = true;
        img.predictor_colors = static_cast<int>(channels);
    }
    img.maker = std::make_shared<PnmMaker>(source, h);
    return true;
}

}  // namespace pellucid
