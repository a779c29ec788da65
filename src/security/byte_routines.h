// SPDX-License-Identifier: Apache-2.0
// Small byte routines the security code shares: RC4 and MD5 over a buffer,
// hexadecimal text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellucid {

// Encrypts buffer in place with RC4 keyed by the first key_bits/8 bytes of
// MD5(key_material), as one stream.
bool Rc4Buffer(unsigned char* buffer, size_t length, const void* key_material,
               size_t key_material_length, unsigned key_bits);

// MD5 of the bytes into out (capacity at least 16); *out_length, when given,
// receives 16.
bool Md5Buffer(const void* data, size_t length, unsigned char* out, size_t out_capacity,
               size_t* out_length = nullptr);

// Appends two lower-case hexadecimal digits per byte to text.
bool HexEncode(const unsigned char* bytes, size_t count, std::string* text);

// Turns each pair of characters into one byte. Fails for an empty text, a
// text of odd length, or one that would give more than capacity bytes. A
// pair that does not start with hex digits gives the value of its leading
// digits (0 for none), as strtoul would.
bool HexDecode(const std::string& text, unsigned char* out, size_t capacity, size_t* count = nullptr);

// Overwrites a buffer that held a password or key material with zeros, in a
// way the compiler may not drop as a dead store.
void WipeBytes(void* data, size_t length);

}  // namespace pellucid
