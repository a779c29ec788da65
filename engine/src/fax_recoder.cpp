// SPDX-License-Identifier: Apache-2.0
#include "fax_recoder.h"

#include <tiffio.h>

#include <cstring>

namespace vornex {
namespace {

// A TIFF file in memory, for libtiff's client I/O.
struct MemoryFile {
    Bytes data;
    toff_t position = 0;
};

tsize_t MemoryRead(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (f->position >= f->data.size()) return 0;
    const toff_t left = f->data.size() - f->position;
    const toff_t n = static_cast<toff_t>(size) < left ? static_cast<toff_t>(size) : left;
    std::memcpy(buffer, f->data.data() + f->position, n);
    f->position += n;
    return static_cast<tsize_t>(n);
}

tsize_t MemoryWrite(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    const toff_t end = f->position + static_cast<toff_t>(size);
    if (end > f->data.size()) f->data.resize(end);
    std::memcpy(f->data.data() + f->position, buffer, static_cast<size_t>(size));
    f->position = end;
    return size;
}

toff_t MemorySeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    toff_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->data.size() : 0;
    f->position = base + offset;
    return f->position;
}

int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t h) { return static_cast<MemoryFile*>(h)->data.size(); }
int MemoryMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, tdata_t, toff_t) {}

TIFF* OpenMemory(MemoryFile* file, const char* mode) {
    return TIFFClientOpen("page", mode, file, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                          MemoryMap, MemoryUnmap);
}

void SetBilevelTags(TIFF* tif, const FaxPage& page, uint16_t compression) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
}

void QuietHandler(const char*, const char*, va_list) {}

// The Group 3 strip wrapped in a one-strip TIFF and decoded by libtiff.
bool DecodeGroup3(const Bytes& group3, const FaxPage& page, Bytes* bitmap) {
    MemoryFile file;
    TIFF* tif = OpenMemory(&file, "w");
    if (tif == nullptr) return false;
    SetBilevelTags(tif, page, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, page.byte_aligned ? GROUP3OPT_FILLBITS : 0);
    const bool written = TIFFWriteRawStrip(tif, 0, const_cast<unsigned char*>(group3.data()),
                                           static_cast<tmsize_t>(group3.size())) >= 0;
    TIFFClose(tif);
    if (!written) return false;

    file.position = 0;
    tif = OpenMemory(&file, "r");
    if (tif == nullptr) return false;
    const tmsize_t size = TIFFStripSize(tif);
    bitmap->assign(static_cast<size_t>(size > 0 ? size : 0), 0);
    const bool ok = size > 0 && TIFFReadEncodedStrip(tif, 0, bitmap->data(), size) == size;
    TIFFClose(tif);
    return ok;
}

bool EncodeGroup4(const Bytes& bitmap, const FaxPage& page, Bytes* group4) {
    MemoryFile file;
    TIFF* tif = OpenMemory(&file, "w");
    if (tif == nullptr) return false;
    SetBilevelTags(tif, page, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, 0);
    bool ok = TIFFWriteEncodedStrip(tif, 0, const_cast<unsigned char*>(bitmap.data()),
                                    static_cast<tmsize_t>(bitmap.size())) >= 0;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    ok = ok && TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) && TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) &&
         offsets[0] + counts[0] <= file.data.size();
    if (ok) group4->assign(file.data.begin() + static_cast<long>(offsets[0]),
                           file.data.begin() + static_cast<long>(offsets[0] + counts[0]));
    TIFFClose(tif);
    return ok;
}

}  // namespace

bool RecodeFaxAsGroup4(const Bytes& group3, const FaxPage& page, Bytes* group4) {
    if (page.width == 0 || page.height == 0 || group3.empty()) return false;
    // libtiff would print every complaint about a damaged strip.
    const TIFFErrorHandler old_error = TIFFSetErrorHandler(QuietHandler);
    const TIFFErrorHandler old_warning = TIFFSetWarningHandler(QuietHandler);
    Bytes bitmap;
    const bool ok = DecodeGroup3(group3, page, &bitmap) && EncodeGroup4(bitmap, page, group4);
    TIFFSetErrorHandler(old_error);
    TIFFSetWarningHandler(old_warning);
    return ok;
}

}  // namespace vornex
