// SPDX-License-Identifier: Apache-2.0
// The native entry points (open, set-up, page write, close), dispatched to
// the native writer in modes 0 and 1 and to the engine bridge in modes 2-4.
#pragma once

#include <cstdint>

#include "pellucid.h"

namespace pellucid {

struct DocumentContext;

// Exactly one of path and wide_path is set.
int32_t OpenDocument(DocumentContext& doc, const char* path, const PellucidWChar* wide_path, int32_t overwrite);
int32_t SetupDocument(DocumentContext& doc, int32_t type, const char* data, const DocumentDate* date,
                      int32_t creator_kind);
int32_t SetColorProfile(DocumentContext& doc, const ColorProfileInfo* profile);
int32_t WritePage(DocumentContext& doc, const char* path, const ImageInfo* info);
// The same for an image file's bytes in memory (data may be null when size
// is 0).
int32_t WritePageFromMemory(DocumentContext& doc, const void* data, uint32_t size, const ImageInfo* info);
int32_t CloseDocument(DocumentContext& doc);

}  // namespace pellucid
