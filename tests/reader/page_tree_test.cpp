// SPDX-License-Identifier: Apache-2.0
// Page trees: nested nodes, indirect /Kids arrays, generations, and the
// trees a reader must refuse rather than guess at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfread/object_parser.h"
#include "pdfread/page_tree.h"
#include "reader/reader_builder.h"

namespace pellucid::pdfread {
namespace {

// Builds small PDF files from lists of objects, reads their page trees and checks the pages, nodes
// and inherited values, or the exact error. ReadTree does the building, opening and reading, and
// hands back the error together with whatever tree was read, so a test looks at the error before
// it relies on the tree. The last test needs no file: it parses single object bodies twice, whole
// and in outline, and holds the two results against each other.
struct TreeResult {
    ReadError error = ReadError::kNone;
    PageTree tree;
};

TreeResult ReadTree(const std::vector<BuiltObject>& objects) {
    PdfText pdf;
    for (const BuiltObject& o : objects) pdf.Add(o);
    // The trailer names 1 0 as the root, so each list of objects has to supply its catalog as
    // object 1.
    pdf.Section("<< /Size 100 /Root 1 0 R >>");
    static std::string keep;  // the source reads from it while the tree is read
    keep = pdf.Text();
    MemorySource s(keep);
    PdfDocument doc;
    TreeResult r;
    r.error = doc.Open(s);
    // When opening fails, its error is the one returned and the tree stays empty.
    if (r.error == ReadError::kNone) r.error = ReadPageTree(doc, &r.tree);
    return r;
}

std::vector<uint32_t> PageNumbers(const PageTree& tree) {
    std::vector<uint32_t> n;
    for (const PageTreePage& p : tree.pages) n.push_back(p.ref.number);
    return n;
}

TEST(PageTree, NestedNodesGiveThePagesInTreeOrder) {
    // A third value in an entry is the object's generation, matching references such as 4 1 R. The
    // root's kids are a node, a page and a node: 3 gives 11 and 12, then comes 10 itself, then 4
    // gives 13 and 14 through the array in object 5. The order therefore follows the tree, not the
    // object numbers.
    const TreeResult r = ReadTree({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 10 0 R 4 1 R] /Count 5 /Rotate 90 >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [11 0 R 12 0 R] /Count 2 >>"},
        {4, "<< /Type /Pages /Parent 2 0 R /Kids 5 0 R /Count 2 /MediaBox [0 0 10 10] >>", 1},
        {5, "[13 0 R 14 2 R]"},
        {10, "<< /Type /Page /Parent 2 0 R >>"},
        {11, "<< /Type /Page /Parent 3 0 R >>"},
        {12, "<< /Type /Page /Parent 3 0 R >>"},
        {13, "<< /Type /Page /Parent 4 1 R >>"},
        {14, "<< /Type /Page /Parent 4 1 R >>", 2},
    });
    ASSERT_EQ(r.error, ReadError::kNone) << ReadErrorText(r.error);
    EXPECT_EQ(PageNumbers(r.tree), (std::vector<uint32_t>{11, 12, 10, 13, 14}));
    EXPECT_EQ(r.tree.pages[4].ref.generation, 2u);
    // The nodes are 2, 3 and 4; object 5 is only an array and adds none.
    EXPECT_EQ(r.tree.nodes.size(), 3u);
    EXPECT_EQ(r.tree.nodes[0].page_count, 5u);
    const int32_t last = r.tree.pages[4].parent;
    EXPECT_EQ(r.tree.nodes[static_cast<size_t>(last)].ref, (ObjectRef{4, 1}));
    // The index counts within the parent's own /Kids, so page 14 has 1 there although it is at 4
    // in the whole tree.
    EXPECT_EQ(r.tree.pages[4].index_in_parent, 1u);
    // The search starts at a node's index, not a page's. /Rotate is absent from node 4 and is
    // found on the root above it, while /MediaBox is on node 4 itself.
    EXPECT_EQ(InheritedAttribute(r.tree, last, "Rotate")->integer, 90);
    EXPECT_EQ(InheritedAttribute(r.tree, last, "MediaBox")->raw, "[0 0 10 10]");
}

TEST(PageTree, MalformedTreesAreRefused) {
    const BuiltObject catalog{1, "<< /Type /Catalog /Pages 2 0 R >>"};
    const BuiltObject page{10, "<< /Type /Page /Parent 2 0 R >>"};
    struct Case {
        const char* name;
        std::vector<BuiltObject> objects;
        ReadError expected;
    };
    // Several cases keep the other checks satisfied so that one rule alone can refuse them. The
    // page listed twice has a /Count of 2 that agrees with its kids, and /Kids 5 comes with a
    // /Count of 0. In the root kids case, node 3 rightly counts 2 pages but the root says 1, the
    // number of its direct kids.
    const std::vector<Case> cases = {
        {"a node that holds itself", {catalog, {2, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}}, ReadError::kPageTreeLoop},
        {"a page listed twice", {catalog, {2, "<< /Type /Pages /Kids [10 0 R 10 0 R] /Count 2 >>"}, page},
         ReadError::kPageTreeLoop},
        {"a cycle through a child",
         {catalog, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}},
         ReadError::kPageTreeLoop},
        {"a /Count that counts root kids, not pages",
         {catalog, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>"}, page, {11, "<< /Type /Page >>"}},
         ReadError::kCountMismatch},
        {"no /Count", {catalog, {2, "<< /Type /Pages /Kids [10 0 R] >>"}, page}, ReadError::kCountMismatch},
        {"a kid that is no reference", {catalog, {2, "<< /Type /Pages /Kids [10] /Count 1 >>"}}, ReadError::kBadPageTree},
        {"a kid that is missing", {catalog, {2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>"}}, ReadError::kBadPageTree},
        {"a kid of the wrong generation",
         {catalog, {2, "<< /Type /Pages /Kids [10 1 R] /Count 1 >>"}, page}, ReadError::kBadPageTree},
        {"a form field with /Kids as the root",
         {catalog, {2, "<< /FT /Btn /Kids [10 0 R] /Type /Annot >>"}, page}, ReadError::kBadPageTree},
        {"no /Pages in the catalog", {{1, "<< /Type /Catalog >>"}}, ReadError::kBadCatalog},
        {"Kids not an array", {catalog, {2, "<< /Type /Pages /Kids 5 /Count 0 >>"}}, ReadError::kBadPageTree},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadTree(c.objects).error, c.expected) << c.name;
}

TEST(PageTree, DeepTreesAreBounded) {
    std::vector<BuiltObject> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    const unsigned depth = kMaxPageTreeDepth + 5;
    // Node 2 + i points to 3 + i, so the last node points to 2 + depth, the page added after the
    // loop. Each /Count of 1 is right, which leaves depth as the only reason to refuse the tree.
    for (unsigned i = 0; i < depth; ++i)
        objects.push_back({2 + i, "<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] /Count 1 >>"});
    objects.push_back({2 + depth, "<< /Type /Page >>"});
    EXPECT_EQ(ReadTree(objects).error, ReadError::kTooDeep);
}

// The walk reads each kid in outline first: it must accept, refuse and
// end where the whole object does, and keep what says what the kid is.
TEST(PageTree, AnOutlineIsReadAsTheWholeObjectIs) {
    // The broken values and the 70 nested arrays sit under keys an outline does not keep, so
    // skipping a value must still find the errors that parsing it would. The last two bodies are
    // valid objects but no dictionaries.
    const std::string bodies[] = {
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R >> >> >>",
        "<< /Kids [3 0 R 4 0 R] /Count 2 /Type /Pages >>",
        "<< /Contents 6 0 R /Annots [<< /A (x) >>] >>",
        "<< /Length 12 /Filter /FlateDecode >>",
        "<< /Type /Page /Bad [1 2 >>",
        "<< /Type /Page /MediaBox [0 0 612 792] /Odd ) >>",
        "<< /Type /Page /Deep " + std::string(70, '[') + std::string(70, ']') + " >>",
        "<< 5 /Type >>",
        "[/Type /Page]",
        "/Page",
    };
    for (const std::string& body : bodies) {
        MemorySource whole_source(body), outline_source(body);
        Lexer whole_lexer(whole_source, 0), outline_lexer(outline_source, 0);
        PdfObject whole, outline;
        const ReadError whole_error = ParseObject(whole_lexer, &whole);
        const ReadError outline_error = ParseObject(outline_lexer, &outline, ParseScope::kOutline);
        EXPECT_EQ(outline_error, whole_error) << body;
        // Checked before the failures are passed over, so both parses must stop at the same byte
        // even when they refuse the body.
        EXPECT_EQ(outline_lexer.Position(), whole_lexer.Position()) << body;
        if (whole_error != ReadError::kNone) continue;
        EXPECT_EQ(outline.kind, whole.kind) << body;
        std::vector<std::string> kept, expected;
        for (const DictEntry& e : outline.entries) kept.push_back(e.first + "=" + e.second.raw);
        // Only these three keys of the outer dictionary are expected to survive, with their raw
        // bytes and in the same order: the second body keeps /Kids and /Type and loses /Count, and
        // the third keeps nothing.
        for (const DictEntry& e : whole.entries)
            if (e.first == "Type" || e.first == "Kids" || e.first == "Length")
                expected.push_back(e.first + "=" + e.second.raw);
        EXPECT_EQ(kept, expected) << body;
    }
}

}  // namespace
}  // namespace pellucid::pdfread
