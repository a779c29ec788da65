// SPDX-License-Identifier: Apache-2.0
// The secure kind: AES-256 at revision 6. Every string and stream is
// encrypted, JPEG and fax pages while their bytes arrive; the identifier
// is random like the keys (a digest of the content would let anyone
// confirm a guess of what it holds); the Encrypt dictionary closes it.
#include "aes256_security.h"
#include "document_kind.h"

namespace vornex {
namespace {

class SecureKind final : public DocumentKind {
public:
    ~SecureKind() override { Wipe(security_.file_key, sizeof security_.file_key); }

    // The keys, from the password (read in place; the copy its hashes work
    // on is wiped when they are done). The pages can be encrypted at once:
    // the hashes run beside them until the end.
    bool MakeSecurity(const char* password, size_t length) override {
        return StartAes256Security(password, length, &security_);
    }
    const char* Version() const override { return "1.7"; }
    bool FixedIdentifier(std::string* id) override {
        unsigned char bytes[16];
        if (!RandomBytes(bytes, sizeof bytes)) return false;
        *id = EngineHex(bytes, sizeof bytes);
        return true;
    }

    std::string TextString(const std::string& text) const override {
        Bytes encrypted;
        if (!EncryptAesV3(security_, reinterpret_cast<const unsigned char*>(text.data()), text.size(), &encrypted))
            return "";
        return "<" + EngineHex(encrypted.data(), encrypted.size()) + ">";
    }
    bool EncodeStream(const Bytes& data, Bytes* body) const override {
        return EncryptAesV3(security_, data.data(), data.size(), body);
    }
    bool Encrypts() const override { return true; }
    bool EncryptPart(unsigned char* data, size_t from, size_t to) const override {
        return EncryptAesV3Part(security_, data, from, to);
    }
    // AES is about a nanosecond a byte: small pages go a few at a time.
    size_t WorkBytes(const Bytes& image) const override { return image.size(); }

    bool SealPage(Bytes* image, bool early, size_t encrypted, Bytes* content,
                  const unsigned char* vector) const override {
        return (early ? EncryptAesV3Finish(security_, image, encrypted) : EncryptAesV3Behind(security_, image)) &&
               EncryptAesV3InPlace(security_, content, vector);
    }

    void CatalogEntries(pellucid::engine_objects::CatalogFacts* c) const override { c->aes256 = true; }
    bool WriteTrailingObjects(ObjectWriter& out) override {
        if (!FinishAes256Security(&security_)) return false;
        pellucid::engine_objects::Aes256Values v;
        v.permissions = kSecurePermissions;
        v.o = EngineHex(security_.o.data(), security_.o.size());
        v.u = EngineHex(security_.u.data(), security_.u.size());
        v.oe = EngineHex(security_.oe.data(), security_.oe.size());
        v.ue = EngineHex(security_.ue.data(), security_.ue.size());
        v.perms = EngineHex(security_.perms.data(), security_.perms.size());
        std::string e;
        return pellucid::engine_objects::Aes256EncryptDictionary(&e, v) && out.PlainObject(kEncrypt, e);
    }
    bool End(ObjectWriter& out, const ObjectWriter::Identify& identify) override {
        // Object 5 is free.
        return out.EndWithTable(kCatalog, kInfo, kEncrypt, identify);
    }

private:
    Aes256Security security_{};
};

}  // namespace

std::unique_ptr<DocumentKind> MakeSecureKind() { return std::make_unique<SecureKind>(); }

}  // namespace vornex
