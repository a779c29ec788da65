// SPDX-License-Identifier: Apache-2.0
#include "context/document_handle.h"

#include <cstring>
#include <memory>
#include <utility>

#include "context/document_date.h"
#include "context/error_message.h"
#include "context/image_document.h"
#include "context/native_document.h"
#include "engine/engine_bridge.h"
#include "platform/memory_file.h"
#include "platform/owned_file.h"
#include "platform/utf16.h"

namespace pellucid {
namespace {

// Creates, appends to, fills, closes and abandons documents held in a PellucidDocument, which
// carries the underlying record, the temporary file and the flags that say how far its life has
// got. A create or an append open checks its arguments first and hands the document to the caller
// only once the setup has succeeded. Adding a page and closing first test ended and cancel, and
// Ended answers for both. Result codes of the writers pass through Cause, which joins them with
// the cause noted for the running call. AbandonDocumentHandle undoes a document that is not to be
// kept.
bool IsEngineMode(int32_t mode) {
    return mode == PELLUCID_MODE_HIGH_COMPRESSION || mode == PELLUCID_MODE_SECURE || mode == PELLUCID_MODE_PDFA;
}

// The answer of a document function: PELLUCID_OK for the success codes,
// the cause noted (or fallback) for a bare failure, else the code itself.
int32_t Cause(int32_t result, int32_t fallback) {
    // Both success codes become one here, so the general layout of an append can no longer be told
    // from the fast one. AppendDocumentHandle therefore reads the route itself and calls Cause
    // only for the other results.
    if (result == PELLUCID_OK || result == PELLUCID_APPEND_FIRMWARE) return PELLUCID_OK;
    // The append page writers answer an image that contradicts its
    // description as a failed image object; a document says what it is.
    if (result == PELLUCID_E_WRITE_IMAGE && NotedCause() == PELLUCID_E_IMAGE_REFUSED) return PELLUCID_E_IMAGE_REFUSED;
    if (result != PELLUCID_FAILED) return result;
    // A noted cause beats the fallback because it was set nearer to the failure. A bare failure of
    // AppendOpen becomes PELLUCID_E_OPEN_FILE when nothing was noted; had PELLUCID_E_NOT_PDF been
    // noted, that would be the answer.
    return NotedCause() != 0 ? NotedCause() : fallback;
}

// Another thread may set the flag while a call runs, so it is loaded atomically each time it is
// asked. A cancel takes effect where the calls look: on entry, after a page was written, and
// before a new document is published. AppendCommit is handed the flag's address instead.
bool Cancelled(const PellucidDocument& d) { return __atomic_load_n(&d.cancel, __ATOMIC_ACQUIRE) != 0; }

// The refusal of a call on a document that has ended (or is to).
int32_t Ended(PellucidDocument& d) {
    // A cancel that comes after a close that succeeded is too late.
    if (Cancelled(d) && !d.closed) {
        NoteCause(PELLUCID_E_CANCELLED,
                  d.append ? "%s: the document was cancelled; the file is as it was"
                           : "%s: the document was cancelled; nothing is left at its name",
                  d.name.c_str());
        // Cancelling only sets a flag; the clean-up runs here, on the thread of the call that
        // notices it. Later calls come this way again and get the same answer.
        AbandonDocumentHandle(d);
        return PELLUCID_E_CANCELLED;
    }
    NoteCause(PELLUCID_E_CLOSED, "%s: the document is closed (or was ended by an earlier failure)", d.name.c_str());
    return PELLUCID_E_CLOSED;
}

std::string NameOf(const char* path, const PellucidWChar* wide_path) {
    // The narrow path wins when both are given, as it does in the arguments of AppendOpen.
    if (path != nullptr) return path;
    if (wide_path == nullptr || *wide_path == 0) return "";
    std::string name;
    // An ill-formed name fails its open anyway; the message still says which.
    if (!platform::Utf16ToUtf8(wide_path, &name)) name = "(a UTF-16 name that is not well-formed)";
    return name;
}

// The checks of a create's or an append's arguments, in the order the
// header lists them; *document is null from here on until success.
int32_t CheckOpening(const char* path, const PellucidWChar* wide_path, PellucidDocument** document) {
    // Cleared before the first check, so that a refusal for a null path also leaves the caller's
    // pointer null.
    if (document != nullptr) *document = nullptr;
    if (path == nullptr && wide_path == nullptr) {
        NoteCause(PELLUCID_E_NULL_PATH, "the path is null");
        return PELLUCID_E_NULL_PATH;
    }
    if (document == nullptr) {
        NoteCause(PELLUCID_E_NULL_OUT, "the pointer for the new document is null");
        return PELLUCID_E_NULL_OUT;
    }
    return PELLUCID_OK;
}

}  // namespace

// Lets caller and library differ in the size of a record. With ours at 40 and a given size of 48,
// bytes 40 to 47 must be zero: then the first 40 are copied, while a set byte 44 is refused by
// number. The record must begin with its uint32_t size and be readable for that many bytes.
bool TakeRecord(const void* given, size_t first_version, size_t ours, void* into, const char* record_name) {
    // Zeroing first makes a null record mean all defaults, and gives fields beyond a shorter
    // record the value 0.
    std::memset(into, 0, ours);
    if (given == nullptr) return true;
    uint32_t size = 0;
    // Copied rather than read through a cast pointer, so the caller's record needs no particular
    // alignment.
    std::memcpy(&size, given, sizeof size);
    if (size < first_version) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "%s.size is %u, less than the %zu bytes of its first version", record_name,
                  size, first_version);
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(given);
    for (size_t i = ours; i < size; ++i)
        if (bytes[i] != 0) {
            NoteCause(PELLUCID_E_BAD_OPTIONS,
                      "%s has %u bytes, and byte %zu, beyond the %zu this library knows, is set: it asks for "
                      "something this library cannot do",
                      record_name, size, i, ours);
            return false;
        }
    // The smaller of the two sizes is copied: more would overrun into, or read past what the
    // caller gave.
    std::memcpy(into, given, size < ours ? size : ours);
    return true;
}

