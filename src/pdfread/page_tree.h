// SPDX-License-Identifier: Apache-2.0
// The page tree of an opened document: its nodes and its pages in tree
// order, each page with the node that holds it. Nested trees, indirect
// /Kids arrays and any generation are followed; a tree that reaches a node
// or page twice, or whose /Count is not its number of pages, is refused.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pdfread/pdf_document.h"

namespace pellucid::pdfread {

struct PageTreeNode {
    ObjectRef ref;
    int32_t parent = -1;            // index of the parent node; -1 for the root
    PdfObject dictionary;           // as read (with /Kids as it stood: maybe a reference)
    std::vector<ObjectRef> kids;    // the /Kids entries, resolved when indirect
    std::vector<bool> kid_is_node;  // whether each kid is a node (else a page)
    std::vector<int32_t> kid_index; // index into nodes or pages
    uint64_t page_count = 0;        // pages under the node
};

struct PageTreePage {
    ObjectRef ref;
    int32_t parent = -1;            // index of the node whose /Kids list it
    uint32_t index_in_parent = 0;
};

struct PageTree {
    ObjectRef catalog;
    std::vector<PageTreeNode> nodes;  // nodes[0] is the root
    std::vector<PageTreePage> pages;  // in page order
};

// A page tree this deep is refused (a bound on hostile files).
inline constexpr int kMaxPageTreeDepth = 256;

ReadError ReadPageTree(PdfDocument& document, PageTree* tree);

// The value of an inheritable attribute (Resources, MediaBox, CropBox,
// Rotate) that node would pass to a new kid: its own entry or its nearest
// ancestor's; nullptr when none has it.
const PdfObject* InheritedAttribute(const PageTree& tree, int32_t node, std::string_view key);

}  // namespace pellucid::pdfread
