// SPDX-License-Identifier: Apache-2.0
#include "engine/engine_bridge.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "context/error_message.h"
#include "image/fax_strip.h"
#include "image/file_byte_source.h"
#include "image/jpeg_header.h"
#include "image/whole_file.h"
#include "platform/file_window.h"

namespace pellucid {
namespace {

constexpr char kProducer[] = "Veduruz Irirov";
constexpr int32_t kSecureConstantZero = 0;
constexpr int32_t kSecureConstantFour = 4;
constexpr int32_t kPdfaLastField = 4;
constexpr uint32_t kChunk = 1024;          // what the engine is handed at a time
constexpr uint32_t kReadBlock = 64 * 1024;  // what is read from the image file at a time

// The runtime's heap, lent to the engine.
void* VORNEX_CALL Allocate(void*, size_t size) { return std::malloc(size); }
void* VORNEX_CALL Reallocate(void*, void* block, size_t size) { return std::realloc(block, size); }
void VORNEX_CALL Release(void*, void* block) { std::free(block); }

platform::FileHandle WriterFile(StreamWriter* writer) {
    return static_cast<platform::FileHandle>(writer->context->file);
}

// The engine sees a failed write only in the count.
int32_t VORNEX_CALL WriterWrite(StreamWriter* writer, const void* data, uint32_t length, uint32_t* written) {
    uint32_t done = 0;
    if (!platform::Write(WriterFile(writer), data, length, &done)) done = 0;
    if (written != nullptr) *written = done;
    return 0;
}

int32_t VORNEX_CALL WriterSeek(StreamWriter* writer, uint32_t position) {
    platform::Seek(WriterFile(writer), position);
    return 0;
}

int32_t VORNEX_CALL WriterTell(StreamWriter* writer, uint32_t* position) {
    uint32_t at = 0;
    platform::Tell(WriterFile(writer), &at);
    if (position != nullptr) *position = at;
    return 0;
}

int32_t VORNEX_CALL WriterFinish(StreamWriter*) { return 0; }

int32_t VORNEX_CALL ProfileComponents(ProfileReader* reader, int32_t* count) {
    if (reader == nullptr) return 3;
    *count = reader->state->components;
    return 0;
}

int32_t VORNEX_CALL ProfileSize(ProfileReader* reader, uint32_t* size) {
    if (reader == nullptr) return 3;
    *size = reader->state->size;
    return 0;
}

int32_t VORNEX_CALL ProfileRead(ProfileReader* reader, uint32_t requested, const void** data, uint32_t* given) {
    if (reader == nullptr) return 3;
    ProfileReaderState* s = reader->state;
    const uint32_t left = s->size - s->position;
    const uint32_t n = requested < left ? requested : left;
    *data = static_cast<const unsigned char*>(s->data) + s->position;
    *given = n;
    s->position += n;
    return 0;
}

int32_t VORNEX_CALL ProfileClose(ProfileReader* reader) {
    if (reader == nullptr) return 3;
    AllocatorTable* allocator = reader->state->allocator;
    allocator->release(allocator->user, reader->state);
    allocator->release(allocator->user, reader);
    return 0;
}

// Engine set-up succeeded only when both the create and the document start
// answered 0; anything else drops what was made.
int32_t StartDocument(EngineState& engine, int32_t created) {
    if (created == 0 && engine.handle != 0 && ImageScanDocumentStart(engine.handle, engine.stream_writer) == 0)
        return PELLUCID_OK;
    DropEngine(engine);
    return PELLUCID_FAILED;
}

// The failure path of a page: the engine is dropped (the image is closed
// by its owner on the way out).
int32_t FailPage(EngineState& engine) {
    DropEngine(engine);
    return PELLUCID_FAILED;
}

}  // namespace

StreamWriter* CreateStreamWriter(AllocatorTable* allocator, platform::FileHandle file, const char* document_name) {
    auto* context =
        static_cast<StreamWriterContext*>(allocator->allocate(allocator->user, sizeof(StreamWriterContext)));
    if (context == nullptr) return nullptr;
    auto* writer = static_cast<StreamWriter*>(allocator->allocate(allocator->user, sizeof(StreamWriter)));
    if (writer == nullptr) {
        allocator->release(allocator->user, context);
        return nullptr;
    }
    std::memset(context, 0, sizeof *context);
    context->allocator = allocator;
    context->file = static_cast<intptr_t>(file);
    // Long paths are cut so the name always ends inside its field.
    const size_t length = std::strlen(document_name);
    const size_t kept = length < VORNEX_DOCUMENT_NAME_SIZE - 1 ? length : VORNEX_DOCUMENT_NAME_SIZE - 1;
    std::memcpy(context->document_name, document_name, kept);

    std::memset(writer, 0, sizeof *writer);
    writer->context = context;
    writer->write = WriterWrite;
    writer->write_again = WriterWrite;
    writer->seek = WriterSeek;
    writer->tell = WriterTell;
    writer->finish = WriterFinish;
    return writer;
}

bool EngineOpenWriter(EngineState& engine, platform::FileHandle output, const char* document_name) {
    engine.allocator = AllocatorTable{nullptr, Allocate, Reallocate, Release};
    engine.handle = 0;
    engine.profile_reader = nullptr;
    engine.has_pdfa_date = false;
    engine.stream_writer = CreateStreamWriter(&engine.allocator, output, document_name);
    return engine.stream_writer != nullptr;
}

int32_t EngineSetup(EngineState& engine, int32_t mode, const char* data) {
    if (engine.stream_writer == nullptr) return PELLUCID_FAILED;
    if (mode == PELLUCID_MODE_HIGH_COMPRESSION) {
        const HighCompressionSetup setup{&engine.allocator};
        return StartDocument(engine, ImageScanHighCompressionPDF_Create(&engine.handle, &setup));
    }
    const SecureSetup setup{&engine.allocator, kSecureConstantZero, kSecureConstantFour, data,
                            engine.stream_writer->context->document_name};
    return StartDocument(engine, ImageScanSecurePDF_Create(&engine.handle, &setup));
}

void EngineKeepPdfaDate(EngineState& engine, const DocumentDate* date) {
    engine.has_pdfa_date = date != nullptr;
    engine.pdfa_date = date != nullptr ? *date : DocumentDate{};
}

int32_t EngineSetColorProfile(EngineState& engine, int32_t mode, const ColorProfileInfo* profile) {
    if (mode != PELLUCID_MODE_PDFA) {
        NoteCause(PELLUCID_E_CALL_ORDER, "mode %d takes no colour profile (mode 4 alone does)", mode);
        return PELLUCID_FAILED;
    }
    if (profile == nullptr) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "%s: the colour profile is null", CallSubject());
        return PELLUCID_FAILED;
    }
    // One engine per document: a second profile would orphan the first.
    if (engine.handle != 0) {
        NoteCause(PELLUCID_E_CALL_ORDER, "%s: the document has its colour profile already, and its engine runs",
                  CallSubject());
        return PELLUCID_FAILED;
    }
    if (engine.stream_writer == nullptr) {
        NoteCause(PELLUCID_E_ENGINE, "%s: the conversion engine failed earlier; the document can only be closed",
                  CallSubject());
        return PELLUCID_FAILED;
    }

    AllocatorTable* allocator = &engine.allocator;
    auto* reader = static_cast<ProfileReader*>(allocator->allocate(allocator->user, sizeof(ProfileReader)));
    auto* state = reader == nullptr ? nullptr
                                    : static_cast<ProfileReaderState*>(
                                          allocator->allocate(allocator->user, sizeof(ProfileReaderState)));
    if (state == nullptr) {
        if (reader != nullptr) allocator->release(allocator->user, reader);
        DropEngine(engine);
        NoteCause(PELLUCID_E_NO_MEMORY, "%s: memory ran out handing the colour profile to the engine", CallSubject());
        return PELLUCID_FAILED;
    }
    *state = ProfileReaderState{0, profile->size, profile->data, profile->color_kind == 2 ? 3 : 1, allocator};
    *reader = ProfileReader{state, ProfileComponents, ProfileRead, ProfileSize, ProfileClose};
    engine.profile_reader = reader;

    PdfaSetup setup{};
    setup.allocator = allocator;
    setup.profile = reader;
    std::memcpy(setup.producer, kProducer, sizeof kProducer);
    if (engine.has_pdfa_date) {
        const DocumentDate& d = engine.pdfa_date;
        setup.year = d.year;
        setup.month = d.month;
        setup.day = d.day;
        setup.hour = d.hour;
        setup.minute = d.minute;
        setup.second = d.second;
        setup.utc_offset_minutes = d.utc_offset_seconds / 60;
    } else {
        const platform::LocalTime now = platform::LocalTimeNow();
        setup.year = now.year;
        setup.month = now.month;
        setup.day = now.day;
        setup.hour = now.hour;
        setup.minute = now.minute;
        setup.second = now.second;
        setup.utc_offset_minutes = now.utc_offset_minutes;
    }
    setup.reserved_four = kPdfaLastField;
    const int32_t started = StartDocument(engine, ImageScanPdfa_Create(&engine.handle, &setup));
    if (started != PELLUCID_OK)
        NoteCause(PELLUCID_E_ENGINE,
                  "%s: the PDF/A conversion engine refused the colour profile (%u bytes, %d components); the document "
                  "can only be closed",
                  CallSubject(), profile->size, profile->color_kind == 2 ? 3 : 1);
    return started;
}

