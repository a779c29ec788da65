// SPDX-License-Identifier: Apache-2.0
// The update for PDFs of any layout, read by the structure reader: the
// appended pages go under a new Pages node of their own, inserted at the
// page position in the node that holds that position; that node and its
// ancestors get new versions with their /Count; Info gets a new version
// keeping every entry token for token, with /ModDate; the section is in the
// file's own form (a table, or a cross-reference stream) with /Prev, /ID
// (its first element kept) and /Size counted as the standard counts it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "pdfread/page_tree.h"
#include "platform/platform.h"
#include "security/standard_security.h"

namespace pellucid {

struct DocumentContext;

struct GeneralUpdate {
    pdfread::PageTree tree;
    pdfread::PdfObject trailer;  // the newest trailer
    bool stream_form = false;    // the newest section is a cross-reference stream
    uint64_t startxref = 0;
    bool has_info = false;       // Info is an object of the file, to get a new version
    pdfread::ObjectRef info_ref;
    pdfread::PdfObject info;     // its dictionary (empty when the file has none)
    uint32_t node_number = 0;    // the new Pages node of the appended pages
    int64_t old_size = 0;        // /Size of the newest trailer
    // The catalog's XMP metadata, when it is an unfiltered or Flate stream:
    // a new version (unfiltered) takes the modification date, so that it
    // agrees with Info.
    bool has_metadata = false;
    pdfread::ObjectRef metadata_ref;
    pdfread::PdfObject metadata;  // its dictionary
    std::string metadata_text;
    // The numbers of the page tree nodes and the Info object that sit in
    // object streams: in an encrypted file their strings were read plain
    // (their stream was encrypted as a whole) and are encrypted when their
    // new versions are written.
    std::set<uint32_t> packed;
};

// Reads what the update needs from an opened document whose page tree has
// been read. The new node takes the number after every number in use (and
// after /Size - 1); the pages follow it. key: the file key of an encrypted
// document (its metadata is decrypted to be read), else null.
pdfread::ReadError PlanGeneralUpdate(pdfread::PdfDocument& document, pdfread::PageTree&& tree,
                                     GeneralUpdate* plan, const ObjectKey* key = nullptr);

// Writes the update at the end of the output file, after the pages in
// doc.pages, with the new pages at position (-1: after the last page; 0 to
// the page count: before that page). Answers 1, or the append close's codes
// (20 for a position out of range, 21, 22, 23 for a failed write).
// In an encrypted file (the append plan holds its key) the new strings and
// the new metadata are encrypted (strings under their objects' keys or the
// AES-256 file key), and /ID stays as it is.
int32_t WriteGeneralUpdate(DocumentContext& doc, const GeneralUpdate& plan, int32_t position,
                           const platform::LocalTime& now);

}  // namespace pellucid
