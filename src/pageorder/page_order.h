// SPDX-License-Identifier: Apache-2.0
// How the page order of a PDF maps to the order of its page objects.
#pragma once

#include <cstdint>

#include "pellucid.h"

namespace pellucid {

int32_t GetPageOrderToBinaryOrder(const PellucidWChar* path, int32_t count, int32_t* out);
// The same, opening the file for reading only; an encrypted file's tree is
// read with the key of password where it needs one (null: none given).
int32_t GetPageOrderReadOnly(const PellucidWChar* path, const char* password, int32_t count, int32_t* out);
// The number of pages in the page tree, opening the file for reading only.
int32_t GetPageCount(const PellucidWChar* path, const char* password, int32_t* count);

}  // namespace pellucid
