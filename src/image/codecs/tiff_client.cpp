// SPDX-License-Identifier: Apache-2.0
#include "image/codecs/tiff_client.h"

#include <cstring>

#include "image/image_plan.h"

namespace pellucid {
namespace {

// Gives libtiff its file access through callbacks, so that it reads from a SizedSource or works on
// a growing byte vector without opening a file itself. TiffReader opens the source for reading and
// closes it with its owner; OpenTiffInMemory hands the open TIFF to the caller, who closes it. The
// handle libtiff passes back is the SourceFile or MemoryTiff that keeps the current position, so
// that object must outlive the TIFF. Both ways in silence the library's messages first.
void Quiet(const char*, const char*, va_list) {}

using SourceFile = TiffReader::Position;

tsize_t SourceRead(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* f = static_cast<SourceFile*>(h);
    // A position at or past the end reads as 0 bytes, the end of the file; a request that crosses
    // the end is cut to what is left. With 100 bytes in the source and the position at 90, a
    // request for 32 gives 10.
    if (size <= 0 || f->offset >= f->source->size) return 0;
    uint64_t n = f->source->size - f->offset;
    if (static_cast<uint64_t>(size) < n) n = static_cast<uint64_t>(size);
    if (!f->source->source.ReadAt(static_cast<uint32_t>(f->offset), buffer, static_cast<uint32_t>(n))) return -1;
    f->offset += n;
    return static_cast<tsize_t>(n);
}
tsize_t SourceWrite(thandle_t, tdata_t, tsize_t) { return -1; }
toff_t SourceSeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<SourceFile*>(h);
    const uint64_t base = whence == SEEK_CUR ? f->offset : whence == SEEK_END ? f->source->size : 0;
    // Not held to the file's size: a seek past the end succeeds, and the next read returns 0.
    f->offset = base + offset;
    return f->offset;
}
int SourceClose(thandle_t) { return 0; }
toff_t SourceSize(thandle_t h) { return static_cast<SourceFile*>(h)->source->size; }
int NoMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void NoUnmap(thandle_t, tdata_t, toff_t) {}

tsize_t MemoryRead(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* f = static_cast<MemoryTiff*>(h);
    if (size <= 0 || f->position >= f->data.size()) return 0;
    uint64_t n = f->data.size() - f->position;
    if (static_cast<uint64_t>(size) < n) n = static_cast<uint64_t>(size);
    std::memcpy(buffer, f->data.data() + f->position, n);
    f->position += n;
    return static_cast<tsize_t>(n);
}
tsize_t MemoryWrite(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* f = static_cast<MemoryTiff*>(h);
    if (size < 0) return -1;
    const uint64_t end = f->position + static_cast<uint64_t>(size);
    if (end > kMaxDecodedBytes) return -1;
    // After a seek past the end, resize fills the gap with zeros.
    if (end > f->data.size()) f->data.resize(end);
    std::memcpy(f->data.data() + f->position, buffer, static_cast<size_t>(size));
    f->position = end;
    return size;
}
toff_t MemorySeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryTiff*>(h);
    const uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->data.size() : 0;
    f->position = base + offset;
    return f->position;
}
int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t h) { return static_cast<MemoryTiff*>(h)->data.size(); }

}  // namespace

void QuietTiffMessages() {
    // A function's static is initialised once even when several threads arrive together, so the
    // handlers are set a single time.
    static const bool once = [] {
        TIFFSetErrorHandler(Quiet);
        TIFFSetWarningHandler(Quiet);
        return true;
    }();
    (void)once;
}

TiffReader::TiffReader(SizedSource* source) : position_{source, 0} {
    QuietTiffMessages();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // tif_ stays null here as it does when the open fails, so users of get() must check it.
    if (options == nullptr) return;
    // No single allocation of libtiff's may pass the decode limit.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxDecodedBytes));
    // "m": no memory mapping.
    tif_ = TIFFClientOpenExt("image", "rm", &position_, SourceRead, SourceWrite, SourceSeek, SourceClose,
                             SourceSize, NoMap, NoUnmap, options);
    TIFFOpenOptionsFree(options);
}

TiffReader::~TiffReader() {
    if (tif_ != nullptr) TIFFClose(tif_);
}

TIFF* OpenTiffInMemory(MemoryTiff* file, const char* mode) {
    QuietTiffMessages();
    return TIFFClientOpen("memory", mode, file, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                          NoMap, NoUnmap);
}

}  // namespace pellucid
