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
    char note[1024] = {};
    int32_t note_code = 0;
    char message[1024] = {};
    int32_t code = 0;
    char subject[512] = {};  // a copy: the name it came from may change during the call
    char scope[256] = {};    // NoteScope's, "" for none
};
thread_local CallMessages messages;

void Note(const char* format, va_list args) {
    size_t at = 0;
    if (messages.scope[0] != 0) {
        const int p = std::snprintf(messages.note, sizeof messages.note, "%s: ", messages.scope);
        at = p > 0 && static_cast<size_t>(p) < sizeof messages.note ? static_cast<size_t>(p) : 0;
    }
    const int n = std::vsnprintf(messages.note + at, sizeof messages.note - at, format, args);
    if (n < 0) messages.note[0] = 0;
}

void CopySubject(const char* subject) {
    std::snprintf(messages.subject, sizeof messages.subject, "%s", subject != nullptr ? subject : "");
}

}  // namespace

void BeginCall(const char* subject) {
    messages.note[0] = 0;
    messages.note_code = 0;
    messages.scope[0] = 0;
    CopySubject(subject);
    platform::ForgetSystemError();
}

void NameCallSubject(const char* subject) { CopySubject(subject); }

const char* CallSubject() { return messages.subject[0] != 0 ? messages.subject : "the document"; }

void NoteFailure(const char* format, ...) {
    if (messages.note[0] != 0) return;
    va_list args;
    va_start(args, format);
    Note(format, args);
    va_end(args);
}

