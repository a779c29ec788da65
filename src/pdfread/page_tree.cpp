// SPDX-License-Identifier: Apache-2.0
#include "pdfread/page_tree.h"

#include <set>

#include "pdfread/read_detail.h"

namespace pellucid::pdfread {
namespace {

// What a kid of the tree is: a node has /Type /Pages, a page /Type /Page.
// A dictionary without /Type is a node when it has /Kids.
enum class KidKind { kNode, kPage, kOther };

// A stream also passes IsDictionary, so it is ruled out by its kind first. A /Type that is present
// but not one of the two names, including one given as a reference, makes the kid kOther; /Kids is
// consulted only when /Type is absent.
KidKind KindOf(const PdfObject& o) {
    if (!o.IsDictionary() || o.kind == PdfObject::Kind::kStream) return KidKind::kOther;
    const PdfObject* type = o.Get("Type");
    if (type != nullptr) {
        if (type->IsName("Pages")) return KidKind::kNode;
        if (type->IsName("Page")) return KidKind::kPage;
        return KidKind::kOther;
    }
    return o.Get("Kids") != nullptr ? KidKind::kNode : KidKind::kPage;
}

// One level of the depth-first walk. node is an index, not a pointer, because tree->nodes grows
// and may move during the walk. next_kid is the position still to visit and equals kids.size()
// once the node is finished.
struct Frame {
    int32_t node;
    size_t next_kid;
    int depth;
};

}  // namespace

// Climbs the parent links until an entry is found; the root's parent of -1 ends the loop, and a
// negative node gives nullptr at once. An entry whose value is an explicit null still counts as
// found and stops the climb. The result points into tree, so it lasts only as long as that node's
// dictionary stays unchanged.
const PdfObject* InheritedAttribute(const PageTree& tree, int32_t node, std::string_view key) {
    for (int32_t n = node; n >= 0; n = tree.nodes[static_cast<size_t>(n)].parent)
        if (const PdfObject* v = tree.nodes[static_cast<size_t>(n)].dictionary.Get(key); v != nullptr) return v;
    return nullptr;
}

ReadError ReadPageTree(PdfDocument& document, PageTree* tree) {
    *tree = PageTree{};
    const PdfObject* root_ref = document.Trailer().Get("Root");
    if (root_ref == nullptr || root_ref->kind != PdfObject::Kind::kReference)
        return Refuse(ReadError::kBadTrailer, "the last trailer has no /Root reference");
    tree->catalog = root_ref->ref;
    PdfObject catalog;
    if (const ReadError e = document.Resolve(root_ref->ref, &catalog); e != ReadError::kNone) return e;
    const PdfObject* pages = catalog.Get("Pages");
    if (catalog.kind != PdfObject::Kind::kDictionary || pages == nullptr ||
        pages->kind != PdfObject::Kind::kReference)
        return Refuse(ReadError::kBadCatalog, "the catalog, object %u, is not a dictionary with a /Pages reference",
                      root_ref->ref.number);

    std::set<uint32_t> seen;  // every node, page and Kids array reached
    auto add_node = [&](ObjectRef ref, int32_t parent, PdfObject&& dict) -> ReadError {
        PageTreeNode node;
        node.ref = ref;
        node.parent = parent;
        node.dictionary = std::move(dict);
        const PdfObject* kids = node.dictionary.Get("Kids");
        if (kids == nullptr)
            return Refuse(ReadError::kBadPageTree, "page tree node %u has no /Kids", ref.number);
        PdfObject array;
        if (kids->kind == PdfObject::Kind::kReference) {
            if (!seen.insert(kids->ref.number).second)
                return Refuse(ReadError::kPageTreeLoop, "the page tree loops at object %u (the /Kids of node %u)",
                              kids->ref.number, ref.number);
            if (const ReadError e = document.Resolve(kids->ref, &array); e != ReadError::kNone) return e;
        } else {
            array = *kids;
        }
        if (array.kind != PdfObject::Kind::kArray)
            return Refuse(ReadError::kBadPageTree, "the /Kids of page tree node %u is not an array", ref.number);
        for (const PdfObject& kid : array.items) {
            if (kid.kind != PdfObject::Kind::kReference)
                return Refuse(ReadError::kBadPageTree, "the /Kids of page tree node %u holds a non-reference",
                              ref.number);
            node.kids.push_back(kid.ref);
        }
        tree->nodes.push_back(std::move(node));
        return ReadError::kNone;
    };

    PdfObject root;
    if (const ReadError e = document.Resolve(pages->ref, &root); e != ReadError::kNone) return e;
    if (KindOf(root) != KidKind::kNode)
        return Refuse(ReadError::kBadPageTree, "the /Pages of the catalog, object %u, is not a page tree node",
                      pages->ref.number);
    seen.insert(pages->ref.number);
    if (const ReadError e = add_node(pages->ref, -1, std::move(root)); e != ReadError::kNone) return e;

    std::vector<Frame> stack{{0, 0, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        PageTreeNode* node = &tree->nodes[static_cast<size_t>(f.node)];
        if (f.next_kid == node->kids.size()) {
            // The node is complete: its pages are known, and so must its /Count be.
            const PdfObject* count = node->dictionary.Get("Count");
            PdfObject value;
            if (count == nullptr)
                return Refuse(ReadError::kCountMismatch, "page tree node %u has no /Count (it holds %" PRIu64
                              " pages)", node->ref.number, node->page_count);
            if (const ReadError e = document.Follow(*count, &value); e != ReadError::kNone) return e;
            if (value.kind != PdfObject::Kind::kInteger || value.integer < 0 ||
                static_cast<uint64_t>(value.integer) != node->page_count)
                return value.kind == PdfObject::Kind::kInteger
                           ? Refuse(ReadError::kCountMismatch,
                                    "page tree node %u has /Count %" PRId64 " but holds %" PRIu64 " pages",
                                    node->ref.number, value.integer, node->page_count)
                           : Refuse(ReadError::kCountMismatch, "page tree node %u has a /Count that is not a number",
                                    node->ref.number);
            const uint64_t done = node->page_count;
            const int32_t parent = node->parent;
            stack.pop_back();
            if (parent >= 0) tree->nodes[static_cast<size_t>(parent)].page_count += done;
            continue;
        }
        const size_t k = f.next_kid++;
        const ObjectRef ref = node->kids[k];
        if (!seen.insert(ref.number).second)
            return Refuse(ReadError::kPageTreeLoop, "the page tree loops at object %u (reached twice, from node %u)",
                          ref.number, node->ref.number);
        // What the kid is, first: a page's dictionary is not kept, so only
        // a node is built whole.
        PdfObject kid;
        if (const ReadError e = document.ResolveOutline(ref, &kid); e != ReadError::kNone) return e;
        if (KindOf(kid) == KidKind::kNode)
            if (const ReadError e = document.Resolve(ref, &kid); e != ReadError::kNone) return e;
        node = &tree->nodes[static_cast<size_t>(f.node)];
        switch (KindOf(kid)) {
            case KidKind::kPage: {
                PageTreePage page;
                page.ref = ref;
                page.parent = f.node;
                page.index_in_parent = static_cast<uint32_t>(k);
                node->kid_is_node.push_back(false);
                node->kid_index.push_back(static_cast<int32_t>(tree->pages.size()));
                tree->pages.push_back(page);
                ++node->page_count;
                break;
            }
            case KidKind::kNode: {
                if (f.depth + 1 >= kMaxPageTreeDepth)
                    return Refuse(ReadError::kTooDeep, "the page tree is deeper than %d levels at object %u",
                                  kMaxPageTreeDepth, ref.number);
                const auto index = static_cast<int32_t>(tree->nodes.size());
                node->kid_is_node.push_back(true);
                node->kid_index.push_back(index);
                const int32_t parent = f.node;
                const int depth = f.depth + 1;
                if (const ReadError e = add_node(ref, parent, std::move(kid)); e != ReadError::kNone) return e;
                stack.push_back({index, 0, depth});
                break;
            }
            case KidKind::kOther:
                return Refuse(ReadError::kBadPageTree, "object %u in the /Kids of node %u is neither a page nor a node",
                              ref.number, node->ref.number);
        }
    }
    return ReadError::kNone;
}

}  // namespace pellucid::pdfread
