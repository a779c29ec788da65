// SPDX-License-Identifier: Apache-2.0
// The data of a structure stream: its bytes, checked to end where the
// stream says, and decoded (no filter, or Flate with a predictor).
#pragma once

#include <cstddef>
#include <string>

#include "pdfread/byte_source.h"
#include "pdfread/pdf_object.h"
#include "pdfread/read_error.h"

namespace pellucid::pdfread {

// Decoded structure streams are refused beyond this size.
inline constexpr size_t kMaxStructureStream = 512u * 1024 * 1024;

// stream: a kStream object whose stream_length is known, read from source.
ReadError ReadStreamData(ByteSource& source, const PdfObject& stream, size_t max_output, std::string* out);

}  // namespace pellucid::pdfread
