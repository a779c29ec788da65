// SPDX-License-Identifier: Apache-2.0
// The general update's page tree: the appended pages under a new node of
// their own, inserted where the page position is, and new versions of the
// nodes above it with their /Count.
#include <string>
#include <vector>

#include "append/update_parts.h"
#include "pellucid.h"
#include "writer/added_pages_node.h"
#include "writer/object_numbers.h"
#include "writer/object_version.h"

namespace pellucid {

using pdfread::ObjectRef;
using pdfread::PdfObject;

// Places the appended pages in the page tree and rewrites the nodes this affects. PlaceOfNewNode
// turns a page position into a holder node and a kid slot: position 2 takes the slot of the third
// page, so the new node lands just before it, while -1 or the page count goes after the last page.
// A tree without pages gets the node at the end of its first node's kids. AddPageTreeVersions then
// emits the new node and climbs from the holder through the parents, adding to each node's count.
NodePlace PlaceOfNewNode(const pdfread::PageTree& tree, int32_t position) {
    NodePlace place;
    place.slot = tree.nodes.empty() ? 0 : tree.nodes[0].kids.size();
    const auto count = static_cast<int64_t>(tree.pages.size());
    if (count == 0) return place;
    if (position == -1 || position == count) {
        const pdfread::PageTreePage& last = tree.pages.back();
        place.holder = last.parent;
        place.slot = last.index_in_parent + 1;
    } else {
        const pdfread::PageTreePage& at = tree.pages[static_cast<size_t>(position)];
        place.holder = at.parent;
        place.slot = at.index_in_parent;
    }
    return place;
}

int32_t AddPageTreeVersions(const GeneralUpdate& plan, const PageList& pages, NodePlace place, UpdateText* text) {
    const pdfread::PageTree& tree = plan.tree;
    const uint32_t node_number = plan.node_number;
    const pdfread::PageTreeNode& holder = tree.nodes[static_cast<size_t>(place.holder)];

    // Pages that failed keep their numbers but are left out; so are the
    // extra slots of numbers that a page with a soft mask or a profile takes.
    AddedPagesNode node;
    node.number = node_number;
    node.parent = RefText(holder.ref);
    // The counter advances for skipped records too, so that each page's number still follows from
    // its place in the list.
    int64_t k = 1;
    for (const PageRecord* r = pages.Head(); r != nullptr; r = r->next, ++k)
        if (r->written && !r->auxiliary) node.pages.push_back(static_cast<uint64_t>(PageObjectAfter(node_number, k)));
    // The new node inherits from the holder and its ancestors, so a /Rotate there would turn the
    // added pages too. An integer 0 turns nothing and needs no neutralising.
    if (const PdfObject* rotate = pdfread::InheritedAttribute(tree, place.holder, "Rotate");
        rotate != nullptr && !(rotate->kind == PdfObject::Kind::kInteger && rotate->integer == 0))
        node.neutral_rotate = true;
    node.neutral_crop_box = pdfread::InheritedAttribute(tree, place.holder, "CropBox") != nullptr;
    text->AddObject({node_number, 0}, AddedPagesNodeObject(node));
    const uint64_t added = node.pages.size();

    for (int32_t at = place.holder; at >= 0; at = tree.nodes[static_cast<size_t>(at)].parent) {
        const pdfread::PageTreeNode& old = tree.nodes[static_cast<size_t>(at)];
        std::vector<EntryText> entries;
        bool wrote_kids = false;
        for (const pdfread::DictEntry& e : old.dictionary.entries) {
            // Dropped here and appended after the loop with the new total, so the node never
            // carries two counts.
            if (e.first == "Count") continue;
            if (e.first == "Kids" && at == place.holder) {
                std::string kids = "[";
                // Runs one step past the last kid so that a slot equal to the kid count is
                // reached. With kids 4 and 5, slot 1 and node 12, the result is [ 4 0 R 12 0 R 5 0
                // R].
                for (size_t i = 0; i <= old.kids.size(); ++i) {
                    if (i == place.slot) kids += std::string(i ? " " : "") + std::to_string(node_number) + " 0 R";
                    if (i < old.kids.size()) kids += " " + RefText(old.kids[i]);
                }
                entries.push_back({"/Kids", kids + "]"});
                wrote_kids = true;
                continue;
            }
            std::string value;
            if (!ValueToken(plan, text->key, old.ref, e.second, &value)) return PELLUCID_E_WRITE_PAGES;
            entries.push_back({e.key_raw, value});
        }
        // Without /Kids in the holder nothing would refer to the new node, yet the counts would
        // include its pages.
        if (!wrote_kids && at == place.holder) return PELLUCID_E_WRITE_PAGES;
        // Every node up to the root grows by the pages written: 10 pages and 3 added give 13.
        entries.push_back({"/Count", std::to_string(old.page_count + added)});
        text->AddObject(old.ref, DictionaryVersion(old.ref.number, old.ref.generation, entries));
    }
    return PELLUCID_APPEND_FAST;
}

}  // namespace pellucid
