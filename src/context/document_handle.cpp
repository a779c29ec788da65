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
#include "platform/owned_file.h"

namespace pellucid {
namespace {

bool IsEngineMode(int32_t mode) {
    return mode == PELLUCID_MODE_HIGH_COMPRESSION || mode == PELLUCID_MODE_SECURE || mode == PELLUCID_MODE_PDFA;
}

// The answer of a document function: PELLUCID_OK for the success codes,
// the cause noted (or fallback) for a bare failure, else the code itself.
int32_t Cause(int32_t result, int32_t fallback) {
    if (result == PELLUCID_OK || result == PELLUCID_APPEND_FIRMWARE) return PELLUCID_OK;
    if (result != PELLUCID_FAILED) return result;
    return NotedCause() != 0 ? NotedCause() : fallback;
}

bool Cancelled(const PellucidDocument& d) { return __atomic_load_n(&d.cancel, __ATOMIC_ACQUIRE) != 0; }

// The refusal of a call on a document that has ended (or is to).
int32_t Ended(PellucidDocument& d) {
    if (Cancelled(d)) {
        AbandonDocumentHandle(d);
        NoteCause(PELLUCID_E_CANCELLED, "%s: the document was cancelled; nothing is left at its name",
                  d.name.c_str());
        return PELLUCID_E_CANCELLED;
    }
    NoteCause(PELLUCID_E_CLOSED, "%s: the document is closed (or was ended by an earlier failure)", d.name.c_str());
    return PELLUCID_E_CLOSED;
}

std::string NameOf(const char* path, const PellucidWChar* wide_path) {
    if (path != nullptr) return path;
    std::string name;
    // Enough for a message; an ill-formed path fails its open anyway.
    for (const PellucidWChar* c = wide_path; c != nullptr && *c != 0; ++c) {
        const uint32_t u = static_cast<uint32_t>(*c);
        if (u < 0x80) {
            name.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            name.push_back(static_cast<char>(0xC0 | (u >> 6)));
            name.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else if (u >= 0xD800 && u <= 0xDBFF && c[1] >= 0xDC00 && c[1] <= 0xDFFF) {
            const uint32_t v = 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(c[1]) - 0xDC00);
            ++c;
            name.push_back(static_cast<char>(0xF0 | (v >> 18)));
            name.push_back(static_cast<char>(0x80 | ((v >> 12) & 0x3F)));
            name.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
            name.push_back(static_cast<char>(0x80 | (v & 0x3F)));
        } else {
            name.push_back(static_cast<char>(0xE0 | (u >> 12)));
            name.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            name.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return name;
}

}  // namespace

bool TakeRecord(const void* given, size_t first_version, size_t ours, void* into, const char* record_name) {
    std::memset(into, 0, ours);
    if (given == nullptr) return true;
    uint32_t size = 0;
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
    std::memcpy(into, given, size < ours ? size : ours);
    return true;
}

int32_t CreateDocumentHandle(const char* path, const PellucidWChar* wide_path, const PellucidCreateOptions* given,
                             PellucidDocument** document) {
    if (document != nullptr) *document = nullptr;
    if (path == nullptr && wide_path == nullptr) {
        NoteCause(PELLUCID_E_NULL_PATH, "the path is null");
        return PELLUCID_E_NULL_PATH;
    }
    if (document == nullptr) {
        NoteCause(PELLUCID_E_NULL_OUT, "the pointer for the new document is null");
        return PELLUCID_E_NULL_OUT;
    }
    PellucidCreateOptions options;
    if (!TakeRecord(given, sizeof options, sizeof options, &options, "PellucidCreateOptions"))
        return PELLUCID_E_BAD_OPTIONS;
    const std::string name = NameOf(path, wide_path);
    if (options.mode < PELLUCID_MODE_PLAIN || options.mode > PELLUCID_MODE_PDFA) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "mode %d is not one of 0 to 4", options.mode);
        return PELLUCID_E_BAD_OPTIONS;
    }
    if ((options.flags & ~(PELLUCID_CREATE_REPLACE | PELLUCID_CREATE_IN_PLACE)) != 0) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "the flags 0x%X are not all known", static_cast<unsigned>(options.flags));
        return PELLUCID_E_BAD_OPTIONS;
    }
    if ((options.mode == PELLUCID_MODE_PDFA) != (options.profile != nullptr)) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, options.profile == nullptr
                                              ? "a PDF/A document (mode 4) needs its output colour profile"
                                              : "a colour profile is only taken in mode 4 (PDF/A)");
        return PELLUCID_E_BAD_OPTIONS;
    }
    if (options.date != nullptr && !CheckDocumentDate(*options.date)) return PELLUCID_E_BAD_DATE;

    auto d = std::make_unique<PellucidDocument>();
    d->name = name;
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
    int32_t r = BeginNativeDocument(d->doc, std::move(file), path);
    d->doc.output_name = d->name;
    if (r == PELLUCID_OK) r = SetupImageDocument(d->doc, options.mode, options.password, options.date, &options.info);
    if (r == PELLUCID_OK && options.mode == PELLUCID_MODE_PDFA) r = SetColorProfile(d->doc, options.profile);
    if (r != PELLUCID_OK) {
        const int32_t code = Cause(r, IsEngineMode(options.mode) ? PELLUCID_E_ENGINE : PELLUCID_E_WRITE_INFO);
        AbandonDocumentHandle(*d);
        return code;
    }
    *document = d.release();
    return PELLUCID_OK;
}

