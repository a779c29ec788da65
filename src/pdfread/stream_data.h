// SPDX-License-Identifier: Apache-2.0
// The data of a structure stream: its bytes, checked to end where the
// stream says, and decoded (no filter, or Flate with a predictor).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "pdfread/byte_source.h"
#include "pdfread/pdf_object.h"
#include "pdfread/read_error.h"

namespace pellucid::pdfread {

// Decoded structure streams are refused beyond this size.
inline constexpr size_t kMaxStructureStream = 512u * 1024 * 1024;

// Turns a stream's stored bytes into its plain ones, in place (the standard
// security handler's decryption); false for bytes that do not decrypt.
using StreamDecryption = std::function<bool(std::string* data)>;

// stream: a kStream object whose stream_length is known, read from source.
// decrypt, when given, runs on the stored bytes before any filter.
ReadError ReadStreamData(ByteSource& source, const PdfObject& stream, size_t max_output, std::string* out,
                         const StreamDecryption* decrypt = nullptr);

}  // namespace pellucid::pdfread
