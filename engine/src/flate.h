// SPDX-License-Identifier: Apache-2.0
// zlib compression for the engine's streams.
#pragma once

#include <cstdint>

#include "engine_crypto.h"

namespace vornex {

bool Deflate(const unsigned char* data, size_t length, Bytes* out);
// The zlib stream's bytes, when they are whole and no more than limit.
bool Inflate(const unsigned char* data, size_t length, size_t limit, Bytes* out);
// Adler-32 of the bytes: a fast checksum, not a digest.
uint32_t Checksum(const unsigned char* data, size_t length);

}  // namespace vornex
