// SPDX-License-Identifier: Apache-2.0
#include "context/native_document.h"

#include <cstring>
#include <utility>

#include "context/document_context.h"
#include "context/document_date.h"
#include "context/error_message.h"
#include "context/native_close.h"
#include "engine/engine_bridge.h"
#include "platform/pending_file.h"
#include "image/fax_strip.h"
#include "image/file_byte_source.h"
#include "image/jpeg_header.h"
#include "image/page_size.h"
#include "image/whole_file.h"
#include "security/document_identifier.h"
#include "writer/content_stream.h"
#include "writer/file_header.h"
#include "writer/image_object.h"
#include "writer/info_object.h"
#include "writer/object_numbers.h"
#include "writer/page_geometry.h"
#include "writer/page_object.h"

namespace pellucid {
namespace {

// Takes the place of the file name for the engine and the document identifier when the path was
// given in wide characters. Messages use the real name.
constexpr char kWideDocumentName[] = "PellucidEx.pdf";
constexpr char kSymbolScanSeed[] = "SymbolScanTool";  // with its NUL: 15 bytes

bool IsEngineMode(int32_t mode) {
    return mode == PELLUCID_MODE_HIGH_COMPRESSION || mode == PELLUCID_MODE_SECURE || mode == PELLUCID_MODE_PDFA;
}

// An open append is not idle either, so both tests are needed.
bool OpenNative(const DocumentContext& doc) { return !doc.IsIdle() && doc.opened_for == OpenedFor::kNative; }

// Why a native function finds no native document to work on: none is
// open, or the one open is an append's.
void NoteNotNative(const DocumentContext& doc, const char* what) {
    if (doc.IsIdle())
        NoteCause(PELLUCID_E_NOT_OPEN, "no document is open: %s needs a new document (PellucidOpen first)", what);
    else
        NoteCause(PELLUCID_E_CALL_ORDER, "%s: an append is open, not a new document; %s is not for it",
                  doc.output_name.empty() ? "the file" : doc.output_name.c_str(), what);
}

// Gives the caller's date, or the local time now when date is null. Both end with the offset from
// UTC in minutes, so a caller's 3600 seconds become 60.
InfoDate DateForSetup(const DocumentDate* date) {
    if (date != nullptr)
        return {date->year, date->month, date->day, date->hour, date->minute, date->second,
                date->utc_offset_seconds / 60};
    const platform::LocalTime now = platform::LocalTimeNow();
    return {now.year, now.month, now.day, now.hour, now.minute, now.second, now.utc_offset_minutes};
}

}  // namespace

// Creates the file, hands it to BeginNativeDocument and then, for a wide path, sets the name that
// messages show. A document that is already open is left alone.
int32_t OpenDocument(DocumentContext& doc, const char* path, const PellucidWChar* wide_path, int32_t overwrite) {
    // The narrow path wins when both are given: an empty path is refused even if wide_path names a
    // file, and wide_path is looked at only when path is null.
    if (path != nullptr ? *path == '\0' : (wide_path == nullptr || *wide_path == 0)) {
        NoteCause(PELLUCID_E_NULL_PATH, "the path is null or empty");
        return PELLUCID_FAILED;
    }
    // This has to precede the creation of the file, or a refused call could already have replaced
    // a file on disk.
    if (!doc.IsIdle()) {
        NoteCause(PELLUCID_E_BUSY, "a document is already open (%s); close it first",
                  doc.output_name.empty() ? "unnamed" : doc.output_name.c_str());
        return PELLUCID_FAILED;
    }

    const bool replace = overwrite != 0;
    platform::OpenError why = platform::OpenError::kNone;
    platform::OwnedFile file(path != nullptr ? platform::CreateForWrite(path, replace, &why)
                                             : platform::CreateForWriteWide(wide_path, replace, &why));
    if (!file.IsOpen()) {
        const std::string name = path != nullptr ? path : WideNameForMessage(wide_path);
        NoteOpenFailure(why, name.c_str(), true);
        return PELLUCID_FAILED;
    }
    const int32_t begun = BeginNativeDocument(doc, std::move(file), path != nullptr ? path : nullptr);
    // BeginNativeDocument was given no name and left output_name empty, so the name can only be
    // set after it. It is set even when begun is a failure, since the document may be open all the
    // same.
    if (path == nullptr) {
        doc.output_name = WideNameForMessage(wide_path);
        NameCallSubject(doc.output_name.c_str());
    }
    return begun;
}

// The creating flag changes the wording where the same error means something else: a missing file
// is no obstacle to creating one, so kNotFound then points to the folder.
void NoteOpenFailure(platform::OpenError why, const char* path, bool creating) {
    const char* name = path != nullptr ? path : "the document";
    switch (why) {
        case platform::OpenError::kExists:
            NoteCause(PELLUCID_E_EXISTS, "%s: the file exists (replacing it was not asked for)", name);
            return;
        case platform::OpenError::kSharing:
            NoteCause(PELLUCID_E_OPEN_FILE, "%s: the file is in use by another program", name);
            return;
        case platform::OpenError::kIsDirectory:
            NoteCause(PELLUCID_E_OPEN_FILE, "%s: is a folder, not a file", name);
            return;
        case platform::OpenError::kNotRegular:
            NoteCause(PELLUCID_E_OPEN_FILE, "%s: is not a regular file", name);
            return;
        case platform::OpenError::kAccess:
            NoteCause(PELLUCID_E_OPEN_FILE, "%s: the file or its folder cannot be written (read-only, or no permission)",
                      name);
            return;
        case platform::OpenError::kNotFound:
            NoteCause(PELLUCID_E_OPEN_FILE, creating ? "%s: its folder does not exist" : "%s: the file does not exist",
                      name);
            return;
        case platform::OpenError::kBadName:
            NoteCause(PELLUCID_E_OPEN_FILE, "%s: the name cannot be a file's (empty, too long, or not UTF-16)", name);
            return;
        default:
            // The cases above explain themselves; for the rest the system's own error text is
            // added.
            NoteCause(PELLUCID_E_OPEN_FILE, creating ? "%s: the file cannot be created: %s" : "%s: cannot be opened: %s",
                      name,
                      platform::SystemErrorNow().c_str());
            return;
    }
}

// Takes over the file and resets what an earlier document left in the context. A null path means
// that the name was wide. PELLUCID_FAILED can come with the document closed or, when just the
// identifier failed, with it open.
int32_t BeginNativeDocument(DocumentContext& doc, platform::OwnedFile file, const char* path) {
    const char* name = path != nullptr ? path : kWideDocumentName;
    doc.output_name = path != nullptr ? path : "";
    NameCallSubject(path);
    doc.engine = EngineState{};
    // The engine gets the handle before ownership passes to doc. If this fails, the file is still
    // owned by the parameter and is closed on return.
    if (!EngineOpenWriter(doc.engine, file.get(), name)) {
        NoteCause(PELLUCID_E_NO_MEMORY, "%s: memory ran out starting the document", CallSubject());
        return PELLUCID_FAILED;
    }
    // The move comes before Begin, which takes the handle from its new owner.
    doc.output = std::move(file);
    doc.out.Begin(doc.output.get());  // a size that cannot be had fails the first piece
    doc.opened_for = OpenedFor::kNative;
    doc.set_up = false;
    doc.pages_given = 0;
    doc.pages.Discard();
    // The close writes these offsets into the cross-reference table, so none may be left over from
    // the last document.
    doc.pages_offset = doc.catalog_offset = doc.xref_offset = 0;
    doc.mode = PELLUCID_MODE_PLAIN;
    doc.object_key = ObjectKey{};
    doc.encrypt_offset = doc.encrypt_object = 0;
    doc.encryption = EncryptionRecord{};
    doc.digest_input.clear();
    // The document stays open even when the identifier cannot be built.
    if (BuildDocumentIdentifier(&doc.identifier, name)) return PELLUCID_OK;
    // The caller is told of a failure, yet the document counts as open: another OpenDocument is
    // refused as busy until CloseDocument has been called.
    NoteCause(PELLUCID_E_READ,
              "%s: the document identifier could not be built (the system's random source or facts could not be "
              "read); the document is open, and can only be closed",
              CallSubject());
    return PELLUCID_FAILED;
}

// Changes nothing in the document, so a refused set-up can be tried again. SetupDocument and the
// plain path of SetupImageDocument both begin with it.
bool ReadyForSetup(const DocumentContext& doc) {
    if (!OpenNative(doc)) {
        NoteNotNative(doc, "a set-up");
        return false;
    }
    // Asks for recorded pages, not for pages given. A page refused because the set-up was missing
    // adds no record, so the set-up can still follow it.
    if (!doc.pages.Empty()) {
        NoteCause(PELLUCID_E_CALL_ORDER, "%s: %u page(s) were given already; the set-up comes before the first page",
                  CallSubject(), doc.pages_given);
        return false;
    }
    // Once an engine runs it owns the output file; a second one would be lost.
    if (doc.engine.handle != 0) {
        NoteCause(PELLUCID_E_CALL_ORDER,
                  "%s: a conversion engine runs for this document already (mode %d); it takes one set-up",
                  CallSubject(), doc.mode);
        return false;
    }
    return true;
}

// Takes one of three ways: modes 2 and 3 start the engine at once, mode 4 just keeps the date
// until the colour profile comes, and the rest write the start of the file here. Failure leaves
// modes 2 and 3 open to be closed, but ends a document in modes 0 and 1.
int32_t SetupDocument(DocumentContext& doc, int32_t type, const char* data, const DocumentDate* date,
                      int32_t creator_kind) {
    if (!ReadyForSetup(doc)) return PELLUCID_FAILED;
    // A caller's date that no PDF date can say (mode 0 writes it, mode 4
    // hands it to the engine) is refused before anything is written, and
    // the document stays as it was.
    const bool plain = type < PELLUCID_MODE_ENCRYPTED || type > PELLUCID_MODE_PDFA;
    // The other modes make no use of the date, so a bad one is no reason to refuse them.
    if ((plain || type == PELLUCID_MODE_PDFA) && date != nullptr && !CheckDocumentDate(*date))
        return PELLUCID_FAILED;
    // No page is accepted from here until one of the ways below has succeeded.
    doc.set_up = false;

    switch (type) {
        case PELLUCID_MODE_HIGH_COMPRESSION:
        case PELLUCID_MODE_SECURE:
        {
            // Read before EngineSetup, which may change the engine's state; the message needs to
            // know how things stood before the call.
            const bool startable = doc.engine.stream_writer != nullptr;
            // Set before the outcome is known, so that after a failed start CloseDocument still
            // takes the engine's way to end the document.
            doc.mode = type;
            doc.set_up = EngineSetup(doc.engine, type, data) == PELLUCID_OK;
            if (!doc.set_up)
                NoteCause(PELLUCID_E_ENGINE,
                          startable ? "%s: the conversion engine for mode %d could not be started; the document can "
                                      "only be closed"
                                    : "%s: the conversion engine failed earlier, and no engine for mode %d can start; "
                                      "the document can only be closed",
                          CallSubject(), type);
            return doc.set_up ? PELLUCID_OK : PELLUCID_FAILED;
        }
        case PELLUCID_MODE_PDFA:
            doc.mode = type;
            // No engine runs yet after this. The document counts as set up so that SetColorProfile
            // will accept it, and a page that comes before the profile is explained by
            // NoteEngineNotRunning.
            EngineKeepPdfaDate(doc.engine, date);
            doc.set_up = true;
            return PELLUCID_OK;
        default: break;
    }
    // Modes 0 and 1: a header, then the Info object or the keys. A document
    // whose set-up failed part-way (running out of memory included) cannot
    // go on, and ends however this scope is left.
    IdleOnExit idle(doc);
    if (type == PELLUCID_MODE_ENCRYPTED) {
        // The header is flushed at once, as no Info object follows here for it to go out with.
        if (!WriteFileHeader(doc.out) || !doc.out.Flush()) {
            NoteWriteCause(PELLUCID_E_WRITE_INFO, "the file header; the document is closed");
            return PELLUCID_FAILED;
        }
        doc.mode = PELLUCID_MODE_ENCRYPTED;
        doc.encryption = EncryptionRecord{};  // a repeated set-up starts afresh
        // The keys are computed with the identifier made at the opening, and the close writes that
        // same identifier into the trailer. The two must not differ, since PDF readers use the
        // identifier when they work out the key.
        if (!ComputeEncryptionValues(data, &doc.encryption, doc.object_key.key, doc.identifier)) {
            NoteCause(PELLUCID_E_WRITE_INFO,
                      "%s: the encryption keys could not be computed (a crypto call failed); the document is closed",
                      CallSubject());
            return PELLUCID_FAILED;
        }
    } else {
        if (!WriteFileHeader(doc.out)) {
            NoteWriteCause(PELLUCID_E_WRITE_INFO, "the file header; the document is closed");
            return PELLUCID_FAILED;
        }
        doc.mode = PELLUCID_MODE_PLAIN;
        const InfoDate when = DateForSetup(date);
        // The seed goes in before WriteInfoObject is handed the same buffer. The size of the array
        // includes its closing NUL, so the digest covers 15 bytes.
        if (creator_kind == PELLUCID_CREATOR_SYMBOL_SCAN)
            doc.digest_input.assign(kSymbolScanSeed, kSymbolScanSeed + sizeof kSymbolScanSeed);
        const bool written =
            WriteInfoObject(doc.out, kInfoCreator, kInfoProducer, when, &doc.info_offset, &doc.digest_input);
        // Flushed is given the result so far, so that what was gathered goes out after a failure
        // too, and the answer is true only if both steps worked.
        if (!Flushed(doc.out, written)) {
            NoteWriteCause(PELLUCID_E_WRITE_INFO, "the document information; the document is closed");
            return PELLUCID_FAILED;
        }
    }
    // Past this point the document stays open; each earlier return from modes 0 and 1 ends it.
    idle.Dismiss();
    doc.set_up = true;
    return PELLUCID_OK;
}

int32_t SetColorProfile(DocumentContext& doc, const ColorProfileInfo* profile) {
    if (!OpenNative(doc)) {
        NoteNotNative(doc, "a colour profile");
        return PELLUCID_FAILED;
    }
    // Asked before the mode, because a freshly opened document already has mode 0, and a message
    // about that mode would hide the missing set-up.
    if (!doc.set_up) {
        NoteCause(PELLUCID_E_MODE, "%s: the document is not set up: the colour profile follows a set-up in mode 4",
                  CallSubject());
        return PELLUCID_FAILED;
    }
    if (doc.mode != PELLUCID_MODE_PDFA) {
        NoteCause(PELLUCID_E_CALL_ORDER, "%s: the document is set up in mode %d, which takes no colour profile (mode 4 "
                  "alone does)", CallSubject(), doc.mode);
        return PELLUCID_FAILED;
    }
    return EngineSetColorProfile(doc.engine, doc.mode, profile);
}

namespace {

// The checks every page write makes first: false when there is no open,
// set-up document, or the record gives no sound page size (a size or
// resolution below 1, a size that overflows or comes out 0.00), so that
// nothing is written. Each refusal notes why, for the call's message.
bool ReadyForPage(DocumentContext& doc, const ImageInfo* info) {
    // The checks go from the document to the page. The kept image file is released only when all
    // have passed, so a refused page leaves it as it was.
    if (!OpenNative(doc)) {
        if (doc.IsIdle())
            NoteCause(PELLUCID_E_NOT_OPEN, "no document is open for a page");
        else
            NoteCause(PELLUCID_E_CALL_ORDER, "page %u: the open document is an append's, not a new one",
                      doc.pages_given);
        return false;
    }
    // IsSoundPageSize below reads through this pointer.
    if (info == nullptr) {
        NoteCause(PELLUCID_E_BAD_PAGE, "page %u: the page's ImageInfo is null", doc.pages_given);
        return false;
    }
    // Without a set-up there is no header and no mode to write the page in.
    if (!doc.set_up) {
        NoteCause(PELLUCID_E_MODE, "page %u: the document is not set up: a page comes after its set-up",
                  doc.pages_given);
        return false;
    }
    if (!IsSoundPageSize(*info)) {
        NoteCause(PELLUCID_E_BAD_PAGE,
                  "page %u: %d x %d pixels at %d x %d pixels per inch give no page size this library can write",
                  doc.pages_given, info->width, info->height, info->x_resolution, info->y_resolution);
        return false;
    }
    // A page of another file ends the keeping of the last image file.
    doc.kept_image.Release();
    return true;
}

// Writes the page's three objects in modes 0 and 1, the image by write_image
// (from the file or from memory).
template <typename WriteImage>
int32_t WriteNativePage(DocumentContext& doc, const ImageInfo& info, WriteImage&& write_image) {
    // From here on the page keeps its place in the numbering, but is part
    // of the document only once all three objects are written.
    uint32_t k = 0;
    // Added before anything is written, so that a failed page still uses up its numbers. The close
    // counts the records from 1 and works out the same k for the page object.
    PageRecord* record = doc.pages.Add(info, &k);
    const PageNumbers numbers{ImageObject(k), k, kPagesObject};
    // A null key means that the objects are written unencrypted.
    ObjectKey* key = doc.mode == PELLUCID_MODE_ENCRYPTED ? &doc.object_key : nullptr;
    PdfOutput& out = doc.out;
    // The chain stops at the first object that fails. The record is handed to each writer, and
    // written stays the last word on whether the page counts.
    const bool ok = write_image(out, record, numbers, key) && WriteContentStream(out, record, numbers, key) &&
                    WritePageObject(out, record, numbers);
    // The page goes to the file in one write (more for a large image), what
    // was gathered of a failed page too.
    record->written = Flushed(out, ok);
    // The flush is part of the result: three objects that were gathered but did not reach the file
    // make a failed page.
    return record->written ? PELLUCID_OK : PELLUCID_FAILED;
}

// What a refused fax TIFF lacks, for the message.
std::string FaxWhy(const FaxRefusal& why) {
    // Two reasons are put together with their numbers in this buffer and the rest are fixed texts.
    // Returning a std::string copies the text out before the buffer goes.
    char text[160];
    switch (why.reason) {
        case FaxRefusalReason::kBadMagic: return "it is no little-endian TIFF";
        case FaxRefusalReason::kDirectoryOffset: return "its directory offset is out of range";
        case FaxRefusalReason::kTruncated: return "its header or directory lies past the end of the file";
        case FaxRefusalReason::kBadEntry:
            std::snprintf(text, sizeof text, "tag %u has type %u, count %u and value %u, which are not taken",
                          static_cast<unsigned>(why.tag), static_cast<unsigned>(why.type), why.count, why.value);
            return text;
        case FaxRefusalReason::kMissingTags:
            std::snprintf(text, sizeof text, "required tags are missing (mask 0x%03X)", why.missing_tags);
            return text;
        case FaxRefusalReason::kSeveralPages: return "it has more than one page";
        case FaxRefusalReason::kStripOutsideFile: return "its strip runs past the end of the file";
        case FaxRefusalReason::kEmptyStrip: return "its strip holds no bytes";
        default: return "it is not of that kind";
    }
}

}  // namespace

// Looks at an image again after its page failed, and returns true when it has noted a fault in it.
// False means that none was found here, and NotePageWriteFailure then gives the general reason.
bool NoteImageRefusal(uint32_t page, const char* name, ByteSource& image, uint32_t size, const ImageInfo& info) {
    if (info.kind == PELLUCID_IMAGE_JPEG && size > 0) {
        JpegHeader h;
        // The tests build on one another: the size is compared only once a frame was found, and
        // the end of the file is looked at only once there is scan data.
        if (!ReadJpegHeader(image, &h)) {
            NoteCause(PELLUCID_E_IMAGE_REFUSED, "page %u (%s): not a JPEG file (no start-of-image marker)", page, name);
        } else if (!h.has_frame) {
            NoteCause(PELLUCID_E_IMAGE_REFUSED, "page %u (%s): the JPEG has no frame header before its scan data",
                      page, name);
        } else if (h.width != static_cast<uint32_t>(info.width) ||
                   (h.height != 0 && h.height != static_cast<uint32_t>(info.height))) {
            // A frame height of 0 does not count as a mismatch, because JPEG allows the height to
            // follow the first scan in a DNL marker. A width that differs is refused in any case.
            NoteCause(PELLUCID_E_IMAGE_REFUSED, "page %u (%s): the JPEG frame says %u x %u pixels, the caller says %d x %d",
                      page, name, h.width, h.height, info.width, info.height);
        } else if (!h.has_scan_data) {
            NoteCause(PELLUCID_E_IMAGE_REFUSED, "page %u (%s): the JPEG has no scan data after its frame", page, name);
        } else if (!JpegEndsWhole(image, size, h)) {
            NoteCause(PELLUCID_E_IMAGE_REFUSED,
                      "page %u (%s): a truncated JPEG (no end-of-image marker after its scan data)", page, name);
        } else {
            return false;
        }
        return true;
    }
    if (info.kind == PELLUCID_IMAGE_FAX) {
        FaxStripInfo strip{};
        FaxRefusal why;
        FaxImageFacts facts;
        // The strip's place is not used here; the call is made for its verdict and for the facts
        // that the size check below compares.
        if (!LocateFaxStrip(image, &strip, &why, &facts)) {
            NoteCause(PELLUCID_E_IMAGE_REFUSED,
                      "page %u (%s): not a single-strip Group 3 one-dimensional fax TIFF that this library copies "
                      "(%s)",
                      page, name, FaxWhy(why).c_str());
            return true;
        }
        if (!FaxSizeIs(facts, static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height))) {
            NoteCause(PELLUCID_E_IMAGE_REFUSED, "page %u (%s): the fax TIFF says %u x %u pixels, the caller says %d x %d",
                      page, name, facts.width, facts.length, info.width, info.height);
            return true;
        }
        return false;
    }
    // An empty JPEG skipped the first block and gets here too. It is let through to the false
    // below, so no fault of the image is noted for it.
    if (info.kind != PELLUCID_IMAGE_JPEG) {
        NoteCause(PELLUCID_E_IMAGE_REFUSED, "page %u (%s): kind %d is neither a JPEG (1) nor a fax TIFF (2)", page, name,
                  info.kind);
        return true;
    }
    return false;
}

