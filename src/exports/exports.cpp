// SPDX-License-Identifier: Apache-2.0
// The fifteen exported functions. Each catches everything, so that no
// exception crosses the C boundary, and answers its failure code instead.
// This is the one place where running out of memory becomes a result: every
// allocation below throws std::bad_alloc (or std::length_error), and what
// the failed call held is released on the way out by its owners (files,
// crypto contexts) and scope guards (the document returned to idle, a failed
// set-up's document closed, a failed append's file cut back).
#include "pellucid.h"

#include "append/append_document.h"
#include "append/complete_length.h"
#include "context/error_message.h"
#include "context/document_context.h"
#include "context/native_document.h"
#include "pageorder/page_order.h"

namespace {

// Every call sets the thread's message when it fails (context/error_message.h).
// cause: the code a bare PELLUCID_FAILED leaves for PellucidLastError
// when nothing more specific was noted.
template <typename F>
int32_t Guarded(int32_t failure, F&& body, int32_t cause = 0) noexcept {
    // The call begins with the shared document's output name, even for functions below whose body
    // works from a path and never uses that document.
    pellucid::BeginCall(pellucid::Document().output_name.c_str());
    try {
        // The body runs before EndCall does, so whatever it noted is already there when EndCall
        // decides whether cause is needed.
        return pellucid::EndCall(body(), cause);
    } catch (...) {
        pellucid::NoteCause(PELLUCID_E_NO_MEMORY, "memory ran out");
        // The caller gets the function's own failure value while the thread keeps the reason.
        // Running out of memory in PellucidAppendClose answers PELLUCID_E_WRITE_PAGES, with
        // PELLUCID_E_NO_MEMORY noted for PellucidLastError.
        return pellucid::EndCall(failure, PELLUCID_E_NO_MEMORY);
    }
}

// A refusal of the checks at the top of a function.
int32_t Refused(int32_t code) noexcept {
    // No document name is given, because the refusal comes before the shared document is touched.
    pellucid::BeginCall();
    return pellucid::EndCall(code);
}

}  // namespace

using namespace pellucid;