int32_t CreateDocumentHandle(const char* path, const PellucidWChar* wide_path, const PellucidCreateOptions* given,
                             PellucidDocument** document) {
    if (const int32_t refused = CheckOpening(path, wide_path, document); refused != PELLUCID_OK) return refused;
    PellucidCreateOptions options;
    // The smallest size accepted and the size known are the same here, so a shorter record is
    // refused and a longer one passes only with zeros at its end.
    if (!TakeRecord(given, sizeof options, sizeof options, &options, "PellucidCreateOptions"))
        return PELLUCID_E_BAD_OPTIONS;
    const std::string name = NameOf(path, wide_path);
    NameCallSubject(name.c_str());
    if (options.mode < PELLUCID_MODE_PLAIN || options.mode > PELLUCID_MODE_PDFA) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "mode %d is not one of 0 to 4", options.mode);
        return PELLUCID_E_BAD_OPTIONS;
    }
    if ((options.flags & ~(PELLUCID_CREATE_REPLACE | PELLUCID_CREATE_IN_PLACE)) != 0) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "the flags 0x%X are not all known", static_cast<unsigned>(options.flags));
        return PELLUCID_E_BAD_OPTIONS;
    }
    // The two tests must agree: mode 4 without a profile and a profile in another mode are both
    // refused, each with its own text.
    if ((options.mode == PELLUCID_MODE_PDFA) != (options.profile != nullptr)) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, options.profile == nullptr
                                              ? "a PDF/A document (mode 4) needs its output colour profile"
                                              : "a colour profile is only taken in mode 4 (PDF/A)");
        return PELLUCID_E_BAD_OPTIONS;
    }
    // Kind 0 leads to SetupImageDocument, which is given the information texts. The other kinds
    // lead to SetupDocument, which is not, so texts given with them are refused below instead of
    // being dropped silently.
    const bool classic_info = options.creator_kind != 0;
    if (classic_info && (options.creator_kind != PELLUCID_CREATOR_DEFAULT &&
                         options.creator_kind != PELLUCID_CREATOR_SYMBOL_SCAN)) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "creator kind %d is not 0, 1 or 2", options.creator_kind);
        return PELLUCID_E_BAD_OPTIONS;
    }
    if (classic_info && (options.info.title != nullptr || options.info.author != nullptr ||
                         options.info.subject != nullptr || options.info.keywords != nullptr)) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "the information dictionary of creator kind %d has no texts",
                  options.creator_kind);
        return PELLUCID_E_BAD_OPTIONS;
    }
    // The last of the checks that need no file. They all come before the open, so a call refused
    // for its options creates or replaces nothing.
    if (options.date != nullptr && !CheckDocumentDate(*options.date)) return PELLUCID_E_BAD_DATE;

    auto d = std::make_unique<PellucidDocument>();
    d->name = name;
    // Without PELLUCID_CREATE_IN_PLACE the pages go to a pending file, and the final name is only
    // taken by Publish at the close.
    d->publish = (options.flags & PELLUCID_CREATE_IN_PLACE) == 0;
    const bool replace = (options.flags & PELLUCID_CREATE_REPLACE) != 0;
    platform::OpenError why = platform::OpenError::kNone;
    platform::OwnedFile file;
    if (d->publish)
        file = platform::OwnedFile(d->pending.Create(path, wide_path, replace, &why));
    else
        file = platform::OwnedFile(path != nullptr ? platform::CreateForWrite(path, replace, &why)
                                                   : platform::CreateForWriteWide(wide_path, replace, &why));
    if (!file.IsOpen()) {
        NoteOpenFailure(why, d->name.c_str(), true);
        return Cause(PELLUCID_FAILED, PELLUCID_E_OPEN_FILE);
    }
    // The open file moves into the document record here. The path is null for a wide name, so
    // output_name and the call's subject are then set from d->name, which is filled for both
    // kinds.
    int32_t r = BeginNativeDocument(d->doc, std::move(file), path);
    d->doc.output_name = d->name;
    NameCallSubject(d->name.c_str());
    if (r == PELLUCID_OK)
        r = classic_info ? SetupDocument(d->doc, options.mode, options.password, options.date, options.creator_kind)
                         : SetupImageDocument(d->doc, options.mode, options.password, options.date, &options.info);
    if (r == PELLUCID_OK && options.mode == PELLUCID_MODE_PDFA) r = SetColorProfile(d->doc, options.profile);
    if (r != PELLUCID_OK) {
        // The code is settled before the clean-up, so that nothing noted while abandoning can
        // become the answer.
        const int32_t code = Cause(r, IsEngineMode(options.mode) ? PELLUCID_E_ENGINE : PELLUCID_E_WRITE_INFO);
        AbandonDocumentHandle(*d);
        return code;
    }
    *document = d.release();
    return PELLUCID_OK;
}

