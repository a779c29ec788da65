// SPDX-License-Identifier: Apache-2.0
#include "pdfread/stream_data.h"

#include "pdfread/flate_decode.h"
#include "pdfread/lexer.h"

namespace pellucid::pdfread {
namespace {

// The single filter name and its parameters (a one-element array counts as
// the element).
const PdfObject* Single(const PdfObject* o, bool* ok) {
    *ok = true;
    if (o == nullptr || o->kind == PdfObject::Kind::kNull) return nullptr;
    if (o->kind == PdfObject::Kind::kArray) {
        if (o->items.empty()) return nullptr;
        // A chain of filters is not followed. ok tells this refusal apart from a plain nullptr,
        // which means that the entry is absent, null or an empty array.
        if (o->items.size() != 1) {
            *ok = false;
            return nullptr;
        }
        return &o->items[0];
    }
    return o;
}

// An absent key leaves *value alone, so the default in PredictorParams stands. Any other kind, a
// reference included, is a failure.
bool IntegerParam(const PdfObject* parms, const char* key, int64_t* value) {
    const PdfObject* v = parms->Get(key);
    if (v == nullptr) return true;
    if (v->kind != PdfObject::Kind::kInteger) return false;
    *value = v->integer;
    return true;
}

}  // namespace

ReadError ReadStreamData(ByteSource& source, const PdfObject& stream, size_t max_output, std::string* out,
                         const StreamDecryption* decrypt) {
    out->clear();
    if (stream.kind != PdfObject::Kind::kStream || stream.stream_length == UINT64_MAX) return ReadError::kBadStream;
    const uint64_t start = stream.stream_offset, length = stream.stream_length;
    // The length is compared with what remains after start, since start + length could wrap
    // around. max_output limits the stored bytes here and the inflated ones later.
    if (start > source.Size() || length > source.Size() - start || length > max_output) return ReadError::kBadStream;
    // The data must be followed, after an optional end of line, by
    // "endstream": a wrong /Length is refused rather than guessed.
    Lexer after(source, start + length);
    // Checked before the data is read, so a wrong length is refused without loading it.
    const Token end = after.Next();
    if (end.kind != TokenKind::kKeyword || end.text != "endstream")
        return source.Failed() ? ReadError::kRead : ReadError::kBadStream;
    std::string raw;
    if (!source.Read(start, static_cast<size_t>(length), &raw)) return ReadError::kRead;
    if (raw.size() != length) return ReadError::kBadStream;
    // Both a null pointer and an empty function mean that the bytes are stored plain. Decryption
    // has to come before Inflate, as the filter was applied first when the stream was written.
    if (decrypt != nullptr && *decrypt && !(*decrypt)(&raw)) return ReadError::kBadStream;

    bool ok = true;
    const PdfObject* filter = Single(stream.Get("Filter"), &ok);
    if (!ok) return ReadError::kUnsupportedFilter;
    // Examined even when there is no filter, so an array of several parameter sets is refused
    // either way.
    const PdfObject* parms = Single(stream.Get("DecodeParms"), &ok);
    if (!ok) return ReadError::kUnsupportedFilter;
    if (filter == nullptr) {
        *out = std::move(raw);
        return ReadError::kNone;
    }
    if (!filter->IsName("FlateDecode")) return ReadError::kUnsupportedFilter;
    if (const ReadError e = Inflate(raw, max_output, out); e != ReadError::kNone) return e;
    if (parms == nullptr) return ReadError::kNone;
    if (parms->kind != PdfObject::Kind::kDictionary) return ReadError::kBadStream;
    PredictorParams p;
    if (!IntegerParam(parms, "Predictor", &p.predictor) || !IntegerParam(parms, "Colors", &p.colors) ||
        !IntegerParam(parms, "BitsPerComponent", &p.bits_per_component) ||
        !IntegerParam(parms, "Columns", &p.columns))
        return ReadError::kBadStream;
    // Works in place on the inflated bytes, using the defaults for each parameter the dictionary
    // leaves out.
    return Unpredict(p, out);
}

}  // namespace pellucid::pdfread