extern "C" {

// From here to PellucidClose the functions work on the one Document() and answer PELLUCID_FAILED
// when something is thrown. That value gives no reason, so each also hands Guarded a cause that
// fits its own step.
PELLUCID_API int32_t PELLUCID_CALL PellucidOpen(const char* path) {
    // A null path goes on as a string literal, so the narrow argument is non-null here and differs
    // from the wide form, which passes null in its place. The result is the same as
    // PellucidOpenOverWrite with overwrite 0.
    return Guarded(PELLUCID_FAILED, [&] { return OpenDocument(Document(), path ? path : "", nullptr, 0); }, PELLUCID_E_OPEN_FILE);
}

PELLUCID_API int32_t PELLUCID_CALL PellucidOpenOverWrite(const char* path, int32_t overwrite) {
    return Guarded(PELLUCID_FAILED, [&] { return OpenDocument(Document(), path ? path : "", nullptr, overwrite); },
                   PELLUCID_E_OPEN_FILE);
}

PELLUCID_API int32_t PELLUCID_CALL PellucidOpenOverWriteW(const PellucidWChar* path, int32_t overwrite) {
    // Unlike the narrow forms, this one passes the path on unchanged, so OpenDocument gets two
    // nulls when the caller's path is null.
    return Guarded(PELLUCID_FAILED, [&] { return OpenDocument(Document(), nullptr, path, overwrite); },
                   PELLUCID_E_OPEN_FILE);
}

PELLUCID_API int32_t PELLUCID_CALL PellucidSetup(int32_t type, const char* data) {
    // This is PellucidSetupId with a null date and the default creator, so a change to
    // SetupDocument reaches both.
    return Guarded(PELLUCID_FAILED,
                   [&] { return SetupDocument(Document(), type, data, nullptr, PELLUCID_CREATOR_DEFAULT); },
                   PELLUCID_E_WRITE_INFO);
}

PELLUCID_API int32_t PELLUCID_CALL PellucidSetupId(int32_t type, const char* data, const DocumentDate* date,
                                                  int32_t creator_kind) {
    return Guarded(PELLUCID_FAILED, [&] { return SetupDocument(Document(), type, data, date, creator_kind); },
                   PELLUCID_E_WRITE_INFO);
}

PELLUCID_API int32_t PELLUCID_CALL PellucidSetColorProfile(const ColorProfileInfo* profile) {
    return Guarded(PELLUCID_FAILED, [&] { return SetColorProfile(Document(), profile); }, PELLUCID_E_ENGINE);
}

PELLUCID_API int32_t PELLUCID_CALL PellucidFileWrite(const char* path, const ImageInfo* info) {
    return Guarded(PELLUCID_FAILED, [&] { return WritePage(Document(), path, info); }, PELLUCID_E_WRITE_IMAGE);
}

PELLUCID_API int32_t PELLUCID_CALL PellucidMemoryWrite(const void* data, uint32_t size, const ImageInfo* info) {
    // The same cause as for PellucidFileWrite, so the code alone does not tell a page from memory
    // from one read from a file.
    return Guarded(PELLUCID_FAILED, [&] { return WritePageFromMemory(Document(), data, size, info); },
                   PELLUCID_E_WRITE_IMAGE);
}

PELLUCID_API int32_t PELLUCID_CALL PellucidClose(void) {
    return Guarded(PELLUCID_FAILED, [&] { return CloseDocument(Document()); }, PELLUCID_E_WRITE_TRAILER);
}

PELLUCID_API int32_t PELLUCID_CALL PellucidAppendWriteOpen(const char* path, int32_t* page_count) {
    // Only the path is checked before the shared document is used. A null page_count goes on to
    // AppendOpen, whereas the password form below refuses it.
    if (path == nullptr) return Refused(PELLUCID_E_NULL_PATH);
    // The append functions give no cause, so a reason has to come from the body's own code or from
    // what it noted. The failure value passed here is used only when something is thrown.
    return Guarded(PELLUCID_E_NO_MEMORY, [&] { return AppendOpen(Document(), path, nullptr, page_count); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidAppendWriteOpenWithPassword(const char* path, const char* password,
                                                                      int32_t* page_count) {
    // The order of the checks decides the answer when several arguments are null: a call with
    // nothing but nulls gets PELLUCID_E_NULL_PATH.
    if (path == nullptr) return Refused(PELLUCID_E_NULL_PATH);
    if (page_count == nullptr) return Refused(PELLUCID_E_NULL_OUT);
    if (password == nullptr) return Refused(PELLUCID_E_NULL_PASSWORD);
    return Guarded(PELLUCID_E_NO_MEMORY, [&] { return AppendOpen(Document(), path, nullptr, page_count, password); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidAppendWriteOpenW(const PellucidWChar* path, int32_t* page_count) {
    if (path == nullptr) return Refused(PELLUCID_E_NULL_PATH);
    return Guarded(PELLUCID_E_NO_MEMORY, [&] { return AppendOpen(Document(), nullptr, path, page_count); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidFileAppendWrite(const char* path, const ImageInfo* info) {
    return Guarded(PELLUCID_E_BAD_PAGE, [&] { return AppendPage(Document(), AppendRoute::kFast, path, info); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidFileAppendWriteForKestrelFirmRoute(const char* path,
                                                                            const ImageInfo* info) {
    // The same call as PellucidFileAppendWrite but for the route, which is an argument of each
    // call here and is not remembered by these wrappers.
    return Guarded(PELLUCID_E_BAD_PAGE, [&] { return AppendPage(Document(), AppendRoute::kFirmware, path, info); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidMemoryAppendWrite(const void* data, uint32_t size, const ImageInfo* info) {
    return Guarded(PELLUCID_E_BAD_PAGE,
                   [&] { return AppendPageFromMemory(Document(), AppendRoute::kFast, data, size, info); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidMemoryAppendWriteForKestrelFirmRoute(const void* data, uint32_t size,
                                                                               const ImageInfo* info) {
    return Guarded(PELLUCID_E_BAD_PAGE,
                   [&] { return AppendPageFromMemory(Document(), AppendRoute::kFirmware, data, size, info); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidAppendClose(int32_t position) {
    // The close names its route again, as the page calls do; nothing here compares it with the
    // route the pages were given.
    return Guarded(PELLUCID_E_WRITE_PAGES, [&] { return AppendClose(Document(), AppendRoute::kFast, position); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidAppendCloseForKestrelFirmRoute(int32_t position) {
    return Guarded(PELLUCID_E_WRITE_PAGES, [&] { return AppendClose(Document(), AppendRoute::kFirmware, position); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidAppendCommit(int32_t position, const volatile int32_t* cancel) {
    // Unlike the two closes, this takes no route. The cancel flag is passed by pointer and stays
    // the caller's memory, so it has to remain valid until the call returns.
    return Guarded(PELLUCID_E_WRITE_PAGES, [&] { return AppendCommit(Document(), position, cancel); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidGetPageOrderToBinaryOrder(const PellucidWChar* path, int32_t count,
                                                                    int32_t* out) {
    return Guarded(PELLUCID_E_NO_MEMORY, [&] { return GetPageOrderToBinaryOrder(path, count, out); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidGetPageOrderReadOnly(const PellucidWChar* path, int32_t count,
                                                               int32_t* out) {
    // The null is the password. PellucidGetPageOrderWithPassword calls the same function, so a
    // null password there gives exactly this call.
    return Guarded(PELLUCID_E_NO_MEMORY, [&] { return GetPageOrderReadOnly(path, nullptr, count, out); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidGetPageCount(const PellucidWChar* path, int32_t* count) {
    // Again the null is the password, and PellucidGetPageCountWithPassword shares the function.
    // Null paths and outputs are left for GetPageCount to handle.
    return Guarded(PELLUCID_E_NO_MEMORY, [&] { return GetPageCount(path, nullptr, count); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidGetPageCountWithPassword(const PellucidWChar* path, const char* password,
                                                                   int32_t* count) {
    return Guarded(PELLUCID_E_NO_MEMORY, [&] { return GetPageCount(path, password, count); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidGetPageOrderWithPassword(const PellucidWChar* path, const char* password,
                                                                   int32_t count, int32_t* out) {
    return Guarded(PELLUCID_E_NO_MEMORY, [&] { return GetPageOrderReadOnly(path, password, count, out); });
}

// This does not go through Guarded, because beginning a call would disturb the message being asked
// for. The text is the library's own and not a copy, so a caller who wants to keep it should copy
// it before the next call on this thread.
PELLUCID_API const char* PELLUCID_CALL PellucidLastErrorMessage(void) { return LastErrorMessage(); }

PELLUCID_API int32_t PELLUCID_CALL PellucidFindCompleteLength(const PellucidWChar* path, int64_t* length) {
    // The length is 64 bits wide, unlike the 32-bit counts above, and only the path is used, not
    // the open document.
    return Guarded(PELLUCID_E_NO_MEMORY, [&] { return FindCompleteLength(path, length); });
}

}  // extern "C"