int32_t AppendDocumentHandle(const char* path, const PellucidWChar* wide_path, const PellucidAppendOptions* given,
                             PellucidDocument** document) {
    if (const int32_t refused = CheckOpening(path, wide_path, document); refused != PELLUCID_OK) return refused;
    PellucidAppendOptions options;
    if (!TakeRecord(given, sizeof options, sizeof options, &options, "PellucidAppendOptions"))
        return PELLUCID_E_BAD_OPTIONS;
    if (options.flags != 0) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "the flags 0x%X are not all known", static_cast<unsigned>(options.flags));
        return PELLUCID_E_BAD_OPTIONS;
    }
    if (options.date != nullptr && !CheckDocumentDate(*options.date)) return PELLUCID_E_BAD_DATE;
    auto d = std::make_unique<PellucidDocument>();
    d->append = true;
    if (options.date != nullptr) {
        d->has_update_date = true;
        d->update_date = *options.date;
    }
    d->name = NameOf(path, wide_path);
    d->doc.output_name = d->name;
    NameCallSubject(d->name.c_str());
    int32_t count = 0;
    // The count that comes back is kept as existing_pages, the upper bound of the position a close
    // may ask for.
    const int32_t route = AppendOpen(d->doc, path, path != nullptr ? nullptr : wide_path, &count, options.password);
    if (route != PELLUCID_APPEND_FAST && route != PELLUCID_APPEND_FIRMWARE) return Cause(route, PELLUCID_E_OPEN_FILE);
    d->route = route == PELLUCID_APPEND_FAST ? AppendRoute::kFast : AppendRoute::kFirmware;
    d->existing_pages = count;
    *document = d.release();
    return PELLUCID_OK;
}

