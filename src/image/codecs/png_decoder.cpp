// SPDX-License-Identifier: Apache-2.0
// The PNG pages that cannot be copied, decoded by libpng: interlaced ones
// and those with alpha or a transparent colour (which becomes alpha).
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "image/png_image.h"

namespace pellucid {
namespace {

// Decodes PNG data with libpng, which pulls its bytes through ReadCallback from a SizedSource at a
// position kept in Reader. There are two ways in: DecodePng reads the whole picture into memory,
// interlaced or not, while PngRows hands out one row at a time and refuses interlaced files.
// PngRows needs a successful Start before Row. Both share Format for the pixel layout, and both
// leave libpng errors by a long jump that the calling helper turns into false.
struct Reader {
    SizedSource* source;
    uint32_t position;
};

// png_error does not return, so the position moves on only after a complete read. The length is
// checked against 32 bits before it is narrowed for ReadAt.
void ReadCallback(png_structp png, png_bytep data, size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (length > 0xFFFFFFFFu || !r->source->Holds(r->position, length) ||
        !r->source->source.ReadAt(r->position, data, static_cast<uint32_t>(length)))
        png_error(png, "read");
    r->position += static_cast<uint32_t>(length);
}

// Jumps to the setjmp made last, whose function must still be running. That is why StartRows,
// ReadRow and Decode each make their own before their first libpng call.
void ErrorCallback(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarningCallback(png_structp, png_const_charp) {}

// The transformations and the format after them (rows not sized).
void Format(png_structp png, png_infop info, DecodedPng* out) {
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        // The transparent colour or palette entries become an alpha channel.
        png_set_expand(png);
        png_set_tRNS_to_alpha(png);
    }
    png_set_interlace_handling(png);
    // From here on info describes the rows as they come out, not as they are stored, so the
    // getters below must follow this call.
    png_read_update_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->bits = png_get_bit_depth(png, info);
    const int channels = png_get_channels(png, info);
    const int new_type = png_get_color_type(png, info);
    out->indexed = new_type == PNG_COLOR_TYPE_PALETTE;
    out->alpha = (new_type & PNG_COLOR_MASK_ALPHA) != 0;
    // Colour channels without the alpha: RGBA has 4 channels and gives 3, grey with alpha has 2
    // and gives 1.
    out->colors = channels - (out->alpha ? 1 : 0);
    out->row_bytes = png_get_rowbytes(png, info);
}

// Nothing with a destructor lives in these frames, so that the long jump of
// a libpng error skips nothing that needs one.
bool StartRows(png_structp png, png_infop info, Reader* reader, DecodedPng* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, ReadCallback);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    // A row of an interlaced file is complete only after several passes over the picture, which
    // row-by-row reading cannot offer.
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) return false;
    Format(png, info, out);
    return out->width > 0 && out->height > 0 && out->row_bytes > 0;
}

bool ReadRow(png_structp png, unsigned char* row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_row(png, row, nullptr);
    return true;
}

// Everything with a destructor lives in the caller's frame, so that the
// long jump of a libpng error skips nothing that needs one.
bool Decode(png_structp png, png_infop info, Reader* reader, DecodedPng* out, std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, ReadCallback);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    Format(png, info, out);
    // Multiplied in 64 bits and held against the limit before anything is allocated for the
    // pixels.
    const uint64_t total = static_cast<uint64_t>(out->row_bytes) * out->height;
    if (out->width == 0 || out->height == 0 || total > kMaxDecodedBytes) return false;
    out->rows.resize(static_cast<size_t>(total));
    rows->resize(out->height);
    for (uint32_t r = 0; r < out->height; ++r) (*rows)[r] = out->rows.data() + r * out->row_bytes;
    png_read_image(png, rows->data());
    // Reads on to the end of the file, so damage after the last row also makes the decoding fail.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

struct PngRows::State {
    SizedSource source;
    Reader reader;
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint32_t row = 0, height = 0;
};

PngRows::PngRows(SizedSource& source) : state_(new (std::nothrow) State{source, {nullptr, 0}}) {
    if (state_ == nullptr) return;
    // Set after construction, because the reader must point at the copy of the source inside
    // State, whose address is not known earlier.
    state_->reader.source = &state_->source;
    state_->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
    if (state_->png != nullptr) state_->info = png_create_info_struct(state_->png);
}

PngRows::~PngRows() {
    if (state_ != nullptr && state_->png != nullptr)
        png_destroy_read_struct(&state_->png, state_->info != nullptr ? &state_->info : nullptr, nullptr);
}

bool PngRows::Start(DecodedPng* format) {
    *format = DecodedPng{};
    if (state_ == nullptr || state_->png == nullptr || state_->info == nullptr) return false;
    if (!StartRows(state_->png, state_->info, &state_->reader, format)) return false;
    state_->height = format->height;
    return true;
}

bool PngRows::Row(unsigned char* row) {
    // The height stays 0 until Start has succeeded, so this also refuses rows asked for too early.
    if (state_ == nullptr || state_->height == 0 || state_->row >= state_->height) return false;
    ++state_->row;
    return ReadRow(state_->png, row);
}

bool HavePngDecoder() { return true; }

bool DecodePng(SizedSource& source, DecodedPng* out) {
    *out = DecodedPng{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    Reader reader{&source, 0};
    std::vector<png_bytep> rows;
    const bool ok = Decode(png, info, &reader, out, &rows);
    png_destroy_read_struct(&png, &info, nullptr);
    // A failure midway leaves rows partly filled; they are dropped, though the format fields may
    // stay set.
    if (!ok) out->rows.clear();
    return ok;
}

}  // namespace pellucid
