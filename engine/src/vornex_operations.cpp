// SPDX-License-Identifier: Apache-2.0
// The ten operations of the engine interface, over EngineDocument.
#include <cstring>
#include <memory>
#include <new>

#include "engine_document.h"
#include "vornex.h"

using vornex::Bytes;
using vornex::DocumentFacts;
using vornex::EngineDocument;
using vornex::EngineKind;

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = 1;
constexpr int32_t kBadArgument = 2;
constexpr char kEngineProducer[] = "Vornex conversion engine";
constexpr uint32_t kMaxProfileBytes = 64u << 20;

EngineDocument* Live(EngineHandle handle) {
    auto* document = reinterpret_cast<EngineDocument*>(handle);
    return document != nullptr && document->magic == EngineDocument::kMagic ? document : nullptr;
}

int32_t Made(EngineHandle* engine, EngineDocument* document) {
    if (document == nullptr) return kFailed;
    *engine = reinterpret_cast<EngineHandle>(document);
    return kOk;
}

// The high-compression and secure set-ups carry no date, so their
// documents have none (a date from the clock would make every run differ).
DocumentFacts EngineFacts() {
    DocumentFacts facts;
    facts.producer = kEngineProducer;
    return facts;
}

// Every operation answers failure instead of letting an exception (out of
// memory) cross the C interface; what it had taken is freed on the way.
template <typename F>
int32_t Guarded(F&& work) {
    try {
        return work();
    } catch (...) {
        return kFailed;
    }
}

// PDF/A-1 takes ICC profiles up to version 2 whose colour space has the
// components the output intent announces (/N); anything else would make
// the document fail validation, so the engine is not made.
bool ProfileFitsPdfa1(const Bytes& profile, int32_t components) {
    if (profile.size() < 128 || std::memcmp(profile.data() + 36, "acsp", 4) != 0) return false;
    if (profile[8] > 2) return false;
    const char* space = components == 3 ? "RGB " : "GRAY";
    return std::memcmp(profile.data() + 16, space, 4) == 0;
}

// The whole profile, read through the reader and then closed: the engine
// keeps its own copy.
bool ReadProfile(ProfileReader* reader, Bytes* profile, int32_t* components) {
    uint32_t size = 0;
    if (reader->components(reader, components) != 0 || reader->size(reader, &size) != 0) return false;
    if (size == 0 || size > kMaxProfileBytes || (*components != 1 && *components != 3)) return false;
    profile->clear();
    for (;;) {
        const void* data = nullptr;
        uint32_t given = 0;
        if (reader->read(reader, size, &data, &given) != 0) return false;
        if (given == 0) break;
        if (data == nullptr || profile->size() + given > size) return false;
        const auto* p = static_cast<const unsigned char*>(data);
        profile->insert(profile->end(), p, p + given);
    }
    return profile->size() == size && ProfileFitsPdfa1(*profile, *components);
}

}  // namespace

extern "C" {

VORNEX_API int32_t VORNEX_CALL ImageScanHighCompressionPDF_Create(EngineHandle* engine,
                                                                  const HighCompressionSetup* setup) {
    if (engine == nullptr || setup == nullptr || setup->allocator == nullptr) return kBadArgument;
    return Guarded([&] { return Made(engine, new EngineDocument(EngineKind::kHighCompression, EngineFacts())); });
}

VORNEX_API int32_t VORNEX_CALL ImageScanSecurePDF_Create(EngineHandle* engine, const SecureSetup* setup) {
    if (engine == nullptr || setup == nullptr || setup->allocator == nullptr) return kBadArgument;
    // A secure document without a password would open for anyone.
    if (setup->password == nullptr || setup->password[0] == '\0') return kBadArgument;
    return Guarded([&] {
        std::unique_ptr<EngineDocument> document(new EngineDocument(EngineKind::kSecure, EngineFacts()));
        // The password is read where the caller keeps it; every copy the
        // key derivation makes is wiped before it is freed.
        if (!document->MakeSecurity(setup->password, std::strlen(setup->password))) return kFailed;
        return Made(engine, document.release());
    });
}

VORNEX_API int32_t VORNEX_CALL ImageScanPdfa_Create(EngineHandle* engine, const PdfaSetup* setup) {
    if (engine == nullptr || setup == nullptr || setup->profile == nullptr) return kBadArgument;
    // The reader is the engine's to close, whatever happens here.
    ProfileReader* reader = setup->profile;
    if (setup->allocator == nullptr) {
        reader->close(reader);
        return kBadArgument;
    }
    bool read = false;
    Bytes profile;
    int32_t components = 0;
    try {
        read = ReadProfile(reader, &profile, &components);
    } catch (...) {
        read = false;
    }
    reader->close(reader);
    if (!read) return kFailed;

    return Guarded([&] {
        DocumentFacts facts;
        facts.producer = vornex::PrintableAscii(setup->producer, VORNEX_PRODUCER_SIZE);
        facts.date = {setup->year, setup->month, setup->day, setup->hour, setup->minute, setup->second,
                      setup->utc_offset_minutes};
        facts.has_date = true;
        auto* document = new EngineDocument(EngineKind::kPdfa, facts);
        document->SetProfile(std::move(profile), components);
        return Made(engine, document);
    });
}

VORNEX_API int32_t VORNEX_CALL ImageScanDocumentStart(EngineHandle engine, StreamWriter* writer) {
    EngineDocument* document = Live(engine);
    return Guarded([&] { return document != nullptr && document->Start(writer) ? kOk : kFailed; });
}

VORNEX_API int32_t VORNEX_CALL ImageScanImageStart(EngineHandle engine, StreamWriter* writer,
                                                   const EngineImageHeader* header) {
    EngineDocument* document = Live(engine);
    return Guarded([&] {
        return document != nullptr && header != nullptr ? document->BeginImage(writer, *header) : kFailed;
    });
}

VORNEX_API int32_t VORNEX_CALL ImageScanImageSet(EngineHandle engine, StreamWriter* writer, const void* bytes,
                                                 uint32_t count) {
    EngineDocument* document = Live(engine);
    return Guarded([&] { return document != nullptr && document->AddBytes(writer, bytes, count) ? kOk : kFailed; });
}

VORNEX_API int32_t VORNEX_CALL ImageScanImageEnd(EngineHandle engine, StreamWriter* writer, uint32_t pixel_height,
                                                 uint32_t width_hundredths, uint32_t height_hundredths) {
    EngineDocument* document = Live(engine);
    return Guarded([&] {
        return document != nullptr && document->EndImage(writer, pixel_height, width_hundredths, height_hundredths)
                   ? kOk
                   : kFailed;
    });
}

VORNEX_API int32_t VORNEX_CALL ImageScanDocumentEnd(EngineHandle engine, StreamWriter* writer) {
    EngineDocument* document = Live(engine);
    return Guarded([&] { return document != nullptr && document->End(writer) ? kOk : kFailed; });
}

VORNEX_API void VORNEX_CALL ImageScanDestroy(EngineHandle engine) {
    EngineDocument* document = Live(engine);
    if (document == nullptr) return;
    document->magic = 0;
    delete document;
}

VORNEX_API void VORNEX_CALL ScanStreamWriterClose(StreamWriter* writer) {
    if (writer == nullptr) return;
    StreamWriterContext* context = writer->context;
    if (context == nullptr || context->allocator == nullptr) return;
    AllocatorTable* allocator = context->allocator;
    allocator->release(allocator->user, context);
    allocator->release(allocator->user, writer);
}

}  // extern "C"