int32_t AddPageToHandle(PellucidDocument& d, const char* path, const void* data, uint32_t size, bool from_memory,
                        const PellucidAddOptions* given) {
    // Tested before the arguments, so a document that has ended says so even when the call's
    // options are wrong too.
    if (d.ended || Cancelled(d)) return Ended(d);
    if (!from_memory && path == nullptr) {
        NoteCause(PELLUCID_E_NULL_PATH, "the image's path is null");
        return PELLUCID_E_NULL_PATH;
    }
    PellucidAddOptions options;
    if (!TakeRecord(given, sizeof options, sizeof options, &options, "PellucidAddOptions")) return PELLUCID_E_BAD_OPTIONS;
    // A zeroed placement to compare with: a described page takes no placement, and any byte set in
    // the caller's is refused.
    const PellucidPageOptions no_placement{};
    if (options.described != nullptr &&
        (options.page != 0 || std::memcmp(&options.placement, &no_placement, sizeof no_placement) != 0)) {
        NoteCause(PELLUCID_E_BAD_OPTIONS,
                  "a page described by its ImageInfo is copied as it is: its page and placement must be 0");
        return PELLUCID_E_BAD_OPTIONS;
    }
    DocumentContext& doc = d.doc;
    // An image of any kind in memory is read as the file it would be.
    platform::MemoryFile memory;
    // Only an image without a description goes through a memory file, since the image file writers
    // take a path. A described page keeps its pointer and size for the FromMemory writers.
    if (from_memory && options.described == nullptr) {
        // A null pointer is refused here only when a size comes with it; null with size 0 goes on
        // to Create.
        if (data == nullptr && size != 0) {
            NoteCause(PELLUCID_E_NULL_PATH, "the image's data is null");
            return PELLUCID_E_NULL_PATH;
        }
        if (!memory.Create(data, size)) {
            NoteCause(PELLUCID_E_NO_MEMORY, "page %u (from memory): its %u bytes cannot be held for reading: %s",
                      doc.pages_given + 1, size, platform::NotedSystemError().c_str());
            return PELLUCID_E_NO_MEMORY;
        }
        path = memory.path();
        from_memory = false;
    }
    int32_t r;
    // The writer is chosen by three things: append or new document, described or read from the
    // image file, and, for described pages, memory or path.
    if (d.append) {
        if (options.described != nullptr)
            r = from_memory ? AppendPageFromMemory(doc, d.route, data, size, options.described)
                            : AppendPage(doc, d.route, path, options.described);
        else
            r = AppendImageFilePage(doc, path, options.page, &options.placement);
    } else {
        if (options.described != nullptr)
            r = from_memory ? WritePageFromMemory(doc, data, size, options.described)
                            : WritePage(doc, path, options.described);
        else
            r = WriteImageFilePage(doc, path, options.page, &options.placement);
    }
    // Not kept open past its page: nothing else can name it. Nor is it
    // named by the name it was read by.
    if (memory.path()[0] != 0) {
        doc.kept_image.Release();
        RenameInNote(memory.path(), "bytes in memory");
    }
    // A page that fails does not in itself end the document: unless the engine is gone, ended
    // stays false and the caller may add another page or close.
    const int32_t code = Cause(r, IsEngineMode(doc.mode) ? PELLUCID_E_ENGINE : PELLUCID_E_WRITE_IMAGE);
    if (code == PELLUCID_OK) {
        // A cancel that came while the page was written answers this call
        // too, not only the next one.
        if (Cancelled(d)) return Ended(d);
        // Only pages that succeeded are counted. A close with the count still 0 refuses to make a
        // document.
        ++d.added_pages;
        return PELLUCID_OK;
    }
    // An engine that failed has dropped the document with it.
    if (!d.append && IsEngineMode(doc.mode) && doc.engine.handle == 0) {
        // The code was already settled above, so this changes the noted cause and text only where
        // nothing was noted before.
        NoteCause(PELLUCID_E_ENGINE, "%s: the conversion engine failed; the document has ended", d.name.c_str());
        AbandonDocumentHandle(d);
    }
    return code;
}

