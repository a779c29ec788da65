// SPDX-License-Identifier: Apache-2.0
// The structure reader's view of a file being opened for append or queried
// for its page order, and the tests that decide the route: the library's
// own layout (fast route), the general layout whose update the old format
// describes exactly, or any other PDF (the general update).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "append/append_plan.h"
#include "append/scan_primitives.h"
#include "security/standard_security.h"
#include "pdfread/page_tree.h"
#include "platform/platform.h"

namespace pellucid {

struct StructureView {
    // The file through bounded windows, for the reader and the old walks
    // alike (Bytes()), so that memory stays that of a few windows whatever
    // they look at, and a file that another program shortens meanwhile
    // fails a read (source.Failed()) instead of killing the process, as a
    // shared mapping of it would.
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
    // An encrypted file's object stream was needed before its key was
    // known: the reader refused it rather than read its encrypted bytes.
    bool key_needed = false;
    // The bytes the file lacks at its end when its last revision is whole
    // but its "%%EOF" is missing or cut short: the rest of the marker and
    // its line end, in the line end of its startxref line. Empty otherwise.
    std::string end_completion;

    // The old walks' buffer over the source (file_size is below 4 GiB:
    // the callers check).
    ScanBuffer Bytes() { return ScanBuffer{nullptr, static_cast<uint32_t>(file_size), &source}; }
};

// Reads the file's structure through bounded windows (the file position is
// left alone). The view keeps a pointer to itself: it is not to be moved.
// With
// read_encrypted, an encrypted file is read too (its dictionaries; the
// page tree holds no stream), and the view says it is encrypted; its object
// streams are refused (key_needed) until a key is given.
std::unique_ptr<StructureView> ReadStructure(platform::FileHandle file, bool read_encrypted = false);

// The library's own layout, as the fast route serves it: trailer /Root 1 0 R
// and /Info 3 0 R, object 2 a flat Pages node of page objects (the ones
// the old scan found) without inherited attributes, and (with_info) an Info
// object of three plain literal strings (and /ModDate) that the scan read
// whole.
bool IsLibraryLayout(StructureView& view, const AppendPlan& scanned, bool with_info);
// The general layout whose update the firmware route writes correctly: the
// same conditions with the numbers the scan read from the file, a table
// (no stream) as the last section, and /Size above every number in use.
bool IsPlainFirmwareLayout(StructureView& view, const AppendPlan& scanned);

// The append open's and the page order query's code for a refusal of the
// reader; notes the reader's detail of it as the call's failure.
int32_t CodeForReadError(pdfread::ReadError error);

// The code for a file the old walks refused with walk_code and the reader
// refused too (view.error): the reader's where the walks stopped at a tail
// they do not read (LF line ends, a cross-reference stream) but the reader
// found the section it points to, or where the walks found no catalog
// because a section, object or stream is malformed; else the walks' code,
// as such a file was always answered.
// The walks' code is noted with the numbers they read into facts.
int32_t RefusalCode(const StructureView& view, int32_t walk_code, const AppendPlan& facts);
// Notes why the old walks refused the file with code, with the numbers
// they had read (facts) where the code is about them.
void NoteWalkRefusal(int32_t code, const StructureView& view, const AppendPlan& facts);

// The page tree of an encrypted view (ReadStructure with read_encrypted).
// Without a password (null): the tree as the reader read it, or
// PELLUCID_E_ENCRYPTED where it lies in encrypted object streams. With
// one: checks it (CheckFilePassword; *key gets the file key) and reads the
// tree again with the object streams decrypted. Answers
// PELLUCID_APPEND_FIRMWARE when the tree is read.
int32_t ReadEncryptedTree(StructureView& view, const char* password, ObjectKey* key);

}  // namespace pellucid