namespace {

// Hands bytes to the engine in the interface's 1,024-byte chunks, so that
// it sees the same calls as from a chunk-sized read loop, however the
// bytes were read.
bool SendChunks(EngineHandle engine, StreamWriter* writer, const unsigned char* data, uint32_t length) {
    for (uint32_t at = 0; at < length; at += kChunk) {
        const uint32_t n = length - at < kChunk ? length - at : kChunk;
        if (ImageScanImageSet(engine, writer, data + at, n) != 0) return false;
    }
    return true;
}

// One page from an open image file of the size its open told, or from the
// file held whole in memory (whole; image is then not read).
int32_t WritePageBytes(EngineState& engine_state, platform::FileHandle image, uint64_t file_size, WholeFile* whole,
                       const ImageInfo& info) {
    if (engine_state.handle == 0) return PELLUCID_FAILED;
    // Refused before anything reaches the engine, which keeps running.
    if ((info.kind != PELLUCID_IMAGE_JPEG && info.kind != PELLUCID_IMAGE_FAX) || info.x_resolution == 0 ||
        info.y_resolution == 0)
        return PELLUCID_FAILED;
    // The engine's interface counts in 32 bits: a larger file fails, as its
    // size could not be stated.
    if (file_size > UINT32_MAX) return FailPage(engine_state);
    const auto size = static_cast<uint32_t>(file_size);

    // A small file is read whole, with one read: its header scan and the
    // bytes handed on come from memory.
    WholeFile read;
    if (whole == nullptr && size <= FileByteSource::kWholeFileBytes) {
        if (!read.Read(image, size)) return FailPage(engine_state);
        whole = &read;
    }
    EngineImageHeader header{};
    header.width = info.width;
    header.x_resolution = info.x_resolution;
    uint32_t start = 0;
    uint32_t to_send = 0;
    bool reverse = false;
    if (info.kind == PELLUCID_IMAGE_JPEG) {
        header.format = VORNEX_FORMAT_JPEG;
        to_send = size;
        // A file of some bytes that is no JPEG, has no frame of the caller's
        // pixel size or no scan data after it, or is cut short before its
        // end-of-image marker, is refused before the engine sees it, as on
        // the native path.
        if (to_send > 0) {
            JpegHeader jpeg;
            bool is_jpeg = false, whole_end = false;
            if (whole != nullptr) {
                is_jpeg = ReadJpegHeader(*whole, &jpeg);
                whole_end = is_jpeg && JpegEndsWhole(*whole, size, jpeg);
            } else {
                FileByteSource source(image, size);
                is_jpeg = ReadJpegHeader(source, &jpeg);
                whole_end = is_jpeg && JpegEndsWhole(source, size, jpeg);
                if (source.Failed()) return FailPage(engine_state);
            }
            if (!IsSoundJpegPage(jpeg, is_jpeg, static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height)) ||
                !whole_end)
                return PELLUCID_FAILED;
        }
    } else {
        header.format = VORNEX_FORMAT_FAX;
        FaxStripInfo strip{};
        FaxImageFacts facts;
        bool located = false;
        if (whole != nullptr) {
            located = LocateFaxStripScanned(*whole, &strip, &facts);
        } else {
            FileByteSource source(image, size);
            located = LocateFaxStripInFile(source, &strip, &facts);
        }
        if (!located) return FailPage(engine_state);
        // A TIFF of another pixel size than the caller's never reaches the
        // engine, which keeps running.
        if (!FaxSizeIs(facts, static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height)))
            return PELLUCID_FAILED;
        start = strip.strip_offset;
        to_send = strip.strip_length;
        reverse = strip.natural_bit_order == 0;
        header.not_byte_aligned = strip.byte_align == 0 ? 1 : 0;
    }
    // Bytes past the end of the file are not there to send: the page ends
    // where the file does.
    if (start > size) to_send = 0;
    else if (size - start < to_send) to_send = size - start;

    const EngineHandle engine = engine_state.handle;
    StreamWriter* writer = engine_state.stream_writer;
    if (ImageScanImageStart(engine, writer, &header) != 0) return FailPage(engine_state);

    // A larger file is read in large blocks (one read per 64 KiB rather
    // than per KiB), the document's own, which serves its every page.
    const unsigned char* held = whole != nullptr ? whole->Held().At(start, to_send) : nullptr;
    if ((held == nullptr || reverse) && !engine_state.read_block) {
        engine_state.read_block.reset(new (std::nothrow) unsigned char[kReadBlock]);
        if (!engine_state.read_block) return FailPage(engine_state);
    }
    unsigned char* const block = engine_state.read_block.get();
    for (uint32_t at = 0; at < to_send;) {
        const uint32_t want = to_send - at < kReadBlock ? to_send - at : kReadBlock;
        const unsigned char* bytes = nullptr;
        if (held != nullptr && !reverse) {
            bytes = held + at;
        } else {
            if (held != nullptr) {
                std::memcpy(block, held + at, want);
            } else {
                uint32_t got = 0;
                if (!platform::ReadAt(image, static_cast<uint64_t>(start) + at, block, want, &got))
                    return FailPage(engine_state);
                if (got == 0) break;  // the file ended early: the page is complete
                if (got < want) to_send = at + got;
            }
            if (reverse) ReverseBitOrder(block, to_send - at < want ? to_send - at : want);
            bytes = block;
        }
        const uint32_t n = to_send - at < want ? to_send - at : want;
        if (!SendChunks(engine, writer, bytes, n)) return FailPage(engine_state);
        at += n;
    }
    // Unsigned divisions: the page size in hundredths of an inch.
    const uint32_t width = static_cast<uint32_t>(info.width) * 100u / static_cast<uint32_t>(info.x_resolution);
    const uint32_t height = static_cast<uint32_t>(info.height) * 100u / static_cast<uint32_t>(info.y_resolution);
    if (ImageScanImageEnd(engine, writer, static_cast<uint32_t>(info.height), width, height) != 0)
        return FailPage(engine_state);
    return PELLUCID_OK;
}

