// SPDX-License-Identifier: Apache-2.0
// What an image reader makes of one page of an image file: the image
// XObject to write (its filter, colour space and parameters) and where its
// stream bytes come from: ranges of the file copied as they are wherever
// PDF can carry the file's coding, or bytes re-encoded without loss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pellucid {

enum class ImageFileKind { kUnknown, kJpeg, kTiff, kPng, kPnm };

enum class StreamFilter { kNone, kDct, kCcitt, kFlate };
enum class ColorModel { kGray, kRgb, kCmyk, kIndexed };

// One piece of a stream: either bytes held here or a range of the file.
struct StreamPiece {
    std::vector<unsigned char> bytes;
    uint32_t offset = 0, length = 0;  // the file range when bytes is empty
    bool from_file = false;
    uint32_t Size() const { return from_file ? length : static_cast<uint32_t>(bytes.size()); }
};

// Where the bytes of a stream made while it is written go, in order.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Put(const unsigned char* data, size_t length) = 0;
};

// The bytes of a re-encoded stream, made while the stream is written:
// decoded from the file a band of rows at a time and encoded as they come,
// so that memory follows one band and the encoder's state, not the image.
// Each Make reads the file afresh (a soft mask is a second pass).
class StreamMaker {
public:
    virtual ~StreamMaker() = default;
    // Puts every byte of the stream into sink; false when reading the file,
    // decoding, encoding or the sink failed.
    virtual bool Make(ByteSink& sink) = 0;
};

struct ImageStream {
    uint32_t width = 0, height = 0;
    int bits = 8;                      // per component
    ColorModel color = ColorModel::kGray;
    std::vector<unsigned char> palette;  // RGB triples (kIndexed)
    StreamFilter filter = StreamFilter::kFlate;
    bool reverse_bits = false;          // reverse every byte while copying (FillOrder 2)
    bool invert = false;                // /Decode [1 0 ...]: sample 0 is full intensity
    // Flate with the PNG predictor: /Predictor 15 /Colors /BitsPerComponent /Columns.
    bool png_predictor = false;
    int predictor_colors = 1;
    // CCITT: K (<0 Group 4, 0 one-dimensional, >0 mixed), aligned lines.
    int ccitt_k = -1;
    bool ccitt_byte_align = false;
    // DCT: /ColorTransform 0 for an RGB or CMYK JPEG that is not YCbCr.
    bool dct_no_transform = false;
    // Adobe CMYK JPEGs store inverted samples.
    bool adobe_inverted = false;
    // Soft mask of premultiplied colour: /Matte 0.
    bool matte_black = false;
    std::vector<StreamPiece> pieces;
    // When set, the stream's bytes come from it and pieces is empty: the
    // length is known once they are written.
    std::shared_ptr<StreamMaker> maker;

    uint32_t Length() const {
        uint32_t n = 0;
        for (const StreamPiece& p : pieces) n += p.Size();
        return n;
    }
};

// One page ready to write.
struct ImagePage {
    ImageStream image;
    bool has_soft_mask = false;
    ImageStream soft_mask;
    // An ICC profile as a Flate stream (as PNG's iCCP holds it), with the
    // profile's component count.
    std::vector<unsigned char> icc_flate;
    int icc_components = 0;
    double x_dpi = 0, y_dpi = 0;       // 0: the file states none
    int orientation = 1;               // EXIF orientation 1-8
    std::string action;                // what is done, in plain words
};

// What a file is, for the probe.
struct ImageFacts {
    ImageFileKind kind = ImageFileKind::kUnknown;
    uint32_t pages = 0;
    uint32_t width = 0, height = 0;    // of the page asked about
    double x_dpi = 0, y_dpi = 0;
    int orientation = 1;
    std::string description;           // "Group 4 fax TIFF", "colour PNG" ...
    std::string action;                // what writing it does
    std::string refusal;               // empty when the page can be written
};

// Limits against hostile files: the reader refuses a page whose decoded
// size would pass them.
inline constexpr uint32_t kMaxImageSide = 1u << 17;
inline constexpr uint64_t kMaxDecodedBytes = 512ull << 20;

}  // namespace pellucid
