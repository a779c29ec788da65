// SPDX-License-Identifier: Apache-2.0
// Every file of the corpus (scripts/make-reader-fixtures.sh: qpdf in its
// forms, Ghostscript, img2pdf, pdftk, MuPDF, poppler, cairo, reportlab,
// this library, hand-built layouts) read by the structure reader through
// the file, and checked against qpdf's reading of the same file: the pages
// in order, by object and generation, and each page's content streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pdfread/byte_source.h"
#include "pdfread/page_tree.h"
#include "platform/platform.h"

namespace pellucid::pdfread {
namespace {

std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// qpdf's pages, one line each: "N G R" of the page, then its contents.
std::string QpdfPages(const std::string& pdf) {
    return RunCommand("qpdf --json --json-key=pages '" + pdf +
                      "' | python3 -c 'import json, sys\n"
                      "for p in json.load(sys.stdin)[\"pages\"]: print(p[\"object\"], *p[\"contents\"])'");
}

std::string RefText(ObjectRef r) { return std::to_string(r.number) + " " + std::to_string(r.generation) + " R"; }

// The same from the reader.
ReadError OurPages(const std::string& pdf, std::string* lines) {
    const platform::FileHandle h = platform::OpenForRead(pdf.c_str());
    if (!platform::IsOpenFile(h)) return ReadError::kRead;
    FileSource source;
    ReadError e = source.Attach(h) ? ReadError::kNone : ReadError::kRead;
    PdfDocument doc;
    PageTree tree;
    if (e == ReadError::kNone) e = doc.Open(source);
    if (e == ReadError::kNone) e = ReadPageTree(doc, &tree);
    for (size_t i = 0; e == ReadError::kNone && i < tree.pages.size(); ++i) {
        PdfObject page, contents;
        e = doc.Resolve(tree.pages[i].ref, &page);
        if (e != ReadError::kNone) break;
        *lines += RefText(tree.pages[i].ref);
        if (const PdfObject* c = page.Get("Contents")) {
            if (c->kind == PdfObject::Kind::kReference) {
                e = doc.Resolve(c->ref, &contents);
                if (e == ReadError::kNone && contents.kind == PdfObject::Kind::kArray) {
                    for (const PdfObject& item : contents.items) *lines += " " + RefText(item.ref);
                } else {
                    *lines += " " + RefText(c->ref);
                }
            } else {
                for (const PdfObject& item : c->items) *lines += " " + RefText(item.ref);
            }
        }
        *lines += "\n";
    }
    platform::Close(h);
    return e;
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(PELLUCID_FIXTURES "/reader"))
        if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ReaderCorpus, EveryFileReadsAsQpdfReadsIt) {
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GE(files.size(), 20u);
    for (const std::string& pdf : files) {
        const std::string name = std::filesystem::path(pdf).filename().string();
        std::string ours;
        const ReadError e = OurPages(pdf, &ours);
        if (name.rfind("encrypted-", 0) == 0) {
            EXPECT_EQ(e, ReadError::kEncrypted) << name;
            continue;
        }
        EXPECT_EQ(e, ReadError::kNone) << name << ": " << ReadErrorText(e);
        const std::string expected = QpdfPages(pdf);
        EXPECT_FALSE(expected.empty()) << name;
        EXPECT_EQ(ours, expected) << name;
    }
}

TEST(ReaderCorpus, TheHandBuiltNestedTreeKeepsEveryInheritedAttribute) {
    const std::string pdf = PELLUCID_FIXTURES "/reader/nested.pdf";
    const platform::FileHandle h = platform::OpenForRead(pdf.c_str());
    ASSERT_TRUE(platform::IsOpenFile(h));
    FileSource source;
    ASSERT_TRUE(source.Attach(h));
    PdfDocument doc;
    PageTree tree;
    ASSERT_EQ(doc.Open(source), ReadError::kNone);
    ASSERT_EQ(ReadPageTree(doc, &tree), ReadError::kNone);
    EXPECT_FALSE(doc.Xref().stream_form);
    ASSERT_EQ(tree.pages.size(), 5u);
    ASSERT_EQ(tree.nodes.size(), 4u);  // root, A (generation 1), B, C under B's indirect Kids
    EXPECT_EQ(tree.nodes[1].ref, (ObjectRef{4, 1}));
    EXPECT_EQ(tree.pages[1].ref, (ObjectRef{11, 2}));
    // The second page sits in node A: CropBox from A, MediaBox, Rotate and
    // Resources from the root.
    const int32_t a = tree.pages[1].parent;
    EXPECT_EQ(InheritedAttribute(tree, a, "CropBox")->raw, "[10 10 390 390]");
    EXPECT_EQ(InheritedAttribute(tree, a, "Rotate")->raw, "90");
    EXPECT_EQ(InheritedAttribute(tree, a, "Resources")->raw, "<< /ProcSet [/PDF] >>");
    // The last page sits in C under B: MediaBox from C, Rotate 0 from B.
    const int32_t c = tree.pages[4].parent;
    EXPECT_EQ(InheritedAttribute(tree, c, "MediaBox")->raw, "[0 0 300 500]");
    EXPECT_EQ(InheritedAttribute(tree, c, "Rotate")->raw, "0");
    EXPECT_EQ(InheritedAttribute(tree, c, "CropBox"), nullptr);
    // Info from the update whose lines end in CR, token for token.
    PdfObject info;
    ASSERT_EQ(doc.Follow(*doc.Trailer().Get("Info"), &info), ReadError::kNone);
    EXPECT_EQ(info.Get("Producer")->raw, "(itext-paulo-155 \\(itextpdf.sf.net - lowagie.com\\))");
    EXPECT_EQ(info.Get("Author")->raw, "<FEFF00C9006C00E9006E0065>");
    EXPECT_EQ(info.Get("Keywords")->raw, "(one\\\ntwo)");
    EXPECT_EQ(info.Get("ModDate")->raw, "(D:20240302000000Z)");
    platform::Close(h);
}

}  // namespace
}  // namespace pellucid::pdfread