int32_t AppendDocumentHandle(const char* path, const PellucidWChar* wide_path, const PellucidAppendOptions* given,
                             PellucidDocument** document) {
    if (document != nullptr) *document = nullptr;
    if (path == nullptr && wide_path == nullptr) {
        NoteCause(PELLUCID_E_NULL_PATH, "the path is null");
        return PELLUCID_E_NULL_PATH;
    }
    if (document == nullptr) {
        NoteCause(PELLUCID_E_NULL_OUT, "the pointer for the new document is null");
        return PELLUCID_E_NULL_OUT;
    }
    PellucidAppendOptions options;
    if (!TakeRecord(given, sizeof options, sizeof options, &options, "PellucidAppendOptions"))
        return PELLUCID_E_BAD_OPTIONS;
    if (options.flags != 0) {
        NoteCause(PELLUCID_E_BAD_OPTIONS, "the flags 0x%X are not all known", static_cast<unsigned>(options.flags));
        return PELLUCID_E_BAD_OPTIONS;
    }
    auto d = std::make_unique<PellucidDocument>();
    d->append = true;
    d->name = NameOf(path, wide_path);
    d->doc.output_name = d->name;
    int32_t count = 0;
    const int32_t route = AppendOpen(d->doc, path, path != nullptr ? nullptr : wide_path, &count, options.password);
    if (route != PELLUCID_APPEND_FAST && route != PELLUCID_APPEND_FIRMWARE) return Cause(route, PELLUCID_E_OPEN_FILE);
    d->route = route == PELLUCID_APPEND_FAST ? AppendRoute::kFast : AppendRoute::kFirmware;
    d->existing_pages = count;
    *document = d.release();
    return PELLUCID_OK;
}

int32_t AddPageToHandle(PellucidDocument& d, const char* path, const void* data, uint32_t size, bool from_memory,
                        const PellucidAddOptions* given) {
    if (d.ended || Cancelled(d)) return Ended(d);
    if (!from_memory && path == nullptr) {
        NoteCause(PELLUCID_E_NULL_PATH, "the image's path is null");
        return PELLUCID_E_NULL_PATH;
    }
    PellucidAddOptions options;
    if (!TakeRecord(given, sizeof options, sizeof options, &options, "PellucidAddOptions")) return PELLUCID_E_BAD_OPTIONS;
    const PellucidPageOptions no_placement{};
    if (options.described != nullptr &&
        (options.page != 0 || std::memcmp(&options.placement, &no_placement, sizeof no_placement) != 0)) {
        NoteCause(PELLUCID_E_BAD_OPTIONS,
                  "a page described by its ImageInfo is copied as it is: its page and placement must be 0");
        return PELLUCID_E_BAD_OPTIONS;
    }
    if (from_memory && options.described == nullptr) {
        NoteCause(PELLUCID_E_BAD_OPTIONS,
                  "a page from memory is taken as described by its ImageInfo (a JPEG or a fax TIFF); give described");
        return PELLUCID_E_BAD_OPTIONS;
    }
    DocumentContext& doc = d.doc;
    int32_t r;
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
    const int32_t code = Cause(r, IsEngineMode(doc.mode) ? PELLUCID_E_ENGINE : PELLUCID_E_WRITE_IMAGE);
    if (code == PELLUCID_OK) {
        // A cancel that came while the page was written answers this call
        // too, not only the next one.
        if (Cancelled(d)) return Ended(d);
        ++d.added_pages;
        return PELLUCID_OK;
    }
    // An engine that failed has dropped the document with it.
    if (!d.append && IsEngineMode(doc.mode) && doc.engine.handle == 0) {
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
    const bool at_position = (options.flags & PELLUCID_CLOSE_AT_POSITION) != 0;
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
        const int32_t r = AppendCommit(d.doc, at_position ? options.position : -1, &d.cancel);
        d.ended = true;
        return Cause(r, PELLUCID_E_WRITE_TRAILER);
    }
    const int32_t r = CloseDocument(d.doc);
    if (r != PELLUCID_OK) {
        const int32_t code = Cause(r, IsEngineMode(d.doc.mode) ? PELLUCID_E_ENGINE : PELLUCID_E_WRITE_TRAILER);
        AbandonDocumentHandle(d);
        return code;
    }
    if (!d.publish) {
        d.ended = true;
        return PELLUCID_OK;
    }
    if (Cancelled(d)) return Ended(d);
    platform::OpenError why = platform::OpenError::kNone;
    bool flush = false;
    if (!d.pending.Publish(&why, &flush)) {
        const std::string system = platform::NotedSystemError();
        int32_t code;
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
    d.ended = true;
    return PELLUCID_OK;
}

void AbandonDocumentHandle(PellucidDocument& d) {
    if (d.append) {
        if (!d.doc.IsIdle()) AppendCommit(d.doc, -2, nullptr);  // cut back to what the file was
    } else if (!d.doc.IsIdle()) {
        DropEngine(d.doc.engine);
        ReturnToIdle(d.doc);
    }
    d.pending.Discard();
    d.ended = true;
}

}  // namespace pellucid
