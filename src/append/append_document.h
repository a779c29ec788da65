// SPDX-License-Identifier: Apache-2.0
// Appending pages to an existing PDF by an incremental update.
#pragma once

#include <cstdint>

#include "pellucid.h"

namespace pellucid {

struct DocumentContext;

enum class AppendRoute { kFast, kFirmware };

// Exactly one of path and wide_path is set. A password (not null) lets an
// encrypted file of the standard handler's revision 2 be appended to.
int32_t AppendOpen(DocumentContext& doc, const char* path, const PellucidWChar* wide_path, int32_t* page_count,
                   const char* password = nullptr);
int32_t AppendPage(DocumentContext& doc, AppendRoute route, const char* path, const ImageInfo* info);
// The same for an image file's bytes in memory (data may be null when size
// is 0).
int32_t AppendPageFromMemory(DocumentContext& doc, AppendRoute route, const void* data, uint32_t size,
                             const ImageInfo* info);
int32_t AppendClose(DocumentContext& doc, AppendRoute route, int32_t position);
// The append close on the route the open answered, with the update on disk
// before the file is let go; cancel (may be null) abandons it while set.
// date (null: the local time now) is the update's modification date, a
// writable one (context/document_date.h).
int32_t AppendCommit(DocumentContext& doc, int32_t position, const volatile int32_t* cancel,
                     const DocumentDate* date = nullptr);
// A page of an image file of any kind (PellucidImageFileAppendWrite).
int32_t AppendImageFilePage(DocumentContext& doc, const char* path, int32_t page,
                            const PellucidPageOptions* options);

}  // namespace pellucid
