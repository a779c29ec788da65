// SPDX-License-Identifier: Apache-2.0
#include "context/error_message.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pellucid.h"
#include "platform/pending_file.h"

namespace pellucid {
namespace {

// Per thread, as documents are: each thread reads its own calls' answers.
struct CallMessages {
    // The note belongs to the running call, while message and code below belong to the last failed
    // one. An empty note means that nothing was noted yet, which is what the first-note-wins tests
    // rely on.
    char note[1024] = {};
    // 0 stands for no cause, so a code given to NoteCause must not be 0, or a later cause would
    // replace it.
    int32_t note_code = 0;
    // Written only by EndCall on a failure, so it outlasts the successful calls that follow.
    char message[1024] = {};
    int32_t code = 0;
    char subject[512] = {};  // a copy: the name it came from may change during the call
    char scope[256] = {};    // NoteScope's, "" for none
};
thread_local CallMessages messages;

// Writes the scope, then the text behind it. For the scope "page 3 (a.png)" the prefix is 16
// characters with its colon and space, so the text starts at index 16. Text that does not fit is
// cut at the end of the buffer.
void Note(const char* format, va_list args) {
    size_t at = 0;
    if (messages.scope[0] != 0) {
        const int p = std::snprintf(messages.note, sizeof messages.note, "%s: ", messages.scope);
        // snprintf answers the length it wanted, not the length it wrote, so the offset is used
        // only when it lies inside the buffer; otherwise the text starts at 0 and the size left
        // cannot wrap around.
        at = p > 0 && static_cast<size_t>(p) < sizeof messages.note ? static_cast<size_t>(p) : 0;
    }
    const int n = std::vsnprintf(messages.note + at, sizeof messages.note - at, format, args);
    // A format that fails leaves the note empty, prefix included, so a later note can still take
    // its place.
    if (n < 0) messages.note[0] = 0;
}

void CopySubject(const char* subject) {
    // A name longer than 511 bytes is cut, and null becomes the empty subject.
    std::snprintf(messages.subject, sizeof messages.subject, "%s", subject != nullptr ? subject : "");
}

}  // namespace

void BeginCall(const char* subject) {
    messages.note[0] = 0;
    messages.note_code = 0;
    messages.scope[0] = 0;
    CopySubject(subject);
    // The system error must go as well: NoteWriteCause and EndCall add it to their texts, and one
    // left by an earlier call would be given as the reason for this call's failure.
    platform::ForgetSystemError();
}

void NameCallSubject(const char* subject) { CopySubject(subject); }

// The answer may point into the thread's own buffer, so it changes with the next subject that is
// set.
const char* CallSubject() { return messages.subject[0] != 0 ? messages.subject : "the document"; }

void NoteFailure(const char* format, ...) {
    // The first note wins because the innermost code fails first and knows the most; the callers
    // above it may note more general reasons without harm.
    if (messages.note[0] != 0) return;
    va_list args;
    va_start(args, format);
    Note(format, args);
    va_end(args);
}

void NoteCause(int32_t code, const char* format, ...) {
    // Text and code are kept separately. After NoteFailure with text A, a NoteCause with code 5
    // and text B leaves text A with code 5, and a further NoteCause changes neither.
    if (messages.note_code != 0) return;
    messages.note_code = code;
    if (messages.note[0] != 0) return;
    va_list args;
    va_start(args, format);
    Note(format, args);
    va_end(args);
}

void RenameInNote(const char* from, const char* to) {
    const size_t from_length = std::strlen(from), to_length = std::strlen(to);
    // An empty name would match at every place without moving forward, so the loop below could not
    // advance through the note.
    if (from_length == 0) return;
    // Built in a second buffer, because the new name may be longer than the old one and would
    // overwrite text not read yet. The new name is not searched again, so it may contain the old
    // one.
    char renamed[sizeof messages.note];
    size_t out = 0;
    for (const char* at = messages.note; *at != 0 && out + 1 < sizeof renamed;) {
        if (std::strncmp(at, from, from_length) == 0) {
            // Each copy leaves room for the terminator: a note that grows too long is cut at 1023
            // bytes.
            for (size_t i = 0; i < to_length && out + 1 < sizeof renamed; ++i) renamed[out++] = to[i];
            at += from_length;
        } else {
            renamed[out++] = *at++;
        }
    }
    renamed[out] = 0;
    std::memcpy(messages.note, renamed, out + 1);
}

int32_t NotedCause() { return messages.note_code; }

// With the subject a.pdf, the part "the trailer" and a full disk, the note reads "a.pdf: ", the
// system's text, then "(the trailer)". Without a system error it is "a.pdf: the trailer could not
// be written".
void NoteWriteCause(int32_t code, const char* what) {
    const std::string system = platform::NotedSystemError();
    // Within a scope that names the document already, it is not named twice.
    if (std::strcmp(messages.scope, CallSubject()) == 0) {
        // The name is left out here because Note puts the scope in front, so the finished text is
        // the same as outside the scope.
        if (!system.empty())
            NoteCause(code, "%s (%s)", system.c_str(), what);
        else
            NoteCause(code, "%s could not be written", what);
    } else if (!system.empty()) {
        NoteCause(code, "%s: %s (%s)", CallSubject(), system.c_str(), what);
    } else {
        NoteCause(code, "%s: %s could not be written", CallSubject(), what);
    }
}

NoteScope::NoteScope(const char* format, ...) {
    // The whole outer scope is saved by size, so saved_ and the thread's scope buffer must have
    // the same length; the header fixes one and CallMessages the other.
    std::memcpy(saved_, messages.scope, sizeof saved_);
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(messages.scope, sizeof messages.scope, format, args) < 0) messages.scope[0] = 0;
    va_end(args);
}