// The engine is null for pages written in modes 0 and 1. Otherwise its handle tells the outcome: 0
// means that the document has ended, anything else that it takes further pages.
void NotePageWriteFailure(uint32_t page, const char* name, const EngineState* engine) {
    // Comes first because a system error, such as a full disk, explains the failure whichever
    // writer was at work.
    const std::string system = platform::NotedSystemError();
    if (!system.empty()) {
        NoteCause(PELLUCID_E_WRITE_IMAGE, "page %u (%s): %s: %s", page, name, CallSubject(), system.c_str());
    } else if (engine == nullptr) {
        NoteCause(PELLUCID_E_WRITE_IMAGE,
                  "page %u (%s): writing it failed (the image could not be read, or the document could not be written)",
                  page, name);
    } else if (engine->handle == 0) {
        NoteCause(PELLUCID_E_ENGINE,
                  "page %u (%s): the conversion engine refused it or failed; the document has ended (it can only be "
                  "closed)",
                  page, name);
    } else {
        NoteCause(PELLUCID_E_ENGINE, "page %u (%s): the conversion engine refused it; the document goes on without it",
                  page, name);
    }
}

namespace {

void NoteFileFailure(uint32_t page, const char* path, platform::FileHandle file, uint64_t size,
                     const ImageInfo& info) {
    // Checked before the casts to 32 bits, which would make a file of 4 GiB and 10 bytes look 10
    // bytes long.
    if (size > UINT32_MAX) {
        NoteCause(PELLUCID_E_IMAGE_REFUSED, "page %u (%s): the file is 4 GiB or larger", page, path);
        return;
    }
    FileByteSource image(file, static_cast<uint32_t>(size));
    NoteImageRefusal(page, path, image, static_cast<uint32_t>(size), info);
}

// A page in modes 2 to 4 found no engine running: mode 4 before its
// profile, or after the engine failed.
void NoteEngineNotRunning(uint32_t page, const char* name, bool engine_ran, const DocumentContext& doc) {
    // The flag was read before the failed call. If the engine ran then, this page's own failure is
    // the reason, and NotePageWriteFailure reports it.
    if (engine_ran) return;
    // With no engine running, a stream writer that is still there means that mode 4 is waiting for
    // its profile. Without one, the engine was lost earlier.
    if (doc.mode == PELLUCID_MODE_PDFA && doc.engine.stream_writer != nullptr)
        NoteCause(PELLUCID_E_MODE,
                  "page %u (%s): the PDF/A document has no colour profile yet: PellucidSetColorProfile comes before "
                  "the first page",
                  page, name);
    else
        NoteCause(PELLUCID_E_ENGINE,
                  "page %u (%s): the conversion engine failed earlier (a page or the set-up); the document can only "
                  "be closed",
                  page, name);
}

}  // namespace

