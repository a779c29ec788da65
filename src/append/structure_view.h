// SPDX-License-Identifier: Apache-2.0
// The structure reader's view of a file being opened for append or queried
// for its page order, and the tests that decide the route: the library's
// own layout (fast route), the general layout whose update the old format
// describes exactly, or any other PDF (the general update).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "append/append_state.h"
#include "pdfread/page_tree.h"
#include "platform/file_window.h"
#include "platform/platform.h"

namespace pellucid {

struct StructureView {
    // The file's bytes for the old walks: a read-only mapping where the
    // system gives one. The reader reads through bounded windows, so that
    // its memory stays that of a few windows whatever it looks at.
    platform::FileMapping mapping;
    pdfread::FileSource source;
    pdfread::PdfDocument document;
    pdfread::PageTree tree;
    pdfread::ReadError error = pdfread::ReadError::kNone;
    uint64_t file_size = 0;
    bool ends_with_line_end = false;
    // Whether the old walks could read the file at all: its last section is
    // a table and its startxref line ends in CR LF. Where they cannot, they
    // are not run (they would search the whole file for what is not there).
    bool walkable = false;
    // The trailer names /Encrypt and the caller asked to read it all the
    // same (an append with the password).
    bool encrypted = false;
    // The bytes the file lacks at its end when its last revision is whole
    // but its "%%EOF" is missing or cut short: the rest of the marker and
    // its line end, in the line end of its startxref line. Empty otherwise.
    std::string end_completion;
};

// Reads the file's structure through a mapping or bounded windows (the file
// position is left alone). The view keeps a pointer to itself: it is not to
// be moved. Release its mapping before the file is written to. With
// read_encrypted, an encrypted file is read too (its dictionaries; the
// page tree holds no stream), and the view says it is encrypted.
std::unique_ptr<StructureView> ReadStructure(platform::FileHandle file, bool read_encrypted = false);

// The library's own layout, as the fast route serves it: trailer /Root 1 0 R
// and /Info 3 0 R, object 2 a flat Pages node of page objects (the ones
// the old scan found) without inherited attributes, and (with_info) an Info
// object of three plain literal strings (and /ModDate) that the scan read
// whole.
bool IsLibraryLayout(StructureView& view, const AppendState& scanned, bool with_info);
// The general layout whose update the firmware route writes correctly: the
// same conditions with the numbers the scan read from the file, a table
// (no stream) as the last section, and /Size above every number in use.
bool IsPlainFirmwareLayout(StructureView& view, const AppendState& scanned);

// The append open's and the page order query's code for a refusal of the
// reader.
int32_t CodeForReadError(pdfread::ReadError error);

}  // namespace pellucid
