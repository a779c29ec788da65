// SPDX-License-Identifier: Apache-2.0
#include "support/reference_crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#include <nettle/arcfour.h>
#include <nettle/md5.h>
#endif

namespace pellucid_test {

#ifdef _WIN32
namespace {

// A verify-only context of the enhanced provider, released at the end of
// its scope.
class Provider {
public:
    // Computes MD5 digests and RC4 output with a system library, CryptoAPI on Windows and Nettle
    // elsewhere, behind the same two functions. Both take and return raw bytes in a std::string:
    // 16 for a digest, as many as the input for RC4. RC4 is its own inverse, so one function both
    // encrypts and decrypts. On Windows each step runs only if the ones before it succeeded, and a
    // failure is reported to GoogleTest and gives an empty string.
    Provider() {
        if (!CryptAcquireContextA(&handle_, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
            handle_ = 0;
    }
    ~Provider() {
        if (handle_ != 0) CryptReleaseContext(handle_, 0);
    }
    // A copy would release the same context a second time.
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    HCRYPTPROV get() const { return handle_; }

private:
    HCRYPTPROV handle_ = 0;
};

}  // namespace

std::string ReferenceMd5(const std::string& bytes) {
    Provider provider;
    std::string digest(16, '\0');
    DWORD length = 16;
    HCRYPTHASH hash = 0;
    bool ok = provider.get() != 0 && CryptCreateHash(provider.get(), CALG_MD5, 0, 0, &hash);
    ok = ok && CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0);
    // length goes in as the room in digest and comes back as the bytes written; anything but 16
    // counts as a failure.
    ok = ok && CryptGetHashParam(hash, HP_HASHVAL, reinterpret_cast<BYTE*>(digest.data()), &length, 0) &&
         length == 16;
    // The handle is still 0 when no hash was created, and then there is nothing to destroy.
    if (hash != 0) CryptDestroyHash(hash);
    if (!ok) {
        ADD_FAILURE() << "CryptoAPI MD5 failed: error " << GetLastError();
        return "";
    }
    return digest;
}

std::string ReferenceRc4(const std::string& key, const std::string& data) {
    Provider provider;
    // A plain key blob: the header, the key's length, the key bytes.
    struct KeyBlob {
        BLOBHEADER header;
        DWORD length;
        BYTE key[16];
    } blob{};
    // Five to 16 bytes are keys of 40 to 128 bits. The upper bound also keeps the copy below
    // inside blob.key.
    if (key.size() < 5 || key.size() > sizeof blob.key) {
        ADD_FAILURE() << "RC4 key of " << key.size() << " bytes";
        return "";
    }
    blob.header.bType = PLAINTEXTKEYBLOB;
    blob.header.bVersion = CUR_BLOB_VERSION;
    blob.header.aiKeyAlg = CALG_RC4;
    blob.length = static_cast<DWORD>(key.size());
    std::copy(key.begin(), key.end(), blob.key);
    // Only the used part of the blob is passed: for a 5-byte key, 8 bytes of header, 4 of length
    // and 5 of key make 17.
    const DWORD blob_size = static_cast<DWORD>(offsetof(KeyBlob, key) + key.size());
    HCRYPTKEY handle = 0;
    std::string out = data;
    DWORD length = static_cast<DWORD>(out.size());
    bool ok = provider.get() != 0 &&
              CryptImportKey(provider.get(), reinterpret_cast<const BYTE*>(&blob), blob_size, 0, CRYPT_NO_SALT,
                             &handle);
    // Wine's provider salts a 40-bit key with eleven zero bytes whatever the
    // import flags say; an empty salt leaves the key as given.
    CRYPT_DATA_BLOB no_salt{0, nullptr};
    // The salt has to be cleared after the import and before the first byte is encrypted, because
    // it is part of the key RC4 starts from.
    ok = ok && CryptSetKeyParam(handle, KP_SALT_EX, reinterpret_cast<const BYTE*>(&no_salt), 0);
    // Works in place: as a stream cipher RC4 needs no padding, so the length has to come back
    // unchanged.
    ok = ok && CryptEncrypt(handle, 0, TRUE, 0, reinterpret_cast<BYTE*>(out.data()), &length, length) &&
         length == out.size();
    if (handle != 0) CryptDestroyKey(handle);
    if (!ok) {
        ADD_FAILURE() << "CryptoAPI RC4 failed: error " << GetLastError();
        return "";
    }
    return out;
}
#else
std::string ReferenceMd5(const std::string& bytes) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    std::string digest(16, '\0');
    md5_digest(&ctx, 16, reinterpret_cast<uint8_t*>(digest.data()));
    return digest;
}

std::string ReferenceRc4(const std::string& key, const std::string& data) {
    arcfour_ctx ctx;
    // Nettle takes keys of 1 to 256 bytes here.
    arcfour_set_key(&ctx, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
    std::string out = data;
    // Source and destination are the same buffer, a copy that leaves the caller's data unchanged.
    arcfour_crypt(&ctx, out.size(), reinterpret_cast<uint8_t*>(out.data()),
                  reinterpret_cast<const uint8_t*>(out.data()));
    return out;
}
#endif

}  // namespace pellucid_test