// The phrases are made to follow "cannot be opened:" in a message. They are string literals, so
// the pointer stays valid and nobody frees it.
const char* WhyNotOpened(platform::OpenError error) {
    switch (error) {
        case platform::OpenError::kNotFound: return "it does not exist";
        case platform::OpenError::kSharing: return "it is in use by another program";
        case platform::OpenError::kAccess: return "permission denied";
        case platform::OpenError::kIsDirectory: return "it is a folder";
        case platform::OpenError::kNotRegular: return "it is not a regular file (a FIFO, device or socket)";
        case platform::OpenError::kBadName: return "its name is not valid";
        default: return "the system refused";
    }
}

// Checks the document and the record, opens the image and gives it to the engine or to
// WriteNativePage. The image is searched for faults only after a failure, so a good page does not
// pay for that.
int32_t WritePage(DocumentContext& doc, const char* path, const ImageInfo* info) {
    ++doc.pages_given;
    if (path == nullptr) {
        NoteCause(PELLUCID_E_NULL_PATH, "page %u: no image file was named (the path is null)", doc.pages_given);
        return PELLUCID_FAILED;
    }
    if (!ReadyForPage(doc, info)) return PELLUCID_FAILED;
    const uint32_t page = doc.pages_given;
    // The open learns the size (no query of its own per page).
    uint64_t image_size = 0;
    platform::OpenError open_error = platform::OpenError::kNone;
    platform::OwnedFile image(platform::OpenForReadSized(path, &image_size, &open_error));
    if (!image.IsOpen()) {
        NoteCause(PELLUCID_E_OPEN_FILE, "page %u (%s): the image file cannot be opened: %s", page, path,
                  WhyNotOpened(open_error));
        return PELLUCID_FAILED;
    }
    if (IsEngineMode(doc.mode)) {
        // The engine bridge closes the file: a failure is looked into on a
        // file of its own.
        const bool engine_ran = doc.engine.handle != 0;
        // The file is given away here and image is empty afterwards, which is why the size travels
        // beside it.
        const int32_t written = EngineWritePage(doc.engine, std::move(image), image_size, *info);
        if (written != PELLUCID_OK) {
            uint64_t size = 0;
            const platform::OwnedFile again(platform::OpenForReadSized(path, &size));
            NoteEngineNotRunning(page, path, engine_ran, doc);
            // The second open may fail, for instance if the file was removed meanwhile; the notes
            // before and after it are made regardless.
            if (again.IsOpen()) NoteFileFailure(page, path, again.get(), size, *info);
            NotePageWriteFailure(page, path, &doc.engine);
        }
        return written;
    }
    const int32_t written = WriteNativePage(doc, *info, [&](PdfOutput& out, PageRecord* record,
                                                            const PageNumbers& numbers, ObjectKey* key) {
        // A size that fits in 32 bits is passed on from the open. A larger one would be cut by the
        // cast, so the overload that is given no size gets the file instead.
        return image_size <= UINT32_MAX
                   ? WriteImageObject(out, image.get(), static_cast<uint32_t>(image_size), record, numbers, key)
                   : WriteImageObject(out, image.get(), record, numbers, key);
    });
    if (written != PELLUCID_OK) {
        // The file is still owned here, unlike in the engine's way, so it can be examined without
        // a second open.
        NoteFileFailure(page, path, image.get(), image_size, *info);
        NotePageWriteFailure(page, path, nullptr);
    }
    return written;
}