void NoteCause(int32_t code, const char* format, ...) {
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
    if (from_length == 0) return;
    char renamed[sizeof messages.note];
    size_t out = 0;
    for (const char* at = messages.note; *at != 0 && out + 1 < sizeof renamed;) {
        if (std::strncmp(at, from, from_length) == 0) {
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

void NoteWriteCause(int32_t code, const char* what) {
    const std::string system = platform::NotedSystemError();
    // Within a scope that names the document already, it is not named twice.
    if (std::strcmp(messages.scope, CallSubject()) == 0) {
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
    std::memcpy(saved_, messages.scope, sizeof saved_);
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(messages.scope, sizeof messages.scope, format, args) < 0) messages.scope[0] = 0;
    va_end(args);
}

NoteScope::~NoteScope() { std::memcpy(messages.scope, saved_, sizeof saved_); }

int32_t EndCall(int32_t result, int32_t fallback) {
    if (result == PELLUCID_OK || result == PELLUCID_APPEND_FIRMWARE) return result;
    int32_t code = result;
    if (code == PELLUCID_FAILED) code = messages.note_code != 0 ? messages.note_code : fallback;
    if (code == PELLUCID_FAILED) code = result;
    if (messages.note[0] == 0) {
        // Nothing said why but the system, if it did: a full disk, a lost
        // network share.
        const std::string system = platform::NotedSystemError();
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
    messages.note[0] = 0;
    messages.note_code = 0;
    return result;
}

std::string WideNameForMessage(const PellucidWChar* wide_path) {
    std::string name;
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

int32_t LastErrorCode() { return messages.code; }

const char* LastErrorMessage() { return messages.message; }

const char* ResultText(int32_t code) {
    switch (code) {
        case PELLUCID_FAILED: return "the call failed";
        case PELLUCID_E_NULL_PATH: return "the path is null";
        case PELLUCID_E_NOT_OPEN: return "no document is open for append";
        case PELLUCID_E_OPEN_FILE: return "the file cannot be opened (missing, in use, or not a regular file)";
        case PELLUCID_E_BUSY: return "a document is already open";
        case PELLUCID_E_NULL_OUT: return "the output pointer is null";
        case PELLUCID_E_TOO_SHORT: return "the file is 8 bytes long or shorter";
        case PELLUCID_E_NOT_PDF: return "the file does not begin with %PDF-1.";
        case PELLUCID_E_NO_EOF: return "the file has no %%EOF";
        case PELLUCID_E_NO_STARTXREF: return "the file has no readable startxref line before its last %%EOF";
        case PELLUCID_E_NO_TRAILER: return "the file has no trailer before its last %%EOF";
        case PELLUCID_E_NO_SIZE: return "the last trailer has no /Size";
        case PELLUCID_E_INFO_NOT_IN_XREF: return "the Info object is not in the last cross-reference section";
        case PELLUCID_E_PAGES_NOT_IN_XREF: return "the Pages object is not in the last cross-reference section";
        case PELLUCID_E_INFO_TEXTS: return "Info lacks /CreationDate, /Creator or /Producer as literal strings";
        case PELLUCID_E_KIDS: return "the page tree's /Kids is missing, malformed or empty";
        case PELLUCID_E_NO_MEMORY: return "memory ran out";
        case PELLUCID_E_READ: return "reading the file failed";
        case PELLUCID_E_NOTHING_APPENDED: return "no page was appended";
        case PELLUCID_E_WRITE_PAGES: return "the Pages object was not written (or the position is out of range)";
        case PELLUCID_E_WRITE_INFO: return "the Info object was not written";
        case PELLUCID_E_WRITE_XREF: return "the cross-reference section was not written";
        case PELLUCID_E_WRITE_TRAILER: return "the trailer was not written";
        case PELLUCID_E_WRITE_IMAGE: return "the image object was not written";
        case PELLUCID_E_WRITE_CONTENT: return "the content stream was not written";
        case PELLUCID_E_WRITE_PAGE: return "the Page object was not written";
        case PELLUCID_E_BAD_PAGE: return "the page is refused (no sound page size, or object numbers overflow)";
        case PELLUCID_E_COUNT_MISMATCH: return "the count given is not the page count";
        case PELLUCID_E_NO_INFO_KEY: return "the last trailer has no /Info";
        case PELLUCID_E_NO_ROOT: return "the last trailer has no /Root";
        case PELLUCID_E_NO_PAGES_KEY: return "the catalog has no /Pages";
        case PELLUCID_E_CATALOG_NOT_FOUND: return "the catalog is in no cross-reference section";
        case PELLUCID_E_ENCRYPTED: return "the file is encrypted";
        case PELLUCID_E_TOO_LARGE: return "the file is too large";
        case PELLUCID_E_IMAGE_REFUSED: return "the image cannot be written";
        case PELLUCID_E_BAD_OPTIONS: return "a page index or option is out of range";
        case PELLUCID_E_MODE: return "no native document is set up";
        case PELLUCID_E_BAD_PASSWORD: return "the password is neither the file's user nor its owner password";
        case PELLUCID_E_ENCRYPTION_UNSUPPORTED: return "the file's encryption is not supported";
        case PELLUCID_E_NULL_PASSWORD: return "the password is null";
        case PELLUCID_E_CANCELLED: return "the append was abandoned or cancelled; the file is as it was";
        case PELLUCID_E_FLUSH: return "the update could not be put on disk; the file is as it was";
        case PELLUCID_E_BAD_XREF: return "a cross-reference section is malformed";
        case PELLUCID_E_XREF_LOOP: return "the /Prev chain of cross-reference sections loops";
        case PELLUCID_E_BAD_OBJECT: return "an object is malformed or not where the cross-reference section says";
        case PELLUCID_E_BAD_STREAM: return "a stream's length or data is malformed";
        case PELLUCID_E_UNSUPPORTED_FILTER: return "a cross-reference or object stream uses an unsupported filter";
        case PELLUCID_E_PAGE_TREE_LOOP: return "the page tree reaches a node or page twice";
        case PELLUCID_E_PAGE_COUNT: return "a page tree node's /Count is not the number of its pages";
        case PELLUCID_E_TOO_DEEP: return "objects are nested too deeply";
        case PELLUCID_E_BAD_TEXT: return "a document text is not UTF-8 or is too long";
        case PELLUCID_E_BAD_DATE: return "the date cannot be written as a PDF date";
        case PELLUCID_E_ENGINE: return "the conversion engine failed";
        case PELLUCID_E_NULL_DOCUMENT: return "the document is null";
        case PELLUCID_E_CLOSED: return "the document is closed";
        case PELLUCID_E_EXISTS: return "the file exists, and replacing it was not asked for";
        case PELLUCID_E_PUBLISH: return "the finished document could not be moved into place";
        case PELLUCID_E_CALL_ORDER: return "the call comes out of order";
    }
    return "the call failed";
}

}  // namespace pellucid
