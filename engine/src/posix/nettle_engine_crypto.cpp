// SPDX-License-Identifier: Apache-2.0
#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/sha2.h>
#include <sys/random.h>

#include <cerrno>

#include "engine_crypto.h"

namespace vornex {
namespace {

// Computes SHA-2 digests, AES encryption and random bytes with nettle and getrandom. Hash runs the
// init, update and digest functions named by its template arguments; Sha2Into chooses them by bit
// length, and Sha256, Sha384 and Sha512 reach it through Digest. The AES functions expand the key
// into a local context, encrypt, then wipe that context. Nothing is kept between calls.
template <typename Context, void (*Init)(Context*), void (*Update)(Context*, size_t, const uint8_t*),
          void (*Digest)(Context*, size_t, uint8_t*)>
void Hash(const unsigned char* data, size_t length, unsigned char* out, size_t size) {
    Context context;
    Init(&context);
    Update(&context, length, data);
    Digest(&context, size, out);
    // The context's block buffer still holds the end of the input (for
    // the password hash: the password).
    Wipe(&context, sizeof context);
}

// The buffer is sized from the bit count, so 384 gives 48 bytes, which must match what Sha2Into
// writes. A width that Sha2Into rejects comes back as an empty result.
Bytes Digest(unsigned bits, const Bytes& data) {
    Bytes out(bits / 8);
    if (!Sha2Into(bits, data.data(), data.size(), out.data())) return {};
    return out;
}

}  // namespace

bool Sha2Into(unsigned bits, const unsigned char* data, size_t length, unsigned char* out) {
    switch (bits) {
        case 256: Hash<sha256_ctx, sha256_init, sha256_update, sha256_digest>(data, length, out, SHA256_DIGEST_SIZE); return true;
        // SHA-384 is SHA-512 with other starting values and a shorter output, so nettle shares the
        // context and sha512_update serves both.
        case 384: Hash<sha384_ctx, sha384_init, sha512_update, sha384_digest>(data, length, out, SHA384_DIGEST_SIZE); return true;
        case 512: Hash<sha512_ctx, sha512_init, sha512_update, sha512_digest>(data, length, out, SHA512_DIGEST_SIZE); return true;
        default: return false;
    }
}

Bytes Sha256(const Bytes& data) { return Digest(256, data); }
Bytes Sha384(const Bytes& data) { return Digest(384, data); }
Bytes Sha512(const Bytes& data) { return Digest(512, data); }

Bytes Aes128CbcEncrypt(const unsigned char key[16], const unsigned char iv[16], const Bytes& data) {
    aes128_ctx context;
    aes128_set_encrypt_key(&context, key);
    uint8_t chain[16];
    // nettle overwrites the vector with the last ciphertext block as it goes, so it works on a
    // copy and the caller's iv stays unchanged.
    for (int i = 0; i < 16; ++i) chain[i] = iv[i];
    Bytes out(data.size());
    // nettle's own AES-128 CBC loop (AES-NI without a call per block): the
    // password hash encrypts several KiB per round.
    cbc_aes128_encrypt(&context, chain, data.size(), out.data(), data.data());
    // The context holds the expanded key, from which the key itself can be recovered.
    Wipe(&context, sizeof context);
    Wipe(chain, sizeof chain);
    return out;
}

Bytes Aes256CbcEncrypt(const unsigned char key[32], const unsigned char iv[16], const Bytes& data) {
    aes256_ctx context;
    aes256_set_encrypt_key(&context, key);
    uint8_t chain[16];
    for (int i = 0; i < 16; ++i) chain[i] = iv[i];
    Bytes out(data.size());
    cbc_encrypt(&context, reinterpret_cast<nettle_cipher_func*>(aes256_encrypt), AES_BLOCK_SIZE, chain,
                data.size(), out.data(), data.data());
    Wipe(&context, sizeof context);
    Wipe(chain, sizeof chain);
    return out;
}

bool Aes128CbcEncryptInPlace(const unsigned char key[16], const unsigned char iv[16], unsigned char* data,
                             size_t length) {
    // Nothing is padded here: a length of 20 leaves 4 over and is refused before data is touched,
    // while 0 passes and changes nothing.
    if (length % 16 != 0) return false;
    aes128_ctx context;
    aes128_set_encrypt_key(&context, key);
    uint8_t chain[16];
    for (int i = 0; i < 16; ++i) chain[i] = iv[i];
    cbc_aes128_encrypt(&context, chain, length, data, data);
    Wipe(&context, sizeof context);
    Wipe(chain, sizeof chain);
    return true;
}

bool Aes256CbcEncryptInPlace(const unsigned char key[32], const unsigned char iv[16], unsigned char* data,
                             size_t length) {
    if (length % 16 != 0) return false;
    aes256_ctx context;
    aes256_set_encrypt_key(&context, key);
    uint8_t chain[16];
    for (int i = 0; i < 16; ++i) chain[i] = iv[i];
    // nettle's own AES-256 CBC loop (AES-NI without a call per block).
    cbc_aes256_encrypt(&context, chain, length, data, data);
    Wipe(&context, sizeof context);
    Wipe(chain, sizeof chain);
    return true;
}

bool Aes256EncryptBlock(const unsigned char key[32], const unsigned char in[16], unsigned char out[16]) {
    aes256_ctx context;
    aes256_set_encrypt_key(&context, key);
    // One block with no chaining, so no vector is needed.
    aes256_encrypt(&context, 16, out, in);
    Wipe(&context, sizeof context);
    return true;
}

bool RandomBytes(unsigned char* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        // getrandom may return fewer bytes than asked: if 256 of 1000 arrive, the next call asks
        // for 744 at out + 256.
        const ssize_t n = getrandom(out + done, length - done, 0);
        if (n < 0) {
            // A signal arrived before any bytes were written, so done is unchanged and the same
            // request is repeated. On other errors out may be partly filled.
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace vornex
