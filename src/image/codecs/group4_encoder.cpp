// SPDX-License-Identifier: Apache-2.0
// Group 4 encoding by libtiff's fax coder: the rows are written as a
// one-strip Group 4 TIFF in memory, whose strip is the coded page.
#include <cstring>

#include "image/bilevel_encoder.h"
#include "image/codecs/tiff_client.h"

namespace pellucid {

bool HaveGroup4Encoder() { return true; }

bool EncodeGroup4(const unsigned char* rows, uint32_t width, uint32_t height, std::vector<unsigned char>* out) {
    out->clear();
    if (width == 0 || height == 0) return false;
    MemoryTiff file;
    TIFF* tif = OpenTiffInMemory(&file, "w");
    if (tif == nullptr) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // White is zero: 1 bits are coded as black runs.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    const size_t row_bytes = (static_cast<size_t>(width) + 7) / 8;
    bool ok = true;
    std::vector<unsigned char> row(row_bytes);
    for (uint32_t r = 0; ok && r < height; ++r) {
        std::memcpy(row.data(), rows + r * row_bytes, row_bytes);  // libtiff may scribble on it
        ok = TIFFWriteScanline(tif, row.data(), r, 0) == 1;
    }
    ok = ok && TIFFFlush(tif) == 1;
    TIFFClose(tif);
    if (!ok) return false;
    // The strip as written, read back raw.
    file.position = 0;
    tif = OpenTiffInMemory(&file, "r");
    if (tif == nullptr) return false;
    const tmsize_t size = TIFFRawStripSize(tif, 0);
    ok = size > 0 && static_cast<uint64_t>(size) <= file.data.size();
    if (ok) {
        out->resize(static_cast<size_t>(size));
        ok = TIFFReadRawStrip(tif, 0, out->data(), size) == size;
    }
    TIFFClose(tif);
    return ok;
}

}  // namespace pellucid
