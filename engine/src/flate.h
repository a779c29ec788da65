// SPDX-License-Identifier: Apache-2.0
// zlib compression for the engine's streams.
#pragma once

#include "engine_crypto.h"

namespace vornex {

bool Deflate(const unsigned char* data, size_t length, Bytes* out);

}  // namespace vornex
