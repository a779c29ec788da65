// SPDX-License-Identifier: Apache-2.0
#include "writer/stream_copy.h"

#include <memory>

#include "image/fax_strip.h"
#include "platform/crypto_context.h"
#include "writer/pdf_output.h"

namespace pellucid {

bool CopyStream(platform::FileHandle out, platform::FileHandle in, const StreamCopy& copy) {
    CryptoContext crypto;
    if (copy.key != nullptr) {
        unsigned char input[10];
        BuildObjectKeyInput(*copy.key, input);
        if (!crypto.Acquire() || !crypto.BeginDigest(input, sizeof input) ||
            !crypto.DeriveRc4Key(kObjectKeyBits))
            return false;
    }
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kStreamCopyChunk]);
    bool ok = platform::Seek(in, copy.start);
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
    return ok && copied == copy.length;
}

}  // namespace pellucid
