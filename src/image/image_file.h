// SPDX-License-Identifier: Apache-2.0
// Any page image file: its kind from its first bytes, then the reader of
// that kind.
#pragma once

#include <cstdint>
#include <string>

#include "image/image_plan.h"
#include "image/sized_source.h"

namespace pellucid {

ImageFileKind SniffImageKind(SizedSource& source);

// What page (0-based) of the file is and what writing it does; false when
// it cannot be written (facts->refusal says why in plain words).
bool ProbeImageFile(SizedSource& source, uint32_t page, ImageFacts* facts);

// Makes page ready to write, or refuses it in plain words.
bool ReadImagePage(SizedSource& source, uint32_t page, ImagePage* out, std::string* refusal);

// Every byte of one of the page's streams into sink, in order: the pieces
// (file ranges read from file, bit order reversed where the stream says so)
// or what its maker makes. For writers other than the native one (the
// engine's), which need not know where a stream's bytes come from.
bool PutStreamBytes(ByteSource& file, const ImageStream& stream, ByteSink& sink);

}  // namespace pellucid