int32_t CloseDocumentHandle(PellucidDocument& d, const PellucidCloseOptions* given) {
    if (d.ended || Cancelled(d)) return Ended(d);
    PellucidCloseOptions options;
    if (!TakeRecord(given, sizeof options, sizeof options, &options, "PellucidCloseOptions")) return PELLUCID_E_BAD_OPTIONS;
    if ((options.flags & ~PELLUCID_CLOSE_AT_POSITION) != 0) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "the flags 0x%X are not all known", static_cast<unsigned>(options.flags));
        return PELLUCID_E_BAD_OPTIONS;
    }
    // The position is looked at only with this flag, so that 0, the value of a zeroed record, is
    // not taken for a request to insert at the front.
    const bool at_position = (options.flags & PELLUCID_CLOSE_AT_POSITION) != 0;
    // Both ends are allowed: with 5 existing pages, 0 to 5 pass and 6 is refused. Refusals up to
    // here leave the document open, and the close can be called again with other options.
    if (at_position && (!d.append || options.position < 0 || options.position > d.existing_pages)) {
        NoteCause(PELLUCID_E_BAD_OPTIONS,
                  d.append ? "position %d is not one of 0 to the file's page count, %d"
                           : "position %d: a new document's pages are in the order they were added (%d)",
                  options.position, d.existing_pages);
        return PELLUCID_E_BAD_OPTIONS;
    }
    if (d.added_pages == 0) {
        NoteCause(PELLUCID_E_NOTHING_APPENDED,
                  d.append ? "%s: no page was added; the file is left as it was"
                           : "%s: no page was added, so no document was made",
                  d.name.c_str());
        AbandonDocumentHandle(d);
        return PELLUCID_E_NOTHING_APPENDED;
    }
    if (d.append) {
        // Without a position -1 is passed, which no accepted position can equal, as those start at
        // 0.
        const int32_t r = AppendCommit(d.doc, at_position ? options.position : -1, &d.cancel,
                                      d.has_update_date ? &d.update_date : nullptr);
        // Set whatever the commit answered: an append gets one commit, and a failed one cannot be
        // tried again on this handle. Only closed tells success from failure.
        d.ended = true;
        const int32_t code = Cause(r, PELLUCID_E_WRITE_TRAILER);
        d.closed = code == PELLUCID_OK;
        return code;
    }
    const int32_t r = CloseDocument(d.doc);
    if (r != PELLUCID_OK) {
        const int32_t code = Cause(r, IsEngineMode(d.doc.mode) ? PELLUCID_E_ENGINE : PELLUCID_E_WRITE_TRAILER);
        AbandonDocumentHandle(d);
        return code;
    }
    // An in-place document was written at its own name, so nothing is left to move.
    if (!d.publish) {
        d.ended = d.closed = true;
        return PELLUCID_OK;
    }
    // The last look at the cancel flag. Once Publish has succeeded, closed is set and Ended treats
    // a cancel as too late.
    if (Cancelled(d)) return Ended(d);
    platform::OpenError why = platform::OpenError::kNone;
    bool flush = false;
    if (!d.pending.Publish(&why, &flush)) {
        // Copied before the document is abandoned, as the clean-up makes system calls of its own.
        std::string system = platform::NotedSystemError();
        if (system.empty()) system = "the system gave no reason";
        int32_t code;
        // Asked first, because a file no longer pending has already taken its name: the failure
        // then concerns the folder, and the message must not say that the document was not kept.
        if (!d.pending.Pending()) {
            NoteCause(PELLUCID_E_FLUSH,
                      "%s: the document is at its name, but its folder could not be put on disk (%s): it may not "
                      "survive a crash",
                      d.name.c_str(), system.c_str());
            code = PELLUCID_E_FLUSH;
        } else if (flush) {
            NoteCause(PELLUCID_E_FLUSH, "%s: the document could not be put on disk (%s); it was not kept",
                      d.name.c_str(), system.c_str());
            code = PELLUCID_E_FLUSH;
        } else if (why == platform::OpenError::kExists) {
            NoteCause(PELLUCID_E_EXISTS, "%s: another file took the name meanwhile; it is left alone, and the "
                                         "document was not kept",
                      d.name.c_str());
            code = PELLUCID_E_EXISTS;
        } else {
            NoteCause(PELLUCID_E_PUBLISH, "%s: the document could not be moved to its name (%s); it was not kept",
                      d.name.c_str(), system.c_str());
            code = PELLUCID_E_PUBLISH;
        }
        AbandonDocumentHandle(d);
        return code;
    }
    d.ended = d.closed = true;
    return PELLUCID_OK;
}

void AbandonDocumentHandle(PellucidDocument& d) {
    // An append is undone through its commit, a new document by dropping its engine and resetting
    // its record. Both are skipped when the record is idle, so this can run again on a document
    // that has already ended, as Ended does after a cancel.
    if (d.append) {
        if (!d.doc.IsIdle()) AppendCommit(d.doc, -2, nullptr);  // cut back to what the file was
    } else if (!d.doc.IsIdle()) {
        DropEngine(d.doc.engine);
        ReturnToIdle(d.doc);
    }
    d.pending.Discard();
    // closed is left alone, so a document abandoned without a successful close still answers a
    // cancel as cancelled.
    d.ended = true;
}

}  // namespace pellucid
