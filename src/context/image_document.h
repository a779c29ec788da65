// SPDX-License-Identifier: Apache-2.0
// The image-file entry points: probe a file, set up a document of image
// files, and write one page of an image file.
#pragma once

#include <cstdint>

#include "pellucid.h"

namespace pellucid {

int32_t ProbeImagePath(const char* path, int32_t page, PellucidImageFacts* facts);
int32_t SetupImageDocument(int32_t type, const char* password, const DocumentDate* date,
                           const PellucidDocumentInfo* info);
int32_t WriteImageFilePage(const char* path, int32_t page, const PellucidPageOptions* options);

}  // namespace pellucid
