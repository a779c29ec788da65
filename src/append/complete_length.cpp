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

#include "pdfread/pdf_document.h"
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

int32_t FindCompleteLengthIn(pdfread::ByteSource& source, int64_t* length) {
    const uint64_t size = source.Size();
    if (size <= 8) return PELLUCID_E_TOO_SHORT;
    static const char kHeader[] = "%PDF-";
    for (uint64_t i = 0; i < 5; ++i) {
        if (source.At(i) != kHeader[i]) return source.Failed() ? PELLUCID_E_READ : PELLUCID_E_NOT_PDF;
    }
    if (size > static_cast<uint64_t>(INT64_MAX)) return PELLUCID_E_TOO_LARGE;
    if (pdfread::CutEnd cut; pdfread::FindCutEnd(source, &cut)) {
        pdfread::PdfDocument document;
        const pdfread::ReadError e = document.Open(source);
        if ((e == pdfread::ReadError::kNone || e == pdfread::ReadError::kEncrypted) && document.Xref().eof_kept < 5) {
            *length = static_cast<int64_t>(size);
            return PELLUCID_OK;
        }
        if (source.Failed() || e == pdfread::ReadError::kRead) return PELLUCID_E_READ;
        if (e == pdfread::ReadError::kNoMemory) return PELLUCID_E_NO_MEMORY;
    }
    // Nothing after the revision found below is cut when it is a revision
    // whose startxref line was cut.
    const auto refused = [&](uint64_t from) { return pdfread::EndsInCutStartxrefLine(source, from); };
    uint64_t end = size;
    for (;;) {
        uint64_t eof = 0;
        if (!PreviousEof(source, end, &eof)) {
            if (source.Failed()) return PELLUCID_E_READ;
            return refused(0) ? PELLUCID_E_NO_STARTXREF : PELLUCID_E_NO_EOF;
        }
        // A %%EOF without a startxref line of its own (in the bytes of an
        // unfinished update) is no revision's end: the search goes on
        // before it.
        if (AfterStartxrefLine(source, eof)) {
            PrefixSource revision(source, eof + 5);
            pdfread::PdfDocument document;
            const pdfread::ReadError e = document.Open(revision);
            if (e == pdfread::ReadError::kNone || e == pdfread::ReadError::kEncrypted) {
                // The revision ends with its %%EOF and the white space after
                // it; the rest is what an unfinished update left (or nothing).
                uint64_t complete = eof + 5;
                while (complete < size && IsWhiteSpace(source.At(complete))) ++complete;
                if (complete < size && refused(complete)) return PELLUCID_E_NO_STARTXREF;
                if (source.Failed()) return PELLUCID_E_READ;
                *length = static_cast<int64_t>(complete);
                return PELLUCID_OK;
            }
            if (source.Failed() || e == pdfread::ReadError::kRead) return PELLUCID_E_READ;
            if (e == pdfread::ReadError::kNoMemory) return PELLUCID_E_NO_MEMORY;
            // The revision before it is malformed: nothing is cut on a
            // guess.
            return PELLUCID_E_CATALOG_NOT_FOUND;
        }
        if (source.Failed()) return PELLUCID_E_READ;
        if (eof == 0) return refused(0) ? PELLUCID_E_NO_STARTXREF : PELLUCID_E_NO_EOF;
        end = eof + 4;  // the next candidate ends before this one's last byte
    }
}

int32_t FindCompleteLength(const PellucidWChar* path, int64_t* length) {
    if (path == nullptr) return PELLUCID_E_NULL_PATH;
    if (length == nullptr) return PELLUCID_E_NULL_OUT;
    const platform::OwnedFile file(platform::OpenForReadWide(path));
    if (!file.IsOpen()) return PELLUCID_E_OPEN_FILE;
    pdfread::FileSource source;
    if (!source.Attach(file.get())) return PELLUCID_E_READ;
    return FindCompleteLengthIn(source, length);
}

}  // namespace pellucid
