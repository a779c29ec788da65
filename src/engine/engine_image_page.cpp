// SPDX-License-Identifier: Apache-2.0
#include "engine/engine_image_page.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "context/error_message.h"
#include "platform/pending_file.h"
#include "image/fax_strip.h"

namespace pellucid {
namespace {

// Writes one prepared image page through the conversion engine. A page is first checked against
// the engine's field sizes and its streams measured, then announced with one of two headers, then
// sent as bytes, then ended with its size in hundredths of an inch. Image and soft mask share one
// feed, so their bytes form a single run that only the announced lengths divide. Up to the start
// call a failure costs just the page; once the engine has accepted the start, a failure drops the
// engine, because the page is half written.
constexpr uint32_t kChunk = 1024;  // what the engine is handed at a time

// Written as a negated range test so that a NaN is refused too. 300 passes and 203.2 does not; the
// 1e-9 tolerance lets through a whole number that arithmetic left slightly off. On false, out is
// left untouched.
bool WholeDpi(double dpi, int32_t* out) {
    if (!(dpi >= 1 && dpi <= 1e6)) return false;
    const double whole = std::round(dpi);
    if (std::fabs(dpi - whole) > 1e-9) return false;
    *out = static_cast<int32_t>(whole);
    return true;
}

// The image must cover the media box exactly: same size, no offset, no rotation, and positive
// scales, so a mirrored page fails. The base header has no fields set for placement, so anything
// else needs the ready-image route.
bool FillsPageUpright(const PageLayout& l) {
    return l.rotate == 0 && l.a > 0 && l.d > 0 && l.a == l.media_width && l.d == l.media_height && l.e == 0 &&
           l.f == 0;
}

// The streams' bytes in chunks of 1024 (the last one shorter), whatever
// the pieces they come from. The file is read in large blocks: one read
// per 64 KiB rather than per KiB.
class ChunkFeed {
public:
    // Keeps a reference to the file, which must outlive the feed. One feed serves one page.
    ChunkFeed(EngineHandle engine, StreamWriter* writer, ByteSource& file)
        : engine_(engine), writer_(writer), file_(file), block_(new unsigned char[kReadBlock]) {}

    // length: what the engine was told the stream holds.
    bool Send(const ImageStream& s, uint32_t length) {
        // A stream with a maker never looks at its pieces, and its bytes go out in the bit order
        // they were made in.
        if (s.maker != nullptr) {
            // A re-encoded stream made again as it goes to the engine: the
            // same bytes as the pass that measured it, or the page fails.
            MakerFeed sink(*this, length);
            // Both tests are needed: Make can succeed and still have produced fewer bytes than
            // were announced, which only Done notices.
            return s.maker->Make(sink) && sink.Done();
        }
        for (const StreamPiece& p : s.pieces) {
            if (!p.from_file) {
                if (!Put(p.bytes.data(), p.Size(), s.reverse_bits)) return false;
                continue;
            }
            for (uint32_t done = 0; done < p.length;) {
                // A piece of 150000 bytes is read as 65536, 65536 and 18928. Offsets are absolute
                // in the file, so no read depends on where the last one ended.
                const uint32_t n = p.length - done < kReadBlock ? p.length - done : kReadBlock;
                if (!file_.ReadAt(p.offset + done, block_.get(), n) || !Put(block_.get(), n, s.reverse_bits))
                    return false;
                done += n;
            }
        }
        return true;
    }
    // Must be called once after the last stream, since Put sends full chunks only. With nothing
    // held it succeeds without calling the engine.
    bool Flush() {
        if (held_ == 0) return true;
        const bool taken = ImageScanImageSet(engine_, writer_, chunk_, held_) == 0;
        // Cleared even when the engine refused the chunk, so held_ is below kChunk whenever Put
        // starts copying.
        held_ = 0;
        return taken;
    }

private:
    static constexpr uint32_t kReadBlock = 64 * 1024;

    // Holds a maker to the announced length: left_ counts down from it, a write beyond it is
    // refused, and the stream is complete only at zero.
    class MakerFeed : public ByteSink {
    public:
        MakerFeed(ChunkFeed& feed, uint32_t length) : feed_(feed), left_(length) {}
        bool Put(const unsigned char* data, size_t length) override {
            // This test comes before the casts to 32 bits: a length that passes is no larger than
            // left_, so nothing is cut off.
            if (length > left_) return false;
            left_ -= static_cast<uint32_t>(length);
            return feed_.Put(data, static_cast<uint32_t>(length), false);
        }
        bool Done() const { return left_ == 0; }

