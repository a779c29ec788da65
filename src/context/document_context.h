// SPDX-License-Identifier: Apache-2.0
// The one process-wide record of the open document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "append/append_state.h"
#include "context/kept_image_file.h"
#include "engine/engine_bridge.h"
#include "platform/owned_file.h"
#include "security/standard_security.h"
#include "writer/page_list.h"
#include "writer/pdf_output.h"

namespace pellucid {

// What the open document was opened for; the native and the append
// functions each refuse the other's documents.
enum class OpenedFor { kNothing, kNative, kAppend };

struct DocumentContext {
    platform::OwnedFile output;  // idle when not open
    PdfOutput out;               // writes to output in modes 0 and 1 and in an update
    OpenedFor opened_for = OpenedFor::kNothing;
    PageList pages;

    // Offsets of the pieces written at close (also by the append close).
    uint32_t pages_offset = 0;
    uint32_t catalog_offset = 0;
    uint32_t xref_offset = 0;
    uint32_t info_offset = 0;  // not reset by an open

    int32_t mode = PELLUCID_MODE_PLAIN;
    // Page writes asked for since the open, failed ones too: the page a
    // message names is the caller's count.
    uint32_t pages_given = 0;
    // A native document takes pages only after a set-up that succeeded.
    bool set_up = false;
    ObjectKey object_key;

    // Encrypt dictionary (mode 1): its offset and number, then O, U, P.
    uint32_t encrypt_offset = 0;
    uint32_t encrypt_object = 0;
    EncryptionRecord encryption;

    std::string output_name;             // the path as given (narrow opens), for messages
    std::string identifier;              // built at every open
    std::vector<unsigned char> digest_input;  // opens the close-time digest
    std::string close_digest;            // /ID of a plain document

    EngineState engine;
    AppendState append;
    KeptImageFile kept_image;  // the last image-file page's TIFF, for the next page of it

    bool IsIdle() const { return !output.IsOpen(); }
};

// The global document.
DocumentContext& Document();

// Closes the output file (when open) and releases the pages and the digest
// input: the common end of every close. Answers false when closing the file
// failed (everything is released all the same).
bool ReturnToIdle(DocumentContext& doc);

// Returns the document to idle when it goes out of scope, however the
// scope is left, unless dismissed first; Now() does it at once and answers
// whether the output closed without error, which a close that succeeded so
// far must report.
class IdleOnExit {
public:
    explicit IdleOnExit(DocumentContext& doc) : doc_(doc) {}
    IdleOnExit(const IdleOnExit&) = delete;
    IdleOnExit& operator=(const IdleOnExit&) = delete;
    ~IdleOnExit() {
        if (!done_) ReturnToIdle(doc_);
    }
    // The document goes on after all.
    void Dismiss() { done_ = true; }
    bool Now() {
        done_ = true;
        return ReturnToIdle(doc_);
    }

private:
    DocumentContext& doc_;
    bool done_ = false;
};

}  // namespace pellucid
