// The engine's seam to the system: hashes, AES and random bytes (and the
// clock, in document_facts.h). A nettle and getrandom backend in src/posix/;
// a CryptoAPI backend takes its place on Windows. No other engine file
// includes a crypto or OS header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vornex {

using Bytes = std::vector<unsigned char>;

Bytes Sha256(const Bytes& data);
Bytes Sha384(const Bytes& data);
Bytes Sha512(const Bytes& data);

// CBC without padding; data's length is a multiple of 16.
Bytes Aes128CbcEncrypt(const unsigned char key[16], const unsigned char iv[16], const Bytes& data);
Bytes Aes256CbcEncrypt(const unsigned char key[32], const unsigned char iv[16], const Bytes& data);
// One block, no chaining.
void Aes256EncryptBlock(const unsigned char key[32], const unsigned char in[16], unsigned char out[16]);

// Bytes from the system's random source; false when it cannot answer.
bool RandomBytes(unsigned char* out, size_t length);

}  // namespace vornex
