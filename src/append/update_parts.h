// SPDX-License-Identifier: Apache-2.0
// The parts of the general update (append/general_update.h), each adding
// its objects to the update's bytes: the new versions of the page tree
// nodes, of Info and the XMP metadata, and the cross-reference section
// with the trailer. The update goes to the file in one write, objects
// first, so a write cut short leaves no complete update.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "append/general_update.h"
#include "platform/platform.h"
#include "security/standard_security.h"
#include "writer/page_list.h"
#include "writer/update_section.h"

namespace pellucid {

// The update's bytes as they are gathered, and the objects in them.
struct UpdateText {
    uint64_t start = 0;  // the file offset of the first byte
    const ObjectKey* key = nullptr;  // an encrypted file's (the append plan's), else null
    std::string bytes;
    std::vector<SectionEntry> objects;

    uint64_t Offset() const { return start + bytes.size(); }
    // Adds an object's text, recording where it begins.
    void AddObject(pdfread::ObjectRef ref, const std::string& text) {
        objects.push_back({ref.number, ref.generation, Offset()});
        bytes += text;
    }
};

// The appended pages' place in the tree: the node that takes their new
// node, and where among its kids. position is -1 or 0 to the page count.
struct NodePlace {
    int32_t holder = 0;
    size_t slot = 0;
};
NodePlace PlaceOfNewNode(const pdfread::PageTree& tree, int32_t position);

// The new node of the written pages of pages (numbered after
// plan.node_number), and new versions of the holder and its ancestors:
// every entry as it was, but /Kids (the holder's, with the new node) and
// /Count. Answers 1 or PELLUCID_E_WRITE_PAGES.
int32_t AddPageTreeVersions(const GeneralUpdate& plan, const PageList& pages, NodePlace place, UpdateText* text);

// Info (every old entry token for token, /ModDate now) under info_ref,
// and the XMP metadata's new version with the same date. Answers 1 or
// PELLUCID_E_WRITE_INFO.
int32_t AddInfoVersions(const GeneralUpdate& plan, pdfread::ObjectRef info_ref, const platform::LocalTime& now,
                        UpdateText* text);

// The section of every object in text, with the trailer: /Root and every
// document entry as they were, /Info, /Prev, /ID with its first element
// kept. next: the first number after the update's objects. Answers 1 or
// PELLUCID_E_WRITE_XREF.
int32_t AddSection(const GeneralUpdate& plan, pdfread::ObjectRef info_ref, uint64_t next,
                   const platform::LocalTime& now, UpdateText* text);

// A literal text as the string token of object r: itself in a plain file,
// encrypted (as a hex string) under the object's key in an RC4 file, under
// the file key in an AES-256 one.
// key: the file's, or null for a plain file.
bool StringToken(const ObjectKey* key, pdfread::ObjectRef r, const std::string& text, std::string* token);
// The value token of an entry of object r as its new version holds it: the
// bytes as read, but for an object read from an encrypted file's object
// stream, whose strings (read plain) are encrypted as the strings of an
// object of their own.
bool ValueToken(const GeneralUpdate& plan, const ObjectKey* key, pdfread::ObjectRef r,
                const pdfread::PdfObject& value, std::string* token);

std::string RefText(pdfread::ObjectRef r);

}  // namespace pellucid