int32_t WritePageFromMemory(DocumentContext& doc, const void* data, uint32_t size, const ImageInfo* info) {
    ++doc.pages_given;
    // Null bytes with a size of 0 are not refused here; they go through the checks below like any
    // other page.
    if (data == nullptr && size != 0) {
        NoteCause(PELLUCID_E_NULL_PATH, "page %u: the page's bytes are null, but their size is %u", doc.pages_given,
                  size);
        return PELLUCID_FAILED;
    }
    if (!ReadyForPage(doc, info)) return PELLUCID_FAILED;
    const uint32_t page = doc.pages_given;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Read before the write, because a failing page can stop the engine.
    const bool engine_ran = doc.engine.handle != 0;
    const int32_t written =
        IsEngineMode(doc.mode)
            ? EngineWritePageFromMemory(doc.engine, bytes, size, *info)
            : WriteNativePage(doc, *info, [&](PdfOutput& out, PageRecord* record, const PageNumbers& numbers,
                                              ObjectKey* key) {
                  return WriteImageObjectFromMemory(out, bytes, size, record, numbers, key);
              });
    if (written != PELLUCID_OK) {
        WholeFile image;
        // Wraps the caller's bytes as a source, so that NoteImageRefusal can examine them as it
        // does a file.
        image.Lend(bytes, size);
        if (IsEngineMode(doc.mode)) NoteEngineNotRunning(page, "bytes in memory", engine_ran, doc);
        NoteImageRefusal(page, "bytes in memory", image, size, *info);
        NotePageWriteFailure(page, "bytes in memory", IsEngineMode(doc.mode) ? &doc.engine : nullptr);
    }
    return written;
}

