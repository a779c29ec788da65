// SPDX-License-Identifier: Apache-2.0
#include "append/file_password.h"

#include <climits>
#include <cstring>
#include <memory>

#include "context/error_message.h"
#include "pellucid.h"
#include "security/byte_routines.h"
#include "security/object_encryption.h"
#include "security/password_check.h"
#include "security/revision6_password.h"

namespace pellucid {
namespace {

// A string entry of the Encrypt dictionary of exactly size bytes.
bool TakeBytes(const pdfread::PdfObject* o, unsigned char* out, size_t size) {
    // The size must match exactly because out is a fixed array of the caller's: a 31-byte or
    // 33-byte string for a 32-byte entry is refused, not padded or cut. A null o (the entry is
    // absent) is refused here too, so callers pass the result of Get unchecked.
    if (o == nullptr || o->kind != pdfread::PdfObject::Kind::kString || o->text.size() != size) return false;
    std::memcpy(out, o->text.data(), size);
    return true;
}

// /P: the permission bits, a 32-bit integer written signed or not.
bool TakePermissions(const pdfread::PdfObject* p, int32_t* permissions) {
    // Both spellings of the same bits are taken, so the range runs from INT32_MIN to UINT32_MAX.
    // For example -4 and 4294967292 both mask to 0xFFFFFFFC and both come out as -4. A number
    // outside that range does not fit 32 bits and is refused before the mask could drop its upper
    // bits.
    if (p == nullptr || p->kind != pdfread::PdfObject::Kind::kInteger || p->integer < INT32_MIN ||
        p->integer > UINT32_MAX)
        return false;
    *permissions = static_cast<int32_t>(static_cast<uint32_t>(p->integer & 0xFFFFFFFF));
    return true;
}

// The answer for a password that did not give the key, noted.
int32_t RefusalOf(PasswordMatch match, int revision) {
    // A failed crypto call says nothing about the password, so it is answered as a read failure
    // and not as a bad password.
    if (match == PasswordMatch::kFailed) {
        NoteCause(PELLUCID_E_READ, "a crypto call failed checking the password (revision %d)", revision);
        return PELLUCID_E_READ;
    }
    if (match == PasswordMatch::kWrong) {
        NoteCause(PELLUCID_E_BAD_PASSWORD,
                  "the password is neither the file's user nor its owner password (standard security handler, "
                  "revision %d)",
                  revision);
        return PELLUCID_E_BAD_PASSWORD;
    }
    // What is left once a failed call and a wrong password are ruled out. Callers come here after
    // testing for kUser and kOwner, so a match does not reach this line.
    NoteCause(PELLUCID_E_ENCRYPTION_UNSUPPORTED,
              "the file's encryption (revision %d) does not confirm the key the password gives", revision);
    return PELLUCID_E_ENCRYPTION_UNSUPPORTED;
}

// An Encrypt dictionary of another kind than the two served, noted.
int32_t Unsupported(const pdfread::PdfObject& encrypt) {
    using pdfread::PdfObject;
    const PdfObject* filter = encrypt.Get("Filter");
    const PdfObject* v = encrypt.Get("V");
    const PdfObject* r = encrypt.Get("R");
    // A missing or non-integer /V or /R is shown as -1 in the message, as a missing or non-name
    // /Filter is shown as "?", so the message can be built from any dictionary.
    const auto number = [](const PdfObject* o) {
        return o != nullptr && o->kind == PdfObject::Kind::kInteger ? static_cast<long long>(o->integer) : -1LL;
    };
    NoteCause(PELLUCID_E_ENCRYPTION_UNSUPPORTED,
              "the file's encryption (/Filter /%s, /V %lld, /R %lld) is not one this library reads: the standard "
              "security handler, revision 2 (40-bit RC4) or 6 (AES-256, one /AESV3 crypt filter)",
              filter != nullptr && filter->kind == PdfObject::Kind::kName ? filter->text.c_str() : "?", number(v),
              number(r));
    return PELLUCID_E_ENCRYPTION_UNSUPPORTED;
}

// A null o and an object of another kind both answer false, so an absent entry does not count as
// having the value.
bool IsInteger(const pdfread::PdfObject* o, int64_t value) {
    return o != nullptr && o->kind == pdfread::PdfObject::Kind::kInteger && o->integer == value;
}

// Revision 6 (AES-256, /V 5, as the secure mode writes it): strings and
// streams both by the one crypt filter /StdCF, of the method /AESV3.
int32_t CheckRevision6(const pdfread::PdfObject& encrypt, const char* password, ObjectKey* file_key) {
    using pdfread::PdfObject;
    const PdfObject* cf = encrypt.Get("CF");
    // Each level is tested to be a dictionary before its entry is looked up; a break anywhere in
    // /CF, /StdCF, /CFM leaves cfm null, which the condition below refuses.
    const PdfObject* std_cf = cf != nullptr && cf->kind == PdfObject::Kind::kDictionary ? cf->Get("StdCF") : nullptr;
    const PdfObject* cfm =
        std_cf != nullptr && std_cf->kind == PdfObject::Kind::kDictionary ? std_cf->Get("CFM") : nullptr;
    const PdfObject* stm_f = encrypt.Get("StmF");
    const PdfObject* str_f = encrypt.Get("StrF");
    const PdfObject* p = encrypt.Get("P");
    const PdfObject* metadata = encrypt.Get("EncryptMetadata");
    const PdfObject* length = encrypt.Get("Length");
    Revision6Values values;
    // Gathers values while it checks them: the || chain stops at the first entry that does not
    // fit, so values is complete only when the whole chain passes. /Length and /EncryptMetadata
    // may be absent, but when present they must be 256 and a boolean; every other entry is
    // required.
    if (cfm == nullptr || !cfm->IsName("AESV3") || stm_f == nullptr || !stm_f->IsName("StdCF") ||
        str_f == nullptr || !str_f->IsName("StdCF") || (length != nullptr && !IsInteger(length, 256)) ||
        !TakePermissions(p, &values.permissions) ||
        (metadata != nullptr && metadata->kind != PdfObject::Kind::kBoolean) ||
        !TakeBytes(encrypt.Get("O"), values.owner, sizeof values.owner) ||
        !TakeBytes(encrypt.Get("U"), values.user, sizeof values.user) ||
        !TakeBytes(encrypt.Get("OE"), values.owner_key, sizeof values.owner_key) ||
        !TakeBytes(encrypt.Get("UE"), values.user_key, sizeof values.user_key) ||
        !TakeBytes(encrypt.Get("Perms"), values.perms, sizeof values.perms))
        return Unsupported(encrypt);
    // An absent /EncryptMetadata counts as true. The key carries the opposite sense,
    // plain_metadata, which PlanGeneralUpdate reads to decide whether the XMP stream is decrypted.
    values.encrypt_metadata = metadata == nullptr || metadata->boolean;
    const bool plain_metadata = !values.encrypt_metadata;
    unsigned char key[kAes256KeyBytes];
    const PasswordMatch match = CheckRevision6Password(password, values, key);
    // The user's and the owner's password are equally good here, and which one matched is not
    // passed on. *file_key is untouched up to this point, so a refusal leaves the caller's value
    // as it was.
    if (match != PasswordMatch::kUser && match != PasswordMatch::kOwner) return RefusalOf(match, 6);
    *file_key = ObjectKey{};
    // This flag marks the key as one for AES, held in aes_key; the revision 2 path leaves it at
    // its default and fills key instead.
    file_key->aes = true;
    file_key->plain_metadata = plain_metadata;
    std::memcpy(file_key->aes_key, key, sizeof key);
    // The key now lives in *file_key, so the copy on the stack is cleared before the function
    // returns.
    WipeBytes(key, sizeof key);
    return PELLUCID_APPEND_FIRMWARE;
}

}  // namespace

// Resolves the trailer's /Encrypt, picks the revision from /Filter, /V and /R, and lets the
// matching password check derive the key. The trailer must have an /Encrypt entry, since the
// lookup below is dereferenced directly.
int32_t CheckFilePassword(pdfread::PdfDocument& document, const char* password, ObjectKey* file_key) {
    using pdfread::PdfObject;
    const PdfObject& trailer = document.Trailer();
    PdfObject encrypt;
    if (document.Follow(*trailer.Get("Encrypt"), &encrypt) != pdfread::ReadError::kNone ||
        encrypt.kind != PdfObject::Kind::kDictionary) {
        NoteCause(PELLUCID_E_ENCRYPTION_UNSUPPORTED, "the trailer's /Encrypt is not a dictionary this library reads");
        return PELLUCID_E_ENCRYPTION_UNSUPPORTED;
    }
    // Standard with /V 5 and /R 6 goes to the AES check. Any other combination falls through to
    // the revision 2 conditions, which end in Unsupported unless they are met in full; /V 5 with
    // /R 5, for example, fails there on /V.
    if (const PdfObject* filter = encrypt.Get("Filter");
        filter != nullptr && filter->IsName("Standard") && IsInteger(encrypt.Get("V"), 5) &&
        IsInteger(encrypt.Get("R"), 6))
        return CheckRevision6(encrypt, password, file_key);
    const PdfObject* filter = encrypt.Get("Filter");
    const PdfObject* v = encrypt.Get("V");
    const PdfObject* r = encrypt.Get("R");
    const PdfObject* length = encrypt.Get("Length");
    const PdfObject* p = encrypt.Get("P");
    // /ID stands in the trailer and not in the Encrypt dictionary. Its first string goes into the
    // revision 2 key, so a file without one cannot be served.
    const PdfObject* id = trailer.Get("ID");
    Revision2Values values;
    // /Length may be absent, but when present it must be 40. The null and kind tests come before
    // each use of a value, so their order in the chain matters.
    if (filter == nullptr || !filter->IsName("Standard") || v == nullptr || v->kind != PdfObject::Kind::kInteger ||
        v->integer != 1 || r == nullptr || r->kind != PdfObject::Kind::kInteger || r->integer != 2 ||
        (length != nullptr && !(length->kind == PdfObject::Kind::kInteger && length->integer == 40)) ||
        !TakePermissions(p, &values.permissions) || !TakeBytes(encrypt.Get("O"), values.owner, sizeof values.owner) ||
        !TakeBytes(encrypt.Get("U"), values.user, sizeof values.user) ||
        id == nullptr || id->kind != PdfObject::Kind::kArray || id->items.empty() ||
        id->items[0].kind != PdfObject::Kind::kString)
        return Unsupported(encrypt);
    values.first_id = id->items[0].text;
    unsigned char key[16];
    const PasswordMatch match = CheckRevision2Password(password, values, key);
    if (match != PasswordMatch::kUser && match != PasswordMatch::kOwner) return RefusalOf(match, 2);
    *file_key = ObjectKey{};
    // file_key was reset just before, so no AES setting from an earlier use of the same ObjectKey
    // stays behind.
    std::memcpy(file_key->key, key, sizeof key);
    WipeBytes(key, sizeof key);
    return PELLUCID_APPEND_FIRMWARE;
}

namespace {

// The key copy of ObjectStreamDecryption, wiped with the last copy of the
// function.
struct ObjectStreamKey {
    ObjectKey key;
    // Wipes the whole ObjectKey, so the RC4 and the AES bytes are both cleared whichever is in
    // use.
    ~ObjectStreamKey() { WipeBytes(&key, sizeof key); }
};

}  // namespace

pdfread::PdfDocument::ObjectStreamDecryption ObjectStreamDecryption(const ObjectKey& file_key) {
    // The key is held through a shared pointer because the returned function may be copied: copies
    // share this one key instead of each leaving its own in memory. The function also does not
    // depend on how long file_key lives.
    auto held = std::make_shared<ObjectStreamKey>();
    held->key = file_key;
    // ref names the object stream itself, not an object packed in it, since the stream is
    // encrypted as a whole. data is decrypted in place, and the result tells whether that worked.
    return [held](pdfread::ObjectRef ref, std::string* data) {
        return DecryptObjectData(held->key, ref.number, ref.generation, data);
    };
}

}  // namespace pellucid
