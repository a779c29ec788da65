// SPDX-License-Identifier: Apache-2.0
#include "writer/stream_copy.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "image/fax_strip.h"
#include "platform/crypto_context.h"
#include "platform/file_window.h"
#include "security/aes_v3.h"
#include "writer/pdf_output.h"

namespace pellucid {
namespace {

// The AES-256 form: chunks read into a buffer of their own, since the cipher
// text runs ahead of the plain bytes by the vector. Each chunk is read at
// its offset, or taken from the bytes already held.
bool CopyAesStream(PdfOutput& out, platform::FileHandle in, const StreamCopy& copy) {
    AesV3Encryptor aes;
    std::string stored;
    if (copy.length > UINT32_MAX - copy.start || !aes.Begin(copy.key->aes_key, &stored)) return false;
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kStreamCopyChunk]);
    uint32_t copied = 0;
    while (copied < copy.length) {
        const uint32_t remaining = copy.length - copied;
        const uint32_t chunk = remaining < kStreamCopyChunk ? remaining : kStreamCopyChunk;
        const uint32_t at = copy.start + copied;
        if (const unsigned char* held = copy.held.At(at, chunk)) {
            std::memcpy(buffer.get(), held, chunk);
        } else {
            uint32_t got = 0;
            if (!platform::ReadAt(in, at, buffer.get(), chunk, &got) || got != chunk) return false;
        }
        if (!copy.natural_bit_order) ReverseBitOrder(buffer.get(), chunk);
        if (!aes.Update(buffer.get(), chunk, &stored) || !WriteBytes(out, stored.data(), stored.size())) return false;
        stored.clear();
        copied += chunk;
    }
    return aes.Finish(&stored) && WriteBytes(out, stored.data(), stored.size());
}

}  // namespace

bool StoredLength(const ObjectKey* key, uint64_t plain, uint32_t* stored) {
    const uint64_t length = key != nullptr && key->aes ? AesV3Length(plain) : plain;
    if (length > UINT32_MAX) return false;
    *stored = static_cast<uint32_t>(length);
    return true;
}

bool CopyStream(PdfOutput& out, platform::FileHandle in, const StreamCopy& copy) {
    if (copy.key != nullptr && copy.key->aes) return CopyAesStream(out, in, copy);
    CryptoContext crypto;
    if (copy.key != nullptr) {
        unsigned char input[10];
        BuildObjectKeyInput(*copy.key, input);
        if (!crypto.Acquire() || !crypto.BeginDigest(input, sizeof input) ||
            !crypto.DeriveRc4Key(kObjectKeyBits))
            return false;
    }
    // The bytes are read straight into the output's buffer, behind the
    // pieces gathered before them.
    // Each chunk is read at its offset (no seek), or taken from the bytes
    // the header scan already holds.
    bool ok = copy.length <= UINT32_MAX - copy.start;
    uint32_t copied = 0;
    while (ok && copied < copy.length) {
        const uint32_t remaining = copy.length - copied;
        size_t room = remaining < kStreamCopyChunk ? remaining : kStreamCopyChunk;
        unsigned char* space = out.Room(&room);
        if (space == nullptr) return false;
        const auto chunk = static_cast<uint32_t>(room);
        const uint32_t at = copy.start + copied;
        if (const unsigned char* held = copy.held.At(at, chunk)) {
            std::memcpy(space, held, chunk);
        } else {
            uint32_t got = 0;
            ok = platform::ReadAt(in, at, space, chunk, &got) && got == chunk;
        }
        if (!ok) break;
        if (!copy.natural_bit_order) ReverseBitOrder(space, chunk);
        if (copy.key != nullptr) {
            const bool final = remaining == chunk;
            ok = crypto.Encrypt(final, space, chunk);
            if (!ok) break;
        }
        out.Commit(chunk);
        copied += chunk;
    }
    return ok && copied == copy.length;
}

}  // namespace pellucid