// Finishes the document when there is something to finish and ends it in either case. The result
// is PELLUCID_OK only if the closing pieces were written and the file closed without an error.
int32_t CloseDocument(DocumentContext& doc) {
    if (!OpenNative(doc)) {
        if (doc.IsIdle())
            NoteCause(PELLUCID_E_NOT_OPEN, "no document is open to be closed");
        else
            NoteCause(PELLUCID_E_CALL_ORDER,
                      "%s: an append is open, not a new document: end it with the append close of its route; it is "
                      "left open",
                      doc.output_name.empty() ? "the file" : doc.output_name.c_str());
        return PELLUCID_FAILED;
    }
    // Whatever happens, even an exception on the way, the document ends.
    IdleOnExit idle(doc);
    int32_t result = PELLUCID_FAILED;
    if (IsEngineMode(doc.mode)) {
        // Both flags are taken before EngineClose, which may change the state they are read from.
        // They tell a profile that never came from an engine that failed earlier.
        const bool ran = doc.engine.handle != 0;
        const bool never_started = !ran && doc.engine.stream_writer != nullptr;
        result = EngineClose(doc.engine);
        if (result != PELLUCID_OK) {
            if (never_started)
                NoteCause(PELLUCID_E_MODE, "%s: the PDF/A document never got its colour profile, so no document was made",
                          CallSubject());
            else if (!ran)
                NoteCause(PELLUCID_E_ENGINE, "%s: the conversion engine failed earlier, so the document was not finished",
                          CallSubject());
            else if (!platform::NotedSystemError().empty())
                NoteWriteCause(PELLUCID_E_WRITE_TRAILER, "the conversion engine's end of the document");
            else
                NoteCause(PELLUCID_E_ENGINE, "%s: the conversion engine failed to finish the document", CallSubject());
        }
    } else if (doc.pages.WrittenCount() != 0) {  // no page, or none written: no document to finish
        // One written page is enough: WriteNativeClose leaves the failed ones out of the page
        // tree.
        result = WriteNativeClose(doc) ? PELLUCID_OK : PELLUCID_FAILED;
    } else {
        // The three messages go from the earliest missing step to the latest: no set-up, no page
        // given, and pages given of which none was written, as when the only image was refused.
        if (!doc.set_up)
            NoteCause(PELLUCID_E_NOTHING_APPENDED,
                      "%s: the document was not set up and has no page; nothing was written to finish", CallSubject());
        else if (doc.pages_given == 0)
            NoteCause(PELLUCID_E_NOTHING_APPENDED, "%s: no page was given, so the document was not finished",
                      CallSubject());
        else
            NoteCause(PELLUCID_E_NOTHING_APPENDED,
                      "%s: none of the %u page(s) given was written, so the document was not finished", CallSubject(),
                      doc.pages_given);
    }
    // What the system could not close may not be in the file.
    if (!idle.Now()) {
        // An earlier failure has its reason already, so this one is noted only when all had gone
        // well until now. The guard is told to end the document here, and not left to its
        // destructor, so that a failed close can still change the result.
        if (result == PELLUCID_OK)
            NoteWriteCause(PELLUCID_E_WRITE_TRAILER, "closing the file: what was written may not all be in it");
        result = PELLUCID_FAILED;
    }
    return result;
}

}  // namespace pellucid