// Out of memory (holding a small file, or a strip to scan) is a failure
// like any other: the engine is dropped, so the document cannot end as if
// the page were in it.
template <typename Write>
int32_t DroppingOnNoMemory(EngineState& engine, Write&& write) {
    try {
        return write();
    } catch (const std::bad_alloc&) {
        return FailPage(engine);
    }
}

}  // namespace

int32_t EngineWritePage(EngineState& engine, platform::OwnedFile image, uint64_t size, const ImageInfo& info) {
    return DroppingOnNoMemory(engine, [&] { return WritePageBytes(engine, image.get(), size, nullptr, info); });
}

int32_t EngineWritePageFromMemory(EngineState& engine, const unsigned char* image, uint32_t size,
                                  const ImageInfo& info) {
    WholeFile whole;
    whole.Lend(image, size);
    return DroppingOnNoMemory(engine,
                              [&] { return WritePageBytes(engine, platform::kInvalidFile, size, &whole, info); });
}

int32_t EngineClose(EngineState& engine) {
    int32_t r = 1;
    if (engine.handle != 0) r = ImageScanDocumentEnd(engine.handle, engine.stream_writer);
    DropEngine(engine);
    return r == 0 ? PELLUCID_OK : PELLUCID_FAILED;
}

void DropEngine(EngineState& engine) {
    if (engine.handle != 0) ImageScanDestroy(engine.handle);
    if (engine.stream_writer != nullptr) ScanStreamWriterClose(engine.stream_writer);
    engine.handle = 0;
    engine.stream_writer = nullptr;
    engine.profile_reader = nullptr;
}

void ReleaseUnusedWriter(EngineState& engine) {
    StreamWriter* writer = engine.stream_writer;
    if (writer == nullptr) return;
    AllocatorTable* allocator = writer->context->allocator;
    allocator->release(allocator->user, writer->context);
    allocator->release(allocator->user, writer);
    engine.stream_writer = nullptr;
}

}  // namespace pellucid
