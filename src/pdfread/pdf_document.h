// SPDX-License-Identifier: Apache-2.0
// An existing PDF opened for reading its structure: the cross-reference
// information, and objects looked up by number, from the file or from the
// object streams that hold them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdfread/byte_source.h"
#include "pdfread/cross_reference.h"
#include "pdfread/object_parser.h"
#include "pdfread/pdf_object.h"
#include "pdfread/read_error.h"

namespace pellucid::pdfread {

class PdfDocument {
public:
    // Reads the cross-reference information. Encrypted files are refused
    // (kEncrypted) after it is read, so the caller knows they are PDFs.
    ReadError Open(ByteSource& source);

    const CrossReference& Xref() const { return xref_; }
    const PdfObject& Trailer() const { return xref_.trailer; }
    ByteSource& Source() { return *source_; }

    // The object that ref names. A free or missing object is null, as the
    // format says; an object that is not where its entry says is refused.
    // A stream comes back with its /Length resolved.
    ReadError Resolve(ObjectRef ref, PdfObject* object);
    // The same, built only as far as what says what the object is
    // (ParseScope::kOutline); accepted and refused as Resolve would.
    ReadError ResolveOutline(ObjectRef ref, PdfObject* object);
    // o itself, or what it refers to.
    ReadError Follow(const PdfObject& o, PdfObject* object);
    // The generation under which number is in use now (0 for objects in
    // object streams), or false if it is not in use.
    bool InUse(uint32_t number, uint32_t* generation) const;
    // Whether number is in use inside an object stream.
    bool InObjectStream(uint32_t number) const;

    // Object streams of an encrypted file: decrypt turns the stored bytes of
    // the object stream ref into its plain ones. Objects read from such
    // streams keep their strings plain. Cached streams are read again.
    using ObjectStreamDecryption = std::function<bool(ObjectRef ref, std::string* data)>;
    void SetObjectStreamDecryption(ObjectStreamDecryption decrypt) {
        decrypt_ = std::move(decrypt);
        ForgetObjectStreams();
    }

private:
    // An object stream as indexed once: each object's own bytes, one after
    // another, without the stream's header or what lies between objects.
    struct ObjectStream {
        struct Member {
            uint32_t number = 0;
            uint64_t start = 0, end = 0;              // its bytes in data
            ReadError error = ReadError::kNone;  // why it does not parse
        };
        std::string data;
        std::vector<Member> objects;  // in the stream's order
    };
    ReadError LoadObjectStream(uint32_t number, const ObjectStream** stream);
    void ForgetObjectStreams();
    ReadError ResolveAt(ObjectRef ref, int depth, PdfObject* object, ParseScope scope = ParseScope::kWhole);
    // How many bytes the object at offset can take: up to the next place
    // an object or section starts.
    uint64_t ExtentAt(uint64_t offset);

    ByteSource* source_ = nullptr;
    CrossReference xref_;
    std::map<uint32_t, ObjectStream> object_streams_;
    std::vector<uint64_t> starts_;  // where objects and the last section begin, ascending; built once
    ObjectStreamDecryption decrypt_;
    size_t cached_bytes_ = 0;
    // Decoded bytes of object streams: those decoded for the first time,
    // and those decoded again after the cache let them go.
    uint64_t decoded_first_ = 0, decoded_again_ = 0;
    std::set<uint32_t> decoded_before_;
    int depth_ = 0;
};

}  // namespace pellucid::pdfread