    private:
        ChunkFeed& feed_;
        uint32_t left_;
    };

    // Fills chunk_ from wherever the last call stopped. With 1000 bytes held and 2000 coming, it
    // copies 24 and flushes, copies 1024 and flushes, then keeps 952 for the next call or for
    // Flush.
    bool Put(const unsigned char* data, uint32_t length, bool reverse) {
        for (uint32_t done = 0; done < length;) {
            const uint32_t n = length - done < kChunk - held_ ? length - done : kChunk - held_;
            std::memcpy(chunk_ + held_, data + done, n);
            // Reverses just the n bytes copied now, and in the chunk rather than the source: the
            // bytes already held may belong to another piece or stream, and the caller's data is
            // const.
            if (reverse) ReverseBitOrder(chunk_ + held_, n);
            held_ += n;
            done += n;
            if (held_ == kChunk && !Flush()) return false;
        }
        return true;
    }

    EngineHandle engine_;
    StreamWriter* writer_;
    ByteSource& file_;
    std::unique_ptr<unsigned char[]> block_;
    unsigned char chunk_[kChunk];
    uint32_t held_ = 0;
};

// Gray has no case of its own; it and any model without one go out as gray.
int32_t Color(ColorModel c) {
    switch (c) {
        case ColorModel::kRgb: return VORNEX_COLOR_RGB;
        case ColorModel::kCmyk: return VORNEX_COLOR_CMYK;
        case ColorModel::kIndexed: return VORNEX_COLOR_INDEXED;
        default: return VORNEX_COLOR_GRAY;
    }
}

// A filter without a case is announced as none, so a new StreamFilter value needs its case here or
// the engine is told that coded bytes are plain.
int32_t Filter(StreamFilter f) {
    switch (f) {
        case StreamFilter::kFlate: return VORNEX_FILTER_FLATE;
        case StreamFilter::kCcitt: return VORNEX_FILTER_CCITT;
        case StreamFilter::kDct: return VORNEX_FILTER_DCT;
        default: return VORNEX_FILTER_NONE;
    }
}

// The stream's length: its pieces', or for a re-encoded stream what a
// first pass of its maker makes (the engine is told the length before the
// bytes, and memory holds one band, not the stream).
class CountingSink : public ByteSink {
public:
    bool Put(const unsigned char*, size_t length) override {
        // Compared by subtraction so that the sum cannot wrap: a total above UINT32_MAX is refused
        // instead of being announced as a small number.
        if (length > UINT32_MAX - count) return false;
        count += static_cast<uint32_t>(length);
        return true;
    }
    uint32_t count = 0;
};

// Runs the maker to its end once, and Send runs it again, so a maker has to give the same bytes on
// repeated calls.
bool StreamLength(const ImageStream& s, uint32_t* length) {
    if (s.maker == nullptr) {
        *length = s.Length();
        return true;
    }
    CountingSink sink;
    if (!s.maker->Make(sink)) return false;
    *length = sink.count;
    return true;
}

VornexImageStream Describe(const ImageStream& s, uint32_t length) {
    VornexImageStream d{};
    d.length = length;
    d.width = s.width;
    d.height = s.height;
    d.bits = s.bits;
    d.color = Color(s.color);
    d.filter = Filter(s.filter);
    // The predictor is announced only for Flate streams; with another filter the png_predictor
    // flag is ignored.
    d.predictor = s.filter == StreamFilter::kFlate && s.png_predictor ? 15 : 0;
    d.predictor_colors = s.predictor_colors;
    d.ccitt_k = s.ccitt_k;
    d.ccitt_byte_align = s.ccitt_byte_align ? 1 : 0;
    d.dct_no_transform = s.dct_no_transform ? 1 : 0;
    // Either flag asks for inversion, and both together still give 1: they do not cancel out.
    d.decode_inverted = s.invert || s.adobe_inverted ? 1 : 0;
    return d;
}

// The range is symmetric, so the lowest int32 value, -2147483648, is refused as well.
bool FitsInt32(int64_t v) { return v >= -2147483647LL && v <= 2147483647LL; }

// Hundredths of a point as hundredths of an inch, at least 1.
uint32_t Inches100(int64_t hundredths_of_point) {
    // There are 7200 hundredths of a point in an inch: 59500 (595 points) gives 826, or 8.26
    // inches, rounded down. An input of 50 gives 0 and is raised to 1.
    const int64_t v = hundredths_of_point * 100 / 7200;
    return v < 1 ? 1u : static_cast<uint32_t>(v);
}

}  // namespace

bool GoesAsEngineBaseFormat(const EngineImagePage& p) {
    const ImagePage& page = *p.page;
    const ImageStream& s = page.image;
    int32_t x = 0, y = 0;
    // The base header is given no mask, colour profile or placement and takes a whole-number
    // resolution, so a page needing more is turned away before its filter is looked at.
    if (page.has_soft_mask || !page.icc_flate.empty() || !FillsPageUpright(*p.layout) || !WholeDpi(p.x_dpi, &x) ||
        !WholeDpi(p.y_dpi, &y))
        return false;
    // A JPEG file whole, drawn as its own markers say.
    if (s.filter == StreamFilter::kDct)
        return !s.dct_no_transform && s.pieces.size() == 1 && s.pieces[0].from_file && s.pieces[0].offset == 0 &&
               s.pieces[0].length == p.file_size && !s.reverse_bits;
    // One-dimensional Group 3 whose black runs are black, as the fax format
    // draws them.
    return s.filter == StreamFilter::kCcitt && s.ccitt_k == 0 && !s.invert && s.bits == 1 &&
           s.color == ColorModel::kGray;
}

int32_t EngineWriteImagePage(EngineState& engine_state, const EngineImagePage& p) {
    if (engine_state.handle == 0) {
        // The writer tells the two cases apart: dropping an engine closes its writer too, so a
        // writer without an engine means that none has been made yet.
        if (engine_state.stream_writer != nullptr)
            NoteCause(PELLUCID_E_MODE,
                      "the PDF/A document has no colour profile yet: PellucidSetColorProfile comes before the first "
                      "page");
        else
            NoteCause(PELLUCID_E_ENGINE,
                      "the conversion engine failed earlier (a page or the set-up); the document can only be closed");
        return PELLUCID_FAILED;
    }
    const EngineHandle engine = engine_state.handle;
    StreamWriter* writer = engine_state.stream_writer;
    const ImagePage& page = *p.page;
    const PageLayout& layout = *p.layout;
    // Everything cast to int32_t below is tested here first, while the engine still knows nothing
    // of the page.
    if (!FitsInt32(layout.media_width) || !FitsInt32(layout.media_height) || !FitsInt32(layout.a) ||
        !FitsInt32(layout.d) || !FitsInt32(layout.e) || !FitsInt32(layout.f) || page.image.width > 0x7FFFFFFFu) {
        NoteCause(PELLUCID_E_IMAGE_REFUSED, "the page (%u pixels wide) is beyond what the conversion engine's fields hold",
                  page.image.width);
        return PELLUCID_FAILED;
    }

    // Measured before the engine hears of the page: a stream that cannot be
    // made (damaged image data) fails the page with nothing written.
    uint32_t image_length = 0, mask_length = 0;
    if (!StreamLength(page.image, &image_length) ||
        (page.has_soft_mask && !StreamLength(page.soft_mask, &mask_length))) {
        NoteCause(PELLUCID_E_WRITE_IMAGE,
                  "its image data could not be decoded (the file may be damaged or cut short); nothing reached the "
                  "conversion engine");
        return PELLUCID_FAILED;
    }
    ChunkFeed feed(engine, writer, *p.file);
    uint32_t width_hundredths = 0, height_hundredths = 0;
    if (GoesAsEngineBaseFormat(p)) {
        int32_t x = 0, y = 0;
        // The results can be ignored because GoesAsEngineBaseFormat has already accepted both
        // values. They are at least 1, so the divisions below are never by zero.
        WholeDpi(p.x_dpi, &x);
        WholeDpi(p.y_dpi, &y);
        EngineImageHeader header{};
        header.format = page.image.filter == StreamFilter::kDct ? VORNEX_FORMAT_JPEG : VORNEX_FORMAT_FAX;
        header.width = static_cast<int32_t>(page.image.width);
        header.x_resolution = x;
        // The header's flag has the opposite sense to ccitt_byte_align, hence the swapped values.
        // For a JPEG it stays zero.
        if (header.format == VORNEX_FORMAT_FAX) header.not_byte_aligned = page.image.ccitt_byte_align ? 0 : 1;
        // As a page of PellucidFileWrite: a refusal drops the engine.
        if (ImageScanImageStart(engine, writer, &header) != 0) {
            DropEngine(engine_state);
            NoteCause(PELLUCID_E_ENGINE, "the conversion engine refused the page at its start; the document has ended");
            return PELLUCID_FAILED;
        }
        // 2550 pixels at 300 dpi give 255000 / 300 = 850, which is 8.5 inches.
        width_hundredths = page.image.width * 100u / static_cast<uint32_t>(x);
        height_hundredths = page.image.height * 100u / static_cast<uint32_t>(y);
    } else {
        // This header lives only until the end of the block, so its address serves the start call
        // alone. The palette and profile pointers lead into the caller's page, which has to stay
        // unchanged meanwhile.
        VornexImageHeader header{};
        header.base.format = VORNEX_FORMAT_PDF_IMAGE;
        header.base.width = static_cast<int32_t>(page.image.width);
        // Clamped to 1 to 1e6 before rounding, so the result fits the field: 203.2 becomes 203 and
        // 0.4 becomes 1. The exact size travels in the placement.
        header.base.x_resolution = static_cast<int32_t>(std::lround(p.x_dpi < 1 ? 1 : p.x_dpi > 1e6 ? 1e6 : p.x_dpi));
        header.version = VORNEX_IMAGE_HEADER_VERSION;
        header.image = Describe(page.image, image_length);
        if (page.has_soft_mask) {
            header.soft_mask = Describe(page.soft_mask, mask_length);
            header.matte_black = page.soft_mask.matte_black ? 1 : 0;
        }
        // Palette and profile exclude each other here: an indexed image is sent with its palette
        // alone.
        if (page.image.color == ColorModel::kIndexed) {
            header.palette = page.image.palette.data();
            header.palette_size = static_cast<uint32_t>(page.image.palette.size());
        } else if (!page.icc_flate.empty()) {
            header.profile = page.icc_flate.data();
            header.profile_size = static_cast<uint32_t>(page.icc_flate.size());
            header.profile_deflated = 1;
            header.profile_components = page.icc_components;
        }
        header.placement = VornexPlacement{static_cast<int32_t>(layout.media_width),
                                           static_cast<int32_t>(layout.media_height),
                                           static_cast<int32_t>(layout.a),
                                           static_cast<int32_t>(layout.d),
                                           static_cast<int32_t>(layout.e),
                                           static_cast<int32_t>(layout.f),
                                           layout.rotate};
        // Refused at its start, the page is not in the document, and the
        // document goes on.
        if (ImageScanImageStart(engine, writer, &header.base) != 0) {
            NoteCause(PELLUCID_E_ENGINE,
                      "the conversion engine refused the page (a ready PDF image, %u x %u pixels of %u bits%s) at its "
                      "start; the document goes on without it",
                      page.image.width, page.image.height, static_cast<unsigned>(page.image.bits),
                      page.has_soft_mask ? ", with a soft mask" : "");
            return PELLUCID_FAILED;
        }
        // The size comes from the media box, not from pixels and resolution, because the image
        // need not fill the page here.
        width_hundredths = Inches100(layout.media_width);
        height_hundredths = Inches100(layout.media_height);
    }
    // The order matters: image, then mask, then the remainder of the last chunk, and only then the
    // page's end. The first failure skips the rest.
    if (!feed.Send(page.image, image_length) || (page.has_soft_mask && !feed.Send(page.soft_mask, mask_length)) ||
        !feed.Flush() ||
        ImageScanImageEnd(engine, writer, page.image.height, width_hundredths, height_hundredths) != 0) {
        DropEngine(engine_state);
        // A noted system error is the more exact cause, so it is reported in preference to the
        // general engine message.
        if (!platform::NotedSystemError().empty())
            NoteWriteCause(PELLUCID_E_WRITE_IMAGE, "the page; the document has ended");
        else
            NoteCause(PELLUCID_E_ENGINE,
                      "the conversion engine failed while the page was written, or its image data could not be "
                      "read; the document has ended");
        return PELLUCID_FAILED;
    }
    return PELLUCID_OK;
}

}  // namespace pellucid
