// SPDX-License-Identifier: Apache-2.0
#include "fax_recoder.h"

#include <fcntl.h>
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
    // No exception may cross libtiff: a failed growth is a failed write.
    try {
        if (end > f->data.size()) f->data.resize(end);
    } catch (...) {
        return 0;
    }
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

int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff would print every complaint about a damaged strip; the handlers
// go with each handle, so pages recoded side by side do not share them.
TIFF* OpenMemory(MemoryFile* file, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    TIFF* tif = TIFFClientOpenExt("page", mode, file, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                                  MemoryMap, MemoryUnmap, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

// An open handle, closed when it goes out of scope; never used when the
// open failed. A handle for writing that is given up (a step failed, for
// instance a field or codec that could not be set up for want of memory)
// is closed without writing what is pending: libtiff would write a
// directory half set up, and crashes doing so.
class TiffHandle {
public:
    TiffHandle(MemoryFile* file, const char* mode) : tif_(OpenMemory(file, mode)) {}
    ~TiffHandle() { Close(); }
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
    TIFF* get() const { return tif_; }
    // Writes what is pending; false when a write failed.
    bool Finish() {
        const bool flushed = TIFFFlush(tif_) == 1;
        Close();
        return flushed;
    }

private:
    void Close() {
        if (tif_ == nullptr) return;
        TIFFSetMode(tif_, O_RDONLY);  // nothing more is written
        TIFFClose(tif_);
        tif_ = nullptr;
    }
    TIFF* tif_;
};

// Every field is checked: a field that could not be set (out of memory)
// leaves a directory that libtiff must not go on to write.
bool SetBilevelTags(TIFF* tif, const FaxPage& page, uint16_t compression) {
    return TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width) == 1 &&
           TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height) == 1 &&
           TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1) == 1 && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
           TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) == 1 &&
           TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1 &&
           TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
           TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height) == 1 &&
           TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) == 1;
}

// The Group 3 strip wrapped in a one-strip TIFF and decoded by libtiff.
bool DecodeGroup3(const Bytes& group3, const FaxPage& page, Bytes* bitmap, uint32_t options = 0) {
    MemoryFile file;
    {
        TiffHandle writer(&file, "w");
        if (writer.get() == nullptr) return false;
        if (!SetBilevelTags(writer.get(), page, COMPRESSION_CCITTFAX3) ||
            TIFFSetField(writer.get(), TIFFTAG_GROUP3OPTIONS,
                         options | (page.byte_aligned ? GROUP3OPT_FILLBITS : 0)) != 1 ||
            TIFFWriteRawStrip(writer.get(), 0, const_cast<unsigned char*>(group3.data()),
                              static_cast<tmsize_t>(group3.size())) < 0 ||
            !writer.Finish())
            return false;
    }
    file.position = 0;
    TiffHandle reader(&file, "r");
    if (reader.get() == nullptr) return false;
    const tmsize_t size = TIFFStripSize(reader.get());
    if (size <= 0) return false;
    bitmap->assign(static_cast<size_t>(size), 0);
    return TIFFReadEncodedStrip(reader.get(), 0, bitmap->data(), size) == size;
}

bool EncodeGroup4(const Bytes& bitmap, const FaxPage& page, Bytes* group4) {
    MemoryFile file;
    TiffHandle writer(&file, "w");
    if (writer.get() == nullptr) return false;
    TIFF* tif = writer.get();
    if (!SetBilevelTags(tif, page, COMPRESSION_CCITTFAX4) || TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, 0) != 1 ||
        TIFFWriteEncodedStrip(tif, 0, const_cast<unsigned char*>(bitmap.data()), static_cast<tmsize_t>(bitmap.size())) < 0)
        return false;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        offsets == nullptr || counts == nullptr || offsets[0] + counts[0] > file.data.size())
        return false;
    group4->assign(file.data.begin() + static_cast<long>(offsets[0]),
                   file.data.begin() + static_cast<long>(offsets[0] + counts[0]));
    return true;
}

}  // namespace

bool DecodeGroup3Bitmap(const Bytes& group3, const FaxPage& page, int k, Bytes* bitmap) {
    if (page.width == 0 || page.height == 0 || group3.empty() || k < 0) return false;
    return DecodeGroup3(group3, page, bitmap, k > 0 ? GROUP3OPT_2DENCODING : 0);
}

bool EncodeBitmapAsGroup4(const Bytes& bitmap, const FaxPage& page, Bytes* group4) {
    if (page.width == 0 || page.height == 0 || bitmap.size() != static_cast<size_t>((page.width + 7) / 8) * page.height)
        return false;
    return EncodeGroup4(bitmap, page, group4);
}

bool RecodeFaxAsGroup4(const Bytes& group3, const FaxPage& page, Bytes* group4) {
    if (page.width == 0 || page.height == 0 || group3.empty()) return false;
    Bytes bitmap;
    return DecodeGroup3(group3, page, &bitmap) && EncodeGroup4(bitmap, page, group4);
}

}  // namespace vornex
