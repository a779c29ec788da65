// SPDX-License-Identifier: Apache-2.0
// Objects from tokens: dictionaries, arrays, strings, names, numbers and
// references, and the "N G obj ... endobj" frame around an indirect object.
#pragma once

#include <cstdint>

#include "pdfread/lexer.h"
#include "pdfread/pdf_object.h"
#include "pdfread/read_error.h"

namespace pellucid::pdfread {

// Arrays and dictionaries nest at most this deep.
inline constexpr int kMaxNesting = 64;

// How much of an object is built. kOutline: of a dictionary (or a
// stream's) at the top, only the entries that say what the object is
// (/Type, /Kids, /Length), the others read past as SkipObject does, and no
// raw bytes of the whole; so a page tree's walk need not build every page.
// Either accepts and refuses the same bytes.
enum class ParseScope { kWhole, kOutline };

// One direct object at the lexer's position.
ReadError ParseObject(Lexer& lexer, PdfObject* object, ParseScope scope = ParseScope::kWhole);

// Reads past one direct object without building it, refusing what
// ParseObject refuses: the lexer's position ends where ParseObject's would.
ReadError SkipObject(Lexer& lexer);

// The indirect object whose "N G obj" begins at the lexer's position. A
// stream's data is not read: its offset is set, and its /Length when that is
// a direct integer (otherwise the caller resolves it). A frame that does not
// name the expected number and generation is refused.
ReadError ParseIndirectObject(Lexer& lexer, ObjectRef expected, PdfObject* object,
                              ParseScope scope = ParseScope::kWhole);

}  // namespace pellucid::pdfread
