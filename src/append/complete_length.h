// SPDX-License-Identifier: Apache-2.0
// Where the last complete revision of a PDF ends. An append writes its
// objects first and its trailer and %%EOF last, so an interrupted one leaves
// bytes after the last %%EOF that belongs to a readable revision.
#pragma once

#include <cstdint>

#include "pdfread/byte_source.h"
#include "pellucid.h"

namespace pellucid {

// The answer of PellucidFindCompleteLength for the bytes of source.
int32_t FindCompleteLengthIn(pdfread::ByteSource& source, int64_t* length);

int32_t FindCompleteLength(const PellucidWChar* path, int64_t* length);

}  // namespace pellucid