// Scopes must end in the reverse order of their start, and on the thread that made them, as each
// puts back what it found there. Local objects do this by themselves.
NoteScope::~NoteScope() { std::memcpy(messages.scope, saved_, sizeof saved_); }

int32_t EndCall(int32_t result, int32_t fallback) {
    // A success leaves message and code as the last failure set them; notes made on the way are
    // dropped by the next BeginCall.
    if (result == PELLUCID_OK || result == PELLUCID_APPEND_FIRMWARE) return result;
    int32_t code = result;
    // Only a bare failure is looked up. Any other code is already the cause and stands, even if a
    // different one was noted.
    if (code == PELLUCID_FAILED) code = messages.note_code != 0 ? messages.note_code : fallback;
    if (code == PELLUCID_FAILED) code = result;
    if (messages.note[0] == 0) {
        // Nothing said why but the system, if it did: a full disk, a lost
        // network share.
        const std::string system = platform::NotedSystemError();
        // The subject is preferred to the general text, as it says which document the system error
        // struck. With neither a note nor a system error, the table's text is all there is.
        if (!system.empty() && messages.subject[0] != 0)
            std::snprintf(messages.message, sizeof messages.message, "%s: %s", messages.subject, system.c_str());
        else if (!system.empty())
            std::snprintf(messages.message, sizeof messages.message, "%s: %s", ResultText(code), system.c_str());
        else
            std::snprintf(messages.message, sizeof messages.message, "%s", ResultText(code));
    } else {
        std::snprintf(messages.message, sizeof messages.message, "%s", messages.note);
    }
    messages.subject[0] = 0;
    messages.scope[0] = 0;
    messages.code = code;
    // The note is used up here. A second EndCall for the same failure would find it empty and
    // replace the message with a more general one, so an exported call should end once.
    messages.note[0] = 0;
    messages.note_code = 0;
    // The caller gets the plain result, not the cause: a function that answers PELLUCID_FAILED
    // still does so, and the cause is read with LastErrorCode.
    return result;
}

