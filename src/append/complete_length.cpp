// SPDX-License-Identifier: Apache-2.0
// The end of the last complete revision: the last "%%EOF" whose revision the
// structure reader opens (its startxref line just before it, its
// cross-reference sections and trailer sound), followed only by white
// space. A "%%EOF" inside the bytes of an unfinished update (image data, a
// comment) has no startxref line of its own before it and is passed over;
// one that has such a line but whose revision the reader refuses stops the
// search, so a malformed file is never cut back on a guess.
// A last revision whose end was cut short after its startxref line (the
// "%%EOF" missing or partly there) and that the reader reads whole is
// complete but for its marker: nothing is cut, and the append writes the
// rest of the marker first. One whose startxref line itself is cut after a
// whole trailer is neither kept nor cut: where its section is would be a
// guess.
#include "append/complete_length.h"

#include <string>

#include "context/error_message.h"
#include "context/native_document.h"
#include "pdfread/pdf_document.h"
#include "pdfread/read_detail.h"
#include "platform/file_window.h"
#include "platform/owned_file.h"

namespace pellucid {
namespace {

// The first length bytes of another source.
class PrefixSource final : public pdfread::ByteSource {
public:
    PrefixSource(pdfread::ByteSource& whole, uint64_t length) : whole_(whole), length_(length) {}
    uint64_t Size() const override { return length_; }
    bool Read(uint64_t offset, size_t length, std::string* out) override {
        if (offset >= length_) {
            out->clear();
            return true;
        }
        const uint64_t left = length_ - offset;
        return whole_.Read(offset, left < length ? static_cast<size_t>(left) : length, out);
    }

private:
    pdfread::ByteSource& whole_;
    uint64_t length_;
};

bool IsWhiteSpace(int c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0; }

// The "%%EOF" that ends before end, searched backwards through the whole
// file; false when there is none (or reading failed).
bool PreviousEof(pdfread::ByteSource& s, uint64_t end, uint64_t* at) {
    static const char kEof[] = "%%EOF";
    for (uint64_t p = end >= 5 ? end - 5 + 1 : 0; p-- > 0;) {
        if (s.At(p) != '%') {
            if (s.Failed()) return false;
            continue;
        }
        bool match = true;
        for (uint64_t i = 1; i < 5 && match; ++i) match = s.At(p + i) == kEof[i];
        if (match) {
            *at = p;
            return true;
        }
    }
    return false;
}

// "startxref", white space, an offset and white space just before the
// %%EOF at eof: the end a revision is written with.
bool AfterStartxrefLine(pdfread::ByteSource& s, uint64_t eof) {
    uint64_t p = eof;
    const auto skip_white = [&] {
        const uint64_t from = p;
        while (p > 0 && IsWhiteSpace(s.At(p - 1))) --p;
        return p < from;
    };
    if (!skip_white()) return false;
    const uint64_t digits_end = p;
    while (p > 0 && s.At(p - 1) >= '0' && s.At(p - 1) <= '9') --p;
    if (p == digits_end || !skip_white()) return false;
    static const char kWord[] = "startxref";
    if (p < 9) return false;
    for (uint64_t i = 0; i < 9; ++i) {
        if (s.At(p - 9 + i) != kWord[i]) return false;
    }
    return true;
}

}  // namespace

// The codes below, each noted with what was found.
int32_t ReadFailed() {
    NoteCause(PELLUCID_E_READ, "reading the file failed");
    return PELLUCID_E_READ;
}

int32_t NoMemory() {
    NoteCause(PELLUCID_E_NO_MEMORY, "memory ran out reading the file's structure");
    return PELLUCID_E_NO_MEMORY;
}

int32_t NoEnd(bool cut_startxref, uint64_t size) {
    if (cut_startxref) {
        NoteCause(PELLUCID_E_NO_STARTXREF,
                  "the file (%llu bytes) ends with a cross-reference section or trailer whose startxref line is cut "
                  "short or missing: that revision is neither complete nor to be cut off",
                  static_cast<unsigned long long>(size));
        return PELLUCID_E_NO_STARTXREF;
    }
    NoteCause(PELLUCID_E_NO_EOF, "the file (%llu bytes) has no %%%%EOF after a startxref line anywhere",
              static_cast<unsigned long long>(size));
    return PELLUCID_E_NO_EOF;
}

int32_t FindCompleteLengthIn(pdfread::ByteSource& source, int64_t* length) {
    const uint64_t size = source.Size();
    if (size <= 8) {
        NoteCause(PELLUCID_E_TOO_SHORT, "the file is %llu bytes long: one of 8 bytes or fewer is no PDF",
                  static_cast<unsigned long long>(size));
        return PELLUCID_E_TOO_SHORT;
    }
    static const char kHeader[] = "%PDF-";
    for (uint64_t i = 0; i < 5; ++i) {
        if (source.At(i) != kHeader[i]) {
            if (source.Failed()) return ReadFailed();
            NoteCause(PELLUCID_E_NOT_PDF, "the file does not begin with %%PDF- (it is no PDF)");
            return PELLUCID_E_NOT_PDF;
        }
    }
    if (size > static_cast<uint64_t>(INT64_MAX)) {
        NoteCause(PELLUCID_E_TOO_LARGE, "the file is %llu bytes long, beyond what a length holds",
                  static_cast<unsigned long long>(size));
        return PELLUCID_E_TOO_LARGE;
    }
    if (pdfread::CutEnd cut; pdfread::FindCutEnd(source, &cut)) {
        pdfread::PdfDocument document;
        const pdfread::ReadError e = document.Open(source);
        if ((e == pdfread::ReadError::kNone || e == pdfread::ReadError::kEncrypted) && document.Xref().eof_kept < 5) {
            *length = static_cast<int64_t>(size);
            return PELLUCID_OK;
        }
        if (source.Failed() || e == pdfread::ReadError::kRead) return ReadFailed();
        if (e == pdfread::ReadError::kNoMemory) return NoMemory();
    }
    // Nothing after the revision found below is cut when it is a revision
    // whose startxref line was cut.
    const auto refused = [&](uint64_t from) { return pdfread::EndsInCutStartxrefLine(source, from); };
    uint64_t end = size;
    for (;;) {
        uint64_t eof = 0;
        if (!PreviousEof(source, end, &eof)) {
            if (source.Failed()) return ReadFailed();
            return NoEnd(refused(0), size);
        }
        // A %%EOF without a startxref line of its own (in the bytes of an
        // unfinished update) is no revision's end: the search goes on
        // before it.
        if (AfterStartxrefLine(source, eof)) {
            PrefixSource revision(source, eof + 5);
            pdfread::PdfDocument document;
            pdfread::ClearReadDetail();  // the refusal named is this revision's
            const pdfread::ReadError e = document.Open(revision);
            if (e == pdfread::ReadError::kNone || e == pdfread::ReadError::kEncrypted) {
                // The revision ends with its %%EOF and the white space after
                // it; the rest is what an unfinished update left (or nothing).
                uint64_t complete = eof + 5;
                while (complete < size && IsWhiteSpace(source.At(complete))) ++complete;
                if (complete < size && refused(complete)) return NoEnd(true, size);
                if (source.Failed()) return ReadFailed();
                *length = static_cast<int64_t>(complete);
                return PELLUCID_OK;
            }
            if (source.Failed() || e == pdfread::ReadError::kRead) return ReadFailed();
            if (e == pdfread::ReadError::kNoMemory) return NoMemory();
            // The revision before it is malformed: nothing is cut on a
            // guess.
            const char* detail = pdfread::ReadDetailFor(e);
            NoteCause(PELLUCID_E_CATALOG_NOT_FOUND,
                      "the last revision with a startxref line, ending at offset %llu, is malformed (%s): nothing can "
                      "be said safely",
                      static_cast<unsigned long long>(eof + 5), detail != nullptr ? detail : pdfread::ReadErrorText(e));
            return PELLUCID_E_CATALOG_NOT_FOUND;
        }
        if (source.Failed()) return ReadFailed();
        if (eof == 0) return NoEnd(refused(0), size);
        end = eof + 4;  // the next candidate ends before this one's last byte
    }
}

int32_t FindCompleteLength(const PellucidWChar* path, int64_t* length) {
    if (path == nullptr) return PELLUCID_E_NULL_PATH;
    if (length == nullptr) return PELLUCID_E_NULL_OUT;
    platform::OpenError error = platform::OpenError::kNone;
    const platform::OwnedFile file(platform::OpenForReadWide(path, &error));
    const std::string name = WideNameForMessage(path);
    if (!file.IsOpen()) {
        NoteOpenFailure(error, name.c_str(), false);
        return PELLUCID_E_OPEN_FILE;
    }
    pdfread::FileSource source;
    if (!source.Attach(file.get())) {
        NoteCause(PELLUCID_E_READ, "the file's size cannot be had");
        return PELLUCID_E_READ;
    }
    return FindCompleteLengthIn(source, length);
}

}  // namespace pellucid
