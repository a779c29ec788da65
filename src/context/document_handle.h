// SPDX-License-Identifier: Apache-2.0
// A document of the handle interface: a document record of its own, with
// what the handle adds to it (publishing under a temporary name, the
// cancel flag, its last failure).
#pragma once

#include <cstdint>
#include <string>

#include "append/append_document.h"
#include "context/document_context.h"
#include "pellucid.h"
#include "platform/pending_file.h"

struct PellucidDocument {
    pellucid::DocumentContext doc;
    bool append = false;
    pellucid::AppendRoute route = pellucid::AppendRoute::kFast;
    // Closed, cancelled or ended by a failure: it only answers
    // PELLUCID_E_CLOSED (or PELLUCID_E_CANCELLED) from then on.
    bool ended = false;
    bool closed = false;   // by a close that succeeded
    bool publish = false;  // written under a temporary name, moved at the close
    pellucid::platform::PendingFile pending;
    // Set by PellucidDocumentCancel from any thread; read atomically.
    volatile int32_t cancel = 0;
    int32_t existing_pages = 0;  // an append's file's pages
    bool has_update_date = false;  // an append's modification date, given
    DocumentDate update_date{};
    int32_t added_pages = 0;
    std::string name;            // the path as given (UTF-8 for wide ones), for messages
    int32_t last_code = 0;
    std::string last_message;
};

namespace pellucid {

// The entry points of the document functions; each answers PELLUCID_OK or
// the code of the cause, and leaves the reasons noted (error_message.h).
// A failed create or append open leaves *document null.
int32_t CreateDocumentHandle(const char* path, const PellucidWChar* wide_path, const PellucidCreateOptions* options,
                             PellucidDocument** document);
int32_t AppendDocumentHandle(const char* path, const PellucidWChar* wide_path, const PellucidAppendOptions* options,
                             PellucidDocument** document);
int32_t AddPageToHandle(PellucidDocument& d, const char* path, const void* data, uint32_t size, bool from_memory,
                        const PellucidAddOptions* options);
int32_t CloseDocumentHandle(PellucidDocument& d, const PellucidCloseOptions* options);
// Ends a document that was not closed: nothing at its name, an append's
// file as it was.
void AbandonDocumentHandle(PellucidDocument& d);

// Takes a record that begins with its size: copies the caller's version
// into *into (zeros beyond it), or false (noted) when it is shorter than
// first_version bytes, or longer than this library's with a byte set
// beyond it.
bool TakeRecord(const void* given, size_t first_version, size_t ours, void* into, const char* record_name);

}  // namespace pellucid
