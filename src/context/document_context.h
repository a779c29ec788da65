// SPDX-License-Identifier: Apache-2.0
// The one process-wide record of the open document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "append/append_state.h"
#include "engine/engine_bridge.h"
#include "platform/owned_file.h"
#include "security/standard_security.h"
#include "writer/page_list.h"

namespace pellucid {

// What the open document was opened for; the native and the append
// functions each refuse the other's documents.
enum class OpenedFor { kNothing, kNative, kAppend };

struct DocumentContext {
    platform::OwnedFile output;  // idle when not open
    OpenedFor opened_for = OpenedFor::kNothing;
    PageList pages;

    // Offsets of the pieces written at close (also by the append close).
    uint32_t pages_offset = 0;
    uint32_t catalog_offset = 0;
    uint32_t xref_offset = 0;
    uint32_t info_offset = 0;  // not reset by an open

    int32_t mode = PELLUCID_MODE_PLAIN;
    ObjectKey object_key;

    // Encrypt dictionary (mode 1): its offset and number, then O, U, P.
    uint32_t encrypt_offset = 0;
    uint32_t encrypt_object = 0;
    EncryptionRecord encryption;

    std::string identifier;              // built at every open
    std::vector<unsigned char> digest_input;  // opens the close-time digest
    std::string close_digest;            // /ID of a plain document

    EngineState engine;
    AppendState append;

    bool IsIdle() const { return !output.IsOpen(); }
};

// The global document.
DocumentContext& Document();

// Closes the output file (when open) and releases the pages and the digest
// input: the common end of every close.
void ReturnToIdle(DocumentContext& doc);

// Returns the document to idle when it goes out of scope, however the
// scope is left.
class IdleOnExit {
public:
    explicit IdleOnExit(DocumentContext& doc) : doc_(doc) {}
    IdleOnExit(const IdleOnExit&) = delete;
    IdleOnExit& operator=(const IdleOnExit&) = delete;
    ~IdleOnExit() { ReturnToIdle(doc_); }

private:
    DocumentContext& doc_;
};

}  // namespace pellucid
