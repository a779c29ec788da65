// SPDX-License-Identifier: Apache-2.0
#include "writer/stream_copy.h"

#include <memory>
#include <new>

#include "image/fax_strip.h"
#include "security/crypto_context.h"
#include "writer/pdf_output.h"

namespace pellucid {

bool CopyStream(platform::FileHandle out, platform::FileHandle in, const StreamCopy& copy) {
    CryptoContext crypto;
    if (copy.key != nullptr) {
        unsigned char input[10];
        BuildObjectKeyInput(*copy.key, input);
        if (!crypto.Acquire() || !crypto.BeginDigest(input, sizeof input) ||
            !crypto.DeriveRc4Key(kObjectKeyBits)) {
            crypto.Release();
            return false;
        }
    }
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kStreamCopyChunk]);
    bool ok = buffer != nullptr && platform::Seek(in, copy.start);
    uint32_t copied = 0;
    while (ok && copied < copy.length) {
        const uint32_t remaining = copy.length - copied;
        const uint32_t chunk = remaining < kStreamCopyChunk ? remaining : kStreamCopyChunk;
        ok = platform::ReadExact(in, buffer.get(), chunk);
        if (!ok) break;
        if (!copy.natural_bit_order) ReverseBitOrder(buffer.get(), chunk);
        if (copy.key != nullptr) {
            const bool final = remaining <= kStreamCopyChunk;
            ok = crypto.Encrypt(final, buffer.get(), chunk);
            if (!ok) break;
        }
        ok = WriteBytes(out, buffer.get(), chunk);
        copied += chunk;
    }
    crypto.Release();
    return ok && copied == copy.length;
}

}  // namespace pellucid
