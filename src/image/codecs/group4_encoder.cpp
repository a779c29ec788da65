// SPDX-License-Identifier: Apache-2.0
// Group 4 encoding by libtiff's fax coder, row by row: the rows are written
// as a one-strip Group 4 TIFF into a file of our own that exists only as
// its length, whose strip bytes go to the sink as libtiff writes them out
// of a 64 KiB buffer. The coder keeps the row above; the rest of the TIFF
// (header, directory) is dropped.
#include <algorithm>
#include <cstring>
#include <new>

#include "image/bilevel_encoder.h"
#include "image/codecs/tiff_client.h"

namespace pellucid {
namespace {

constexpr tmsize_t kCodedBuffer = 64 * 1024;

struct SinkFile {
    ByteSink* sink = nullptr;
    bool collecting = false;  // while the strip is written
    bool failed = false;
    bool started = false;
    uint64_t position = 0, end = 0, next = 0;
};

tsize_t SinkRead(thandle_t, tdata_t, tsize_t) { return 0; }
tsize_t SinkWrite(thandle_t h, tdata_t data, tsize_t size) {
    auto* f = static_cast<SinkFile*>(h);
    if (size < 0 || f->failed) return -1;
    if (f->collecting) {
        // The strip's bytes, one after the other.
        if ((f->started && f->position != f->next) ||
            !f->sink->Put(static_cast<const unsigned char*>(data), static_cast<size_t>(size))) {
            f->failed = true;
            return -1;
        }
        f->started = true;
        f->next = f->position + static_cast<uint64_t>(size);
    }
    f->position += static_cast<uint64_t>(size);
    f->end = std::max(f->end, f->position);
    return size;
}
toff_t SinkSeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<SinkFile*>(h);
    const uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->end : 0;
    f->position = base + offset;
    return f->position;
}
int SinkClose(thandle_t) { return 0; }
toff_t SinkSize(thandle_t h) { return static_cast<SinkFile*>(h)->end; }
int NoMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void NoUnmap(thandle_t, tdata_t, toff_t) {}

class Group4Encoder : public BilevelRowEncoder {
public:
    Group4Encoder(ByteSink& sink, uint32_t width, uint32_t height) : height_(height) {
        file_.sink = &sink;
        if (width == 0 || height == 0) return;
        QuietTiffMessages();
        tif_ = TIFFClientOpen("group4", "w", &file_, SinkRead, SinkWrite, SinkSeek, SinkClose, SinkSize, NoMap,
                              NoUnmap);
        if (tif_ == nullptr) return;
        TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, 1);
        // White is zero: 1 bits are coded as black runs.
        TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, height);
        TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // Coded bytes go out of a small buffer, not one the strip's size.
        ok_ = TIFFWriteBufferSetup(tif_, nullptr, kCodedBuffer) == 1;
        file_.collecting = ok_;
    }
    ~Group4Encoder() override {
        if (tif_ == nullptr) return;
        file_.collecting = false;
        TIFFClose(tif_);
    }
    bool Row(unsigned char* row) override {
        if (!ok_ || row_ >= height_) return ok_ = false;
        ok_ = TIFFWriteScanline(tif_, row, row_++, 0) == 1 && !file_.failed;
        return ok_;
    }
    bool Finish() override {
        if (!ok_ || row_ != height_) return ok_ = false;
        // The end of the coded page and what is buffered, then nothing more.
        ok_ = TIFFFlushData(tif_) == 1 && !file_.failed && file_.started;
        file_.collecting = false;
        return ok_;
    }

private:
    SinkFile file_;
    TIFF* tif_ = nullptr;
    uint32_t height_, row_ = 0;
    bool ok_ = false;
};

}  // namespace

bool HaveGroup4Encoder() { return true; }

std::unique_ptr<BilevelRowEncoder> MakeGroup4Encoder(ByteSink& sink, uint32_t width, uint32_t height) {
    return std::unique_ptr<BilevelRowEncoder>(new (std::nothrow) Group4Encoder(sink, width, height));
}

}  // namespace pellucid