// Encodes by hand and cannot fail, unlike a strict conversion. A null path gives an empty string.
std::string WideNameForMessage(const PellucidWChar* wide_path) {
    std::string name;
    for (const PellucidWChar* c = wide_path; c != nullptr && *c != 0; ++c) {
        const uint32_t u = static_cast<uint32_t>(*c);
        if (u < 0x80) {
            name.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            // Two bytes, for values up to 0x7FF: 0xE9 gives C3 A9.
            name.push_back(static_cast<char>(0xC0 | (u >> 6)));
            name.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else if (u >= 0xD800 && u <= 0xDBFF && c[1] >= 0xDC00 && c[1] <= 0xDFFF) {
            // Each surrogate carries ten bits. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written as F0 9F 98 80.
            const uint32_t v = 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(c[1]) - 0xDC00);
            // Steps over the low surrogate, which would otherwise be written a second time as a
            // unit of its own.
            ++c;
            name.push_back(static_cast<char>(0xF0 | (v >> 18)));
            name.push_back(static_cast<char>(0x80 | ((v >> 12) & 0x3F)));
            name.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
            name.push_back(static_cast<char>(0x80 | (v & 0x3F)));
        } else {
            // Three bytes, for the rest of the 16-bit values: 0x20AC gives E2 82 AC.
            name.push_back(static_cast<char>(0xE0 | (u >> 12)));
            name.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            name.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return name;
}

int32_t LastErrorCode() { return messages.code; }

// Points into the thread's own storage: the text is overwritten by the thread's next failed call
// and must not be used once the thread has ended.
const char* LastErrorMessage() { return messages.message; }

namespace {

// Every result code of pellucid.h with its name and its short English
// text: the one table that PellucidResultName, PellucidResultText and the
// messages of failed calls read (PELLUCID_APPEND_FAST is PELLUCID_OK's 1).
struct ResultEntry {
    int32_t code;
    const char* name;
    const char* text;
};

// The # operator takes the argument as it is spelled, so name and code come from one word and
// cannot drift apart.
#define PELLUCID_RESULT(code, text) {code, #code, text}
constexpr ResultEntry kResults[] = {
    PELLUCID_RESULT(PELLUCID_FAILED, "the call failed"),
    PELLUCID_RESULT(PELLUCID_OK, "the call succeeded"),
    PELLUCID_RESULT(PELLUCID_E_NULL_PATH, "the path is null"),
    PELLUCID_RESULT(PELLUCID_E_NOT_OPEN, "no document is open for append"),
    PELLUCID_RESULT(PELLUCID_E_OPEN_FILE, "the file cannot be opened (missing, in use, or not a regular file)"),
    PELLUCID_RESULT(PELLUCID_E_BUSY, "a document is already open"),
    PELLUCID_RESULT(PELLUCID_E_NULL_OUT, "the output pointer is null"),
    PELLUCID_RESULT(PELLUCID_E_TOO_SHORT, "the file is 8 bytes long or shorter"),
    PELLUCID_RESULT(PELLUCID_E_NOT_PDF, "the file does not begin with %PDF-1."),
    PELLUCID_RESULT(PELLUCID_E_NO_EOF, "the file has no %%EOF"),
    PELLUCID_RESULT(PELLUCID_E_NO_STARTXREF, "the file has no readable startxref line before its last %%EOF"),
    PELLUCID_RESULT(PELLUCID_E_NO_TRAILER, "the file has no trailer before its last %%EOF"),
    PELLUCID_RESULT(PELLUCID_E_NO_SIZE, "the last trailer has no /Size"),
    PELLUCID_RESULT(PELLUCID_E_INFO_NOT_IN_XREF, "the Info object is not in the last cross-reference section"),
    PELLUCID_RESULT(PELLUCID_E_PAGES_NOT_IN_XREF, "the Pages object is not in the last cross-reference section"),
    PELLUCID_RESULT(PELLUCID_E_INFO_TEXTS, "Info lacks /CreationDate, /Creator or /Producer as literal strings"),
    PELLUCID_RESULT(PELLUCID_E_KIDS, "the page tree's /Kids is missing, malformed or empty"),
    PELLUCID_RESULT(PELLUCID_E_NO_MEMORY, "memory ran out"),
    PELLUCID_RESULT(PELLUCID_E_READ, "reading the file failed"),
    PELLUCID_RESULT(PELLUCID_E_NOTHING_APPENDED, "no page was appended"),
    PELLUCID_RESULT(PELLUCID_E_WRITE_PAGES, "the Pages object was not written (or the position is out of range)"),
    PELLUCID_RESULT(PELLUCID_E_WRITE_INFO, "the Info object was not written"),
    PELLUCID_RESULT(PELLUCID_E_WRITE_XREF, "the cross-reference section was not written"),
    PELLUCID_RESULT(PELLUCID_E_WRITE_TRAILER, "the trailer was not written"),
    PELLUCID_RESULT(PELLUCID_E_WRITE_IMAGE, "the image object was not written"),
    PELLUCID_RESULT(PELLUCID_E_WRITE_CONTENT, "the content stream was not written"),
    PELLUCID_RESULT(PELLUCID_E_WRITE_PAGE, "the Page object was not written"),
    PELLUCID_RESULT(PELLUCID_E_BAD_PAGE, "the page is refused (no sound page size, or object numbers overflow)"),
    PELLUCID_RESULT(PELLUCID_E_COUNT_MISMATCH, "the count given is not the page count"),
    PELLUCID_RESULT(PELLUCID_E_NO_INFO_KEY, "the last trailer has no /Info"),
    PELLUCID_RESULT(PELLUCID_E_NO_ROOT, "the last trailer has no /Root"),
    PELLUCID_RESULT(PELLUCID_E_NO_PAGES_KEY, "the catalog has no /Pages"),
    PELLUCID_RESULT(PELLUCID_E_CATALOG_NOT_FOUND, "the catalog is in no cross-reference section"),
    PELLUCID_RESULT(PELLUCID_APPEND_FIRMWARE, "the call succeeded on a file of the general layout"),
    PELLUCID_RESULT(PELLUCID_E_ENCRYPTED, "the file is encrypted"),
    PELLUCID_RESULT(PELLUCID_E_TOO_LARGE, "the file is too large"),
    PELLUCID_RESULT(PELLUCID_E_IMAGE_REFUSED, "the image cannot be written"),
    PELLUCID_RESULT(PELLUCID_E_BAD_OPTIONS, "a page index or option is out of range"),
    PELLUCID_RESULT(PELLUCID_E_MODE, "no native document is set up"),
    PELLUCID_RESULT(PELLUCID_E_BAD_PASSWORD, "the password is neither the file's user nor its owner password"),
    PELLUCID_RESULT(PELLUCID_E_ENCRYPTION_UNSUPPORTED, "the file's encryption is not supported"),
    PELLUCID_RESULT(PELLUCID_E_NULL_PASSWORD, "the password is null"),
    PELLUCID_RESULT(PELLUCID_E_CANCELLED, "the append was abandoned or cancelled; the file is as it was"),
    PELLUCID_RESULT(PELLUCID_E_FLUSH, "the update could not be put on disk; the file is as it was"),
    PELLUCID_RESULT(PELLUCID_E_BAD_XREF, "a cross-reference section is malformed"),
    PELLUCID_RESULT(PELLUCID_E_XREF_LOOP, "the /Prev chain of cross-reference sections loops"),
    PELLUCID_RESULT(PELLUCID_E_BAD_OBJECT, "an object is malformed or not where the cross-reference section says"),
    PELLUCID_RESULT(PELLUCID_E_BAD_STREAM, "a stream's length or data is malformed"),
    PELLUCID_RESULT(PELLUCID_E_UNSUPPORTED_FILTER, "a cross-reference or object stream uses an unsupported filter"),
    PELLUCID_RESULT(PELLUCID_E_PAGE_TREE_LOOP, "the page tree reaches a node or page twice"),
    PELLUCID_RESULT(PELLUCID_E_PAGE_COUNT, "a page tree node's /Count is not the number of its pages"),
    PELLUCID_RESULT(PELLUCID_E_TOO_DEEP, "objects are nested too deeply"),
    PELLUCID_RESULT(PELLUCID_E_BAD_TEXT, "a document text is not UTF-8 or is too long"),
    PELLUCID_RESULT(PELLUCID_E_BAD_DATE, "the date cannot be written as a PDF date"),
    PELLUCID_RESULT(PELLUCID_E_ENGINE, "the conversion engine failed"),
    PELLUCID_RESULT(PELLUCID_E_NULL_DOCUMENT, "the document is null"),
    PELLUCID_RESULT(PELLUCID_E_CLOSED, "the document is closed"),
    PELLUCID_RESULT(PELLUCID_E_EXISTS, "the file exists, and replacing it was not asked for"),
    PELLUCID_RESULT(PELLUCID_E_PUBLISH, "the finished document could not be moved into place"),
    PELLUCID_RESULT(PELLUCID_E_CALL_ORDER, "the call comes out of order"),
};
#undef PELLUCID_RESULT

const ResultEntry* FindResult(int32_t code) {
    // A plain search is enough for a short table that is read when a call fails or a caller asks.
    // If a code were listed twice, the first entry would win.
    for (const ResultEntry& entry : kResults)
        if (entry.code == code) return &entry;
    return nullptr;
}

}  // namespace

const char* ResultText(int32_t code) {
    const ResultEntry* entry = FindResult(code);
    // Never null, which EndCall depends on when it formats the text with %s.
    return entry != nullptr ? entry->text : "the call failed";
}

const char* ResultName(int32_t code) {
    const ResultEntry* entry = FindResult(code);
    // Unlike the text, the name has no substitute for an unknown code, so callers must expect
    // null.
    return entry != nullptr ? entry->name : nullptr;
}

}  // namespace pellucid
