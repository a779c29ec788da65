// SPDX-License-Identifier: Apache-2.0
// The exported document functions and the thread's last error. Each
// catches everything, so that no exception crosses the C boundary, and
// leaves its failure's code and message on the thread and the document.
#include <cstring>
#include <new>

#include "context/document_handle.h"
#include "context/error_message.h"
#include "pellucid.h"

using namespace pellucid;

namespace {

// Copies text into message (size bytes), cut and terminated.
void CopyMessage(const char* text, char* message, int32_t size) {
    // A null buffer or a size of zero or less writes nothing, so a caller can pass them to get the
    // returned code alone. It also keeps the subtraction below from wrapping.
    if (message == nullptr || size <= 0) return;
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(size) - 1) {
        // One byte is kept for the terminator, so text[n] is the first byte dropped. While that is
        // a continuation byte, the cut moves back to the start of its character. With size 3 and
        // the bytes 61 C3 A9, n goes from 3 to 2, finds A9 there and drops to 1, so only 61 is
        // copied.
        n = static_cast<size_t>(size) - 1;
        // Not through the middle of a UTF-8 sequence.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(message, text, n);
    message[n] = 0;
}

// A call that makes a document: its failure is the thread's alone.
template <typename F>
int32_t Making(F&& body) noexcept {
    BeginCall();
    int32_t code;
    try {
        code = body();
    } catch (...) {
        NoteCause(PELLUCID_E_NO_MEMORY, "memory ran out");
        code = PELLUCID_E_NO_MEMORY;
    }
    return EndCall(code);
}

// A call on a document: its failure is left on the document too.
template <typename F>
int32_t On(PellucidDocument* d, F&& body) noexcept {
    // Without a document there is no name to begin the call with and nowhere but the thread to
    // leave the failure, so the body is not run.
    if (d == nullptr) {
        BeginCall();
        NoteCause(PELLUCID_E_NULL_DOCUMENT, "the document is null");
        return EndCall(PELLUCID_E_NULL_DOCUMENT);
    }
    BeginCall(d->name.c_str());
    int32_t code;
    try {
        code = body(*d);
    } catch (...) {
        NoteCause(PELLUCID_E_NO_MEMORY, "memory ran out");
        code = PELLUCID_E_NO_MEMORY;
    }
    EndCall(code);
    // EndCall comes first, because the document takes its copy from the thread's last error and
    // not from code. A call that succeeds leaves an earlier failure's code and message in place.
    if (code != PELLUCID_OK) {
        d->last_code = LastErrorCode();
        try {
            d->last_message = LastErrorMessage();
        } catch (...) {
            // Copying the message can itself run out of memory; the code is already stored, so
            // only the text is lost.
            d->last_message.clear();
        }
    }
    return code;
}

}  // namespace

extern "C" {

PELLUCID_API int32_t PELLUCID_CALL PellucidLastError(char* message, int32_t size) {
    CopyMessage(LastErrorMessage(), message, size);
    return LastErrorCode();
}

PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentCreate(const char* path, const PellucidCreateOptions* options,
                                                         PellucidDocument** document) {
    // The narrow and wide forms share one function, and a null stands for the form not in use.
    return Making([&] { return CreateDocumentHandle(path, nullptr, options, document); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentCreateW(const PellucidWChar* path,
                                                          const PellucidCreateOptions* options,
                                                          PellucidDocument** document) {
    return Making([&] { return CreateDocumentHandle(nullptr, path, options, document); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentAppend(const char* path, const PellucidAppendOptions* options,
                                                         PellucidDocument** document) {
    return Making([&] { return AppendDocumentHandle(path, nullptr, options, document); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentAppendW(const PellucidWChar* path,
                                                          const PellucidAppendOptions* options,
                                                          PellucidDocument** document) {
    return Making([&] { return AppendDocumentHandle(nullptr, path, options, document); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentAddFile(PellucidDocument* document, const char* path,
                                                          const PellucidAddOptions* options) {
    // The flag tells a file from memory without looking at the pointers, so a null path and null
    // data stay distinct cases.
    return On(document, [&](PellucidDocument& d) { return AddPageToHandle(d, path, nullptr, 0, false, options); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentAddMemory(PellucidDocument* document, const void* data,
                                                            uint32_t size, const PellucidAddOptions* options) {
    return On(document, [&](PellucidDocument& d) { return AddPageToHandle(d, nullptr, data, size, true, options); });
}

PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentPageCount(const PellucidDocument* document, int32_t* count) {
    BeginCall();
    // On needs a document it can write to and this one is const, so the check is repeated here. A
    // failure is left on the thread alone, and count is not written.
    if (document == nullptr) {
        NoteCause(PELLUCID_E_NULL_DOCUMENT, "the document is null");
        return EndCall(PELLUCID_E_NULL_DOCUMENT);
    }
    if (count == nullptr) {
        NoteCause(PELLUCID_E_NULL_OUT, "the pointer for the count is null");
        return EndCall(PELLUCID_E_NULL_OUT);
    }
    *count = document->existing_pages + document->added_pages;
    return PELLUCID_OK;
}

PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentClose(PellucidDocument* document,
                                                        const PellucidCloseOptions* options) {
    // On still writes to the document after the body has returned, so closing must leave the
    // handle alive; PellucidDocumentFree deletes it.
    return On(document, [&](PellucidDocument& d) { return CloseDocumentHandle(d, options); });
}

PELLUCID_API void PELLUCID_CALL PellucidDocumentCancel(PellucidDocument* document) {
    // The store is atomic so that another thread can read the flag while this one sets it. There
    // is no BeginCall, so the last errors stay as they were.
    if (document != nullptr) __atomic_store_n(&document->cancel, 1, __ATOMIC_RELEASE);
}

PELLUCID_API void PELLUCID_CALL PellucidDocumentFree(PellucidDocument* document) {
    if (document == nullptr) return;
    BeginCall(document->name.c_str());
    // What abandoning throws is swallowed here, so that the delete below is still reached.
    try {
        AbandonDocumentHandle(*document);
    } catch (...) {
    }
    BeginCall();  // what abandoning noted is no failure of the caller's
    delete document;
}

PELLUCID_API int32_t PELLUCID_CALL PellucidDocumentLastError(const PellucidDocument* document, char* message,
                                                            int32_t size) {
    // There is no BeginCall here, so asking does not disturb the thread's last error. The answer
    // is what On stored for the latest failure, even if later calls succeeded.
    if (document == nullptr) {
        CopyMessage("the document is null", message, size);
        return PELLUCID_E_NULL_DOCUMENT;
    }
    CopyMessage(document->last_message.c_str(), message, size);
    return document->last_code;
}

}  // extern "C"
