// SPDX-License-Identifier: Apache-2.0
#include "writer/stream_copy.h"

#include <cstdint>
#include <cstring>

#include "image/fax_strip.h"
#include "platform/crypto_context.h"
#include "platform/file_window.h"
#include "writer/pdf_output.h"

namespace pellucid {

bool CopyStream(PdfOutput& out, platform::FileHandle in, const StreamCopy& copy) {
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
