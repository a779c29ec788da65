// SPDX-License-Identifier: Apache-2.0
#include "pdfread/pdf_document.h"

#include <algorithm>

#include "pdfread/lexer.h"
#include "pdfread/object_parser.h"
#include "pdfread/read_detail.h"
#include "pdfread/stream_data.h"

namespace pellucid::pdfread {
namespace {

// Indexed object streams kept at once (their objects' bytes and index);
// beyond it the cache starts afresh.
constexpr size_t kMaxCachedStreams = 64u * 1024 * 1024;
// Decoding streams again that the cache let go is allowed up to what all
// of them decode to once, and this much more: a file that needs more
// (objects whose own bytes outgrow the cache, looked up in turn) is
// refused rather than decoded over and over.
constexpr uint64_t kDecodeAgainAllowance = 32u * 1024 * 1024;
// A /Length that refers to an object in an object stream whose /Length
// refers ... : lookups nest at most this deep.
constexpr int kMaxLookupDepth = 8;

}  // namespace

void PdfDocument::ForgetObjectStreams() {
    object_streams_.clear();
    cached_bytes_ = 0;
    decoded_first_ = decoded_again_ = 0;
    decoded_before_.clear();
}

ReadError PdfDocument::Open(ByteSource& source) {
    source_ = &source;
    ForgetObjectStreams();
    starts_.clear();
    if (const ReadError e = ReadCrossReference(source, &xref_); e != ReadError::kNone) return e;
    if (xref_.trailer.Get("Encrypt") != nullptr) return ReadError::kEncrypted;
    const PdfObject* root = xref_.trailer.Get("Root");
    if (root == nullptr || root->kind != PdfObject::Kind::kReference)
        return Refuse(ReadError::kBadTrailer, "the last trailer has no /Root reference");
    return ReadError::kNone;
}

// generation is written only when the result is true. For a compressed entry the generation field
// holds an index within the object stream, so 0 is reported instead.
bool PdfDocument::InUse(uint32_t number, uint32_t* generation) const {
    const auto it = xref_.entries.find(number);
    if (it == xref_.entries.end() || it->second.type == XrefEntry::Type::kFree) return false;
    *generation = it->second.type == XrefEntry::Type::kInUse ? it->second.generation : 0;
    return true;
}

bool PdfDocument::InObjectStream(uint32_t number) const {
    const auto it = xref_.entries.find(number);
    return it != xref_.entries.end() && it->second.type == XrefEntry::Type::kCompressed;
}

uint64_t PdfDocument::ExtentAt(uint64_t offset) {
    if (starts_.empty()) {
        for (const auto& item : xref_.entries)
            if (item.second.type == XrefEntry::Type::kInUse) starts_.push_back(item.second.offset);
        starts_.push_back(xref_.startxref);
        starts_.push_back(xref_.startxref_at);
        // Files are mostly written in number order: sorted already.
        if (!std::is_sorted(starts_.begin(), starts_.end())) std::sort(starts_.begin(), starts_.end());
    }
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return next != starts_.end() ? *next - offset : source_->Size() - std::min(offset, source_->Size());
}

ReadError PdfDocument::Resolve(ObjectRef ref, PdfObject* object) { return ResolveAt(ref, 0, object); }

ReadError PdfDocument::ResolveOutline(ObjectRef ref, PdfObject* object) {
    return ResolveAt(ref, 0, object, ParseScope::kOutline);
}

// Follows a single reference; if the object found is itself a reference, it is handed back as it
// is.
ReadError PdfDocument::Follow(const PdfObject& o, PdfObject* object) {
    if (o.kind != PdfObject::Kind::kReference) {
        *object = o;
        return ReadError::kNone;
    }
    return Resolve(o.ref, object);
}

ReadError PdfDocument::ResolveAt(ObjectRef ref, int depth, PdfObject* object, ParseScope scope) {
    *object = PdfObject{};
    if (depth > kMaxLookupDepth)
        return Refuse(ReadError::kTooDeep, "looking up object %u nests more than %d lookups deep", ref.number,
                      kMaxLookupDepth);
    const auto it = xref_.entries.find(ref.number);
    if (it == xref_.entries.end() || it->second.type == XrefEntry::Type::kFree) return ReadError::kNone;
    const XrefEntry& entry = it->second;
    if (entry.type == XrefEntry::Type::kCompressed) {
        // Objects in object streams have generation 0.
        if (ref.generation != 0) return ReadError::kNone;
        if (entry.offset == ref.number)
            return Refuse(ReadError::kBadObject, "object %u is listed as inside object stream %u, itself",
                          ref.number, ref.number);
        if (entry.offset > UINT32_MAX)
            return Refuse(ReadError::kBadObject, "object %u is listed in object stream %" PRIu64 ", out of range",
                          ref.number, entry.offset);
        ++depth_;
        const ObjectStream* stream = nullptr;
        const ReadError e = depth_ > kMaxLookupDepth
                                ? Refuse(ReadError::kTooDeep, "object streams nest more than %d deep at object %u",
                                         kMaxLookupDepth, ref.number)
                                : LoadObjectStream(static_cast<uint32_t>(entry.offset), &stream);
        --depth_;
        if (e != ReadError::kNone) return e;
        if (entry.generation >= stream->objects.size() || stream->objects[entry.generation].number != ref.number)
            return Refuse(ReadError::kBadObject, "object %u is not at index %u of object stream %" PRIu64,
                          ref.number, entry.generation, entry.offset);
        const ObjectStream::Member& member = stream->objects[entry.generation];
        if (member.error != ReadError::kNone)
            return Refuse(member.error, "object %u in object stream %" PRIu64 " is malformed", ref.number,
                          entry.offset);
        MemorySource inner(stream->data);
        Lexer lexer(inner, member.start, member.end);
        if (const ReadError pe = ParseObject(lexer, object, scope); pe != ReadError::kNone)
            return Refuse(pe, "object %u in object stream %" PRIu64 " is malformed", ref.number, entry.offset);
        // A stream cannot sit in an object stream.
        return ReadError::kNone;
    }
    if (entry.generation != ref.generation) return ReadError::kNone;
    // The object's own bytes, and a few past them for the lexer's look at
    // what ends "endobj", in one read.
    constexpr uint64_t kSlack = 32;
    source_->Expect(entry.offset, static_cast<size_t>(std::min<uint64_t>(ExtentAt(entry.offset) + kSlack, SIZE_MAX)));
    Lexer lexer(*source_, entry.offset);
    if (const ReadError e = ParseIndirectObject(lexer, ref, object, scope); e != ReadError::kNone)
        return e == ReadError::kRead ? e
                                     : Refuse(e, "object %u %u is malformed or not at offset %" PRIu64
                                                 " where the cross-reference section puts it",
                                              ref.number, ref.generation, entry.offset);
    if (object->kind == PdfObject::Kind::kStream && object->stream_length == UINT64_MAX) {
        const PdfObject* length = object->Get("Length");
        PdfObject value;
        ++depth_;
        const ReadError e = depth_ > kMaxLookupDepth
                                ? Refuse(ReadError::kTooDeep,
                                         "the /Length of object %u nests more than %d lookups deep", ref.number,
                                         kMaxLookupDepth)
                                : ResolveAt(length->ref, depth + 1, &value);
        --depth_;
        if (e != ReadError::kNone) return e;
        if (value.kind != PdfObject::Kind::kInteger || value.integer < 0)
            return Refuse(ReadError::kBadStream, "the /Length of stream %u is not a number of bytes", ref.number);
        object->stream_length = static_cast<uint64_t>(value.integer);
    }
    return ReadError::kNone;
}

ReadError PdfDocument::LoadObjectStream(uint32_t number, const ObjectStream** out) {
    if (const auto it = object_streams_.find(number); it != object_streams_.end()) {
        *out = &it->second;
        return ReadError::kNone;
    }
    PdfObject stream;
    if (const ReadError e = ResolveAt({number, 0}, depth_, &stream); e != ReadError::kNone) return e;
    const PdfObject* type = stream.Get("Type");
    const PdfObject* n = stream.Get("N");
    const PdfObject* first = stream.Get("First");
    if (stream.kind != PdfObject::Kind::kStream || type == nullptr || !type->IsName("ObjStm") || n == nullptr ||
        first == nullptr || n->kind != PdfObject::Kind::kInteger || first->kind != PdfObject::Kind::kInteger ||
        n->integer < 0 || first->integer < 0)
        return Refuse(ReadError::kBadObject, "object %u is not an object stream with /N and /First", number);
    // Each stream is decoded once while the cache holds it; again only
    // within the allowance.
    const bool again = decoded_before_.count(number) != 0;
    if (again && decoded_again_ > decoded_first_ + kDecodeAgainAllowance)
        return Refuse(ReadError::kNoMemory,
                      "object stream %u: its objects outgrow what is kept of them, and decoding them again would "
                      "cost more than the file's streams are worth",
                      number);
    std::string data;
    StreamDecryption decrypt;
    if (decrypt_) decrypt = [this, number](std::string* data) { return decrypt_({number, 0}, data); };
    if (const ReadError e = ReadStreamData(*source_, stream, kMaxStructureStream, &data, &decrypt);
        e != ReadError::kNone)
        return e == ReadError::kRead || e == ReadError::kNoMemory ? e
               : e == ReadError::kUnsupportedFilter
                   ? Refuse(e, "object stream %u: /Filter %.60s is not supported (only /FlateDecode)", number,
                            stream.Get("Filter") != nullptr ? stream.Get("Filter")->raw.c_str() : "")
                   : Refuse(e, "the data of object stream %u cannot be read (%s)", number, ReadErrorText(e));
    (again ? decoded_again_ : decoded_first_) += data.size();
    decoded_before_.insert(number);
    if (static_cast<uint64_t>(first->integer) > data.size() || static_cast<uint64_t>(n->integer) > data.size() / 4)
        return Refuse(ReadError::kBadObject, "object stream %u: /N or /First is beyond its data", number);
    ObjectStream parsed;
    MemorySource inner(data);
    Lexer header(inner, 0, static_cast<uint64_t>(first->integer));
    std::vector<uint64_t> offsets;
    for (int64_t i = 0; i < n->integer; ++i) {
        const Token num = header.Next();
        const Token off = header.Next();
        if (num.kind != TokenKind::kInteger || off.kind != TokenKind::kInteger || num.integer < 0 ||
            num.integer > UINT32_MAX || off.integer < 0 ||
            static_cast<uint64_t>(off.integer) > data.size() - static_cast<uint64_t>(first->integer))
            return Refuse(ReadError::kBadObject, "object stream %u: entry %" PRId64 " of its header is malformed",
                          number, i + 1);
        parsed.objects.push_back({static_cast<uint32_t>(num.integer), 0, 0, ReadError::kNone});
        offsets.push_back(static_cast<uint64_t>(first->integer + off.integer));
    }
    // The index: each object's extent found once (read past, not built),
    // no further than where the next object begins, so that whatever the
    // offsets the data is read at most once; its bytes are kept, and the
    // decoded data, padding and all, is let go. A lookup parses the kept
    // bytes.
    std::vector<size_t> order(offsets.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return offsets[a] != offsets[b] ? offsets[a] < offsets[b] : a < b;
    });
    for (size_t k = 0; k < order.size();) {
        const uint64_t at = offsets[order[k]];
        size_t same = k + 1;
        while (same < order.size() && offsets[order[same]] == at) ++same;
        const uint64_t limit = same < order.size() ? offsets[order[same]] : data.size();
        Lexer lexer(inner, at, limit);
        const ReadError e = SkipObject(lexer);
        const uint64_t start = parsed.data.size();
        if (e == ReadError::kNone)
            parsed.data.append(data, static_cast<size_t>(at), static_cast<size_t>(lexer.Position() - at));
        for (; k < same; ++k) {
            ObjectStream::Member& m = parsed.objects[order[k]];
            m.start = start;
            m.end = parsed.data.size();
            m.error = e;
        }
    }
    data = std::string();
    const size_t kept = parsed.data.size() + parsed.objects.size() * sizeof(ObjectStream::Member);
    if (cached_bytes_ + kept > kMaxCachedStreams) {
        object_streams_.clear();
        cached_bytes_ = 0;
    }
    cached_bytes_ += kept;
    auto [it, inserted] = object_streams_.emplace(number, std::move(parsed));
    (void)inserted;
    *out = &it->second;
    return ReadError::kNone;
}

}  // namespace pellucid::pdfread
