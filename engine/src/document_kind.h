// SPDX-License-Identifier: Apache-2.0
// What differs between the engine's three kinds of document, behind one
// interface: how pages are recoded (the compact kind's Group 4, optimised
// JPEG and Flate), whether strings and streams are encrypted (the secure
// kind's AES-256, also while a page's bytes arrive), and the kind's own
// objects (PDF/A's profile and metadata, the secure kind's Encrypt
// dictionary) and end. The document (engine_document.cpp) schedules the
// pages and writes them through an ObjectWriter; the kind is chosen once,
// by MakeDocumentKind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "document_facts.h"
#include "engine_crypto.h"
#include "fax_recoder.h"
#include "object_writer.h"
#include "vornex.h"
#include "writer/engine_objects.h"

namespace vornex {

enum class EngineKind {
    kHighCompression,  // Group 4 fax, optimised JPEG, object and xref streams
    kSecure,           // AES-256, revision 6
    kPdfa,             // PDF/A-1b with the caller's output profile
};

// The fixed objects of every kind; pages' objects follow.
inline constexpr uint32_t kCatalog = 1, kPages = 2, kInfo = 3;
inline constexpr uint32_t kEncrypt = 4;                 // secure kind
inline constexpr uint32_t kProfile = 4, kMetadata = 5;  // PDF/A kind
inline constexpr uint32_t kFirstPageObject = 6;

// Bytes as the engine writes them in strings: upper-case hexadecimal.
std::string EngineHex(const unsigned char* data, size_t length);

class DocumentKind {
public:
    virtual ~DocumentKind() = default;

    // Set-up: the secure kind's keys from the password, PDF/A's output
    // profile; the other kinds refuse the one and ignore the other.
    virtual bool MakeSecurity(const char* /*password*/, size_t /*length*/) { return false; }
    virtual void SetProfile(Bytes /*profile*/, int32_t /*components*/) {}

    virtual const char* Version() const = 0;  // of the header
    virtual bool PacksObjects() const { return false; }
    // Workers for the pages: 0 for as many as the system suggests.
    virtual unsigned Threads() const { return 0; }
    // An identifier fixed at the start (the secure kind's, random), or
    // empty: then it is a digest of the content, made at the end.
    virtual bool FixedIdentifier(std::string* id) {
        id->clear();
        return true;
    }
    // The kind's objects after the header.
    virtual bool WriteLeadObjects(ObjectWriter& /*out*/, const DocumentFacts& /*facts*/) { return true; }

    // Strings and streams as the file holds them.
    virtual std::string TextString(const std::string& text) const;
    virtual bool EncodeStream(const Bytes& data, Bytes* body) const {
        *body = data;
        return true;
    }
    // Whether they are encrypted: the page's bytes then take Lead() bytes of
    // room in front (the vector), arrive encrypted step by step (JPEG and
    // fax), and the page's content stream takes a vector drawn ahead.
    virtual bool Encrypts() const { return false; }
    size_t Lead() const { return Encrypts() ? 16 : 0; }
    // Encrypts the plain bytes [Lead() + from, Lead() + to) of data in place.
    virtual bool EncryptPart(unsigned char* /*data*/, size_t /*from*/, size_t /*to*/) const { return false; }
    // A page's weight for the pool: the secure kind's AES is cheap enough
    // to hand small pages on a few at a time; recoding is handed on at once.
    virtual size_t WorkBytes(const Bytes& /*image*/) const { return static_cast<size_t>(-1); }

    // A ready image the kind cannot carry: 0 or a VORNEX_E_* code.
    virtual int32_t CheckReadyImage(const VornexImageHeader& /*ready*/, bool /*has_mask*/, bool /*has_profile*/) const {
        return 0;
    }
    // Whether a device colour space of so many components can be carried.
    virtual bool TakesDeviceComponents(int /*components*/) const { return true; }

    // Recoding without loss, on a worker; what does not recode stays.
    virtual void RecodeReadyImage(Bytes* /*image*/, VornexImageStream* /*stream*/) const {}
    virtual void RecodeJpeg(Bytes* /*image*/) const {}
    // A fax page as Group 4, when the kind recodes it and it comes out smaller.
    virtual bool RecodeFax(const Bytes& /*image*/, const FaxPage& /*page*/, Bytes* /*group4*/) const { return false; }
    // The content stream as written, with its filter entries.
    virtual bool PackContent(Bytes* /*content*/, std::string* /*dictionary*/) const { return true; }
    // The page's image and content streams as the file holds them: image
    // has Lead() bytes of room, and its first `encrypted` plain bytes are
    // encrypted already when early; vector is the content stream's.
    virtual bool SealPage(Bytes* /*image*/, bool /*early*/, size_t /*encrypted*/, Bytes* /*content*/,
                          const unsigned char* /*vector*/) const {
        return true;
    }

    // The end: the kind's entries in the catalog, its objects after it, and
    // the cross-reference section and trailer.
    virtual void CatalogEntries(pellucid::engine_objects::CatalogFacts* /*catalog*/) const {}
    virtual bool WriteTrailingObjects(ObjectWriter& /*out*/) { return true; }
    virtual bool End(ObjectWriter& out, const ObjectWriter::Identify& identify) {
        return out.EndWithTable(kCatalog, kInfo, 0, identify);
    }
};

std::unique_ptr<DocumentKind> MakeCompactKind();
std::unique_ptr<DocumentKind> MakeSecureKind();
std::unique_ptr<DocumentKind> MakePdfaKind();
// The one choice of the kind.
std::unique_ptr<DocumentKind> MakeDocumentKind(EngineKind kind);

}  // namespace vornex
