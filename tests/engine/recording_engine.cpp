// SPDX-License-Identifier: Apache-2.0
// The recording engine (see recording_engine.h). Built as libvornex.so in a
// folder of its own and put in place of ours through LD_LIBRARY_PATH.
#include "recording_engine.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Stands in for the engine by logging each entry point call and answering 0 or one planned result.
// The engine entry points go through Call, which adds a line to the log and picks the answer,
// while the Recording functions plan a failure or read back what was gathered. All of them share
// one Recorder, so state carries over from one document to the next until RecordingReset.
struct Recorder {
    std::string log;
    std::vector<unsigned char> bytes;
    std::map<std::string, int> calls;
    std::string fail_operation;
    int fail_nth = 0;
    int32_t fail_result = 0;
    StreamWriter* writer = nullptr;
    ProfileReader* reader = nullptr;
    AllocatorTable* allocator = nullptr;
    EngineHandle next_handle = 0x1000;
};

// Built on first use and shared by the whole library; nothing here locks it.
Recorder& R() {
    static Recorder recorder;
    return recorder;
}

// Logs one call and answers its planned result.
int32_t Call(const char* operation, const std::string& arguments) {
    Recorder& r = R();
    // Counted before the comparison, so the first call is number 1 and the default fail_nth of 0
    // matches no call. With a plan for call 2, calls 1 and 3 answer 0.
    const int nth = ++r.calls[operation];
    r.log += operation;
    if (!arguments.empty()) r.log += " " + arguments;
    r.log += "\n";
    return operation == r.fail_operation && nth == r.fail_nth ? r.fail_result : 0;
}

// Declared apart from its body to carry the attribute, which lets the compiler check the arguments
// against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Longer text is cut to 1023 characters and still terminated.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

int32_t Made(EngineHandle* engine, int32_t result) {
    // A failed create leaves the caller's handle untouched. The increment comes first, so the
    // first handle after a reset is 0x1001.
    if (result == 0) *engine = ++R().next_handle;
    return result;
}

}  // namespace

extern "C" {

// Also drops the kept writer, reader and allocator pointers, without closing or releasing what
// they point to.
VORNEX_API void RecordingReset(void) { R() = Recorder{}; }

VORNEX_API void RecordingFailOn(const char* operation, int32_t nth, int32_t result) {
    // Holds one plan at a time: a second call replaces the first. The call counts go on.
    R().fail_operation = operation;
    R().fail_nth = nth;
    R().fail_result = result;
}

// The pointer holds only until the next logged call or reset, as either may move the text.
VORNEX_API const char* RecordingLog(void) { return R().log.c_str(); }

VORNEX_API const unsigned char* RecordingBytes(size_t* length) {
    *length = R().bytes.size();
    return R().bytes.data();
}

VORNEX_API StreamWriter* RecordingWriter(void) { return R().writer; }
VORNEX_API ProfileReader* RecordingProfileReader(void) { return R().reader; }
VORNEX_API AllocatorTable* RecordingAllocator(void) { return R().allocator; }

VORNEX_API int32_t VORNEX_CALL ImageScanHighCompressionPDF_Create(EngineHandle* engine,
                                                                  const HighCompressionSetup* setup) {
    // Kept before the result is chosen, so a create planned to fail still records it.
    R().allocator = setup->allocator;
    return Made(engine, Call("ImageScanHighCompressionPDF_Create", ""));
}

VORNEX_API int32_t VORNEX_CALL ImageScanSecurePDF_Create(EngineHandle* engine, const SecureSetup* setup) {
    R().allocator = setup->allocator;
    // A null password is spelled out, since passing null to %s is undefined.
    return Made(engine, Call("ImageScanSecurePDF_Create",
                             Format("%d %d password=%s name=%s", setup->reserved_zero, setup->reserved_four,
                                    setup->password != nullptr ? setup->password : "(null)", setup->document_name)));
}

VORNEX_API int32_t VORNEX_CALL ImageScanPdfa_Create(EngineHandle* engine, const PdfaSetup* setup) {
    R().allocator = setup->allocator;
    R().reader = setup->profile;
    // The precision stops reading at 64 bytes, so a producer that fills them needs no terminator.
    return Made(engine, Call("ImageScanPdfa_Create",
                             Format("producer=%.64s date=%04d-%02d-%02d time=%02d:%02d:%02d zone=%d last=%d",
                                    setup->producer, setup->year, setup->month, setup->day, setup->hour,
                                    setup->minute, setup->second, setup->utc_offset_minutes,
                                    setup->reserved_four)));
}

VORNEX_API int32_t VORNEX_CALL ImageScanDocumentStart(EngineHandle engine, StreamWriter* writer) {
    R().writer = writer;
    // Logs only whether the handle is set, so the line does not depend on its number.
    return Call("ImageScanDocumentStart", Format("engine=%d", engine != 0 ? 1 : 0));
}

// Like any engine without our engine's extension, it takes the two formats
// of the interface only, and refuses the page of any other.
VORNEX_API int32_t VORNEX_CALL ImageScanImageStart(EngineHandle, StreamWriter*, const EngineImageHeader* header) {
    // Logged and counted before the format is judged, so a refused page still shows in the log.
    // The refusal's 1 then overrides any planned result.
    const int32_t planned = Call("ImageScanImageStart", Format("%d %d %d %d", header->format, header->width,
                                                               header->x_resolution, header->not_byte_aligned));
    return header->format == VORNEX_FORMAT_JPEG || header->format == VORNEX_FORMAT_FAX ? planned : 1;
}

VORNEX_API int32_t VORNEX_CALL ImageScanImageSet(EngineHandle, StreamWriter*, const void* bytes, uint32_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Bytes are kept even when this call is planned to fail, and those of successive images run
    // together.
    R().bytes.insert(R().bytes.end(), p, p + count);
    return Call("ImageScanImageSet", Format("%u", count));
}

VORNEX_API int32_t VORNEX_CALL ImageScanImageEnd(EngineHandle, StreamWriter*, uint32_t pixel_height,
                                                 uint32_t width_hundredths, uint32_t height_hundredths) {
    return Call("ImageScanImageEnd", Format("%u %u %u", pixel_height, width_hundredths, height_hundredths));
}

VORNEX_API int32_t VORNEX_CALL ImageScanDocumentEnd(EngineHandle, StreamWriter*) {
    return Call("ImageScanDocumentEnd", "");
}

VORNEX_API void VORNEX_CALL ImageScanDestroy(EngineHandle) {
    Call("ImageScanDestroy", "");
    // The profile reader is the engine's to close.
    if (R().reader != nullptr) {
        R().reader->close(R().reader);
        // Cleared so that a second destroy does not close the reader again.
        R().reader = nullptr;
    }
}

VORNEX_API void VORNEX_CALL ScanStreamWriterClose(StreamWriter* writer) {
    Call("ScanStreamWriterClose", "");
    // Fetched first, because it is reached through the context released next; the writer goes
    // last, as it holds the pointer to that context.
    AllocatorTable* allocator = writer->context->allocator;
    allocator->release(allocator->user, writer->context);
    allocator->release(allocator->user, writer);
    // Keeps RecordingWriter from handing out a released writer; a different, later one stays
    // recorded.
    if (R().writer == writer) R().writer = nullptr;
}

}  // extern "C"
