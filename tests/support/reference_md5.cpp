// SPDX-License-Identifier: Apache-2.0
#include "support/reference_md5.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#include <nettle/md5.h>
#endif

namespace pellucid_test {

// Hashes the bytes in one pass into a 16-byte digest, through CryptoAPI on Windows and nettle
// elsewhere, then spells it out in code both platforms share.
std::string ReferenceMd5Hex(const std::string& bytes) {
    unsigned char digest[16] = {};
#ifdef _WIN32
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    DWORD length = sizeof digest;
    if (CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
            CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0);
            CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
            CryptDestroyHash(hash);
        }
        CryptReleaseContext(provider, 0);
    }
#else
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    md5_digest(&ctx, 16, digest);
#endif
    char hex[33];
    // Each call writes two digits and a NUL that the next call overwrites, so byte i lands at
    // hex[2 * i] and the last NUL at hex[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

}  // namespace pellucid_test
