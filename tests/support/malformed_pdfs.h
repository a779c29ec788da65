// SPDX-License-Identifier: Apache-2.0
// Files whose structure is malformed in one way each, built as bytes with
// LF line ends (so the old CR LF walks cannot read their tail, and the
// structure reader's cause is what is answered), with the result code and
// a fragment of the message that names the cause.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pellucid.h"

namespace pellucid_test {

struct MalformedPdf {
    const char* name;
    std::string bytes;
    int32_t code;
    std::string message;  // a fragment of PellucidLastErrorMessage()
};

// Objects 1.. (body by number, "" for none) and what follows them: a table
// of their offsets with trailer, or a cross-reference stream.
class LfPdf {
public:
    void Add(unsigned number, const std::string& body) {
        if (offsets_.size() <= number) offsets_.resize(number + 1, 0);
        offsets_[number] = text_.size();
        text_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    size_t Size() const { return text_.size(); }
    size_t Offset(unsigned number) const { return offsets_.at(number); }
    // A table of every object added, then trailer ("{self}" becomes the
    // table's own offset).
    std::string WithTable(std::string trailer) {
        const size_t at = text_.size();
        std::string s = text_ + "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
        for (size_t n = 1; n < offsets_.size(); ++n) {
            char line[32];
            std::snprintf(line, sizeof line, "%010zu 00000 %c \n", offsets_[n], offsets_[n] ? 'n' : 'f');
            s += line;
        }
        for (size_t p; (p = trailer.find("{self}")) != std::string::npos;) trailer.replace(p, 6, std::to_string(at));
        return s + "trailer\n" + trailer + "\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    }
    // A cross-reference stream, object number, of W [1 4 2] entries for the
    // objects added (type 1), unless entries is given; dict holds the rest
    // of its dictionary (/Size, /Root, and what the case is about).
    std::string WithStream(unsigned number, const std::string& dict, std::string entries = "") {
        const size_t at = text_.size();
        if (entries.empty()) {
            entries = Entry(0, 0, 65535);
            for (size_t n = 1; n < offsets_.size(); ++n) entries += Entry(1, offsets_[n], 0);
            entries += Entry(1, at, 0);
        }
        return text_ + std::to_string(number) + " 0 obj\n<< /Type /XRef " + dict + " /Length " +
               std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream\nendobj\nstartxref\n" +
               std::to_string(at) + "\n%%EOF\n";
    }
    static std::string Entry(int type, uint64_t field2, unsigned field3) {
        std::string e(1, static_cast<char>(type));
        for (int shift = 24; shift >= 0; shift -= 8) e += static_cast<char>((field2 >> shift) & 0xFF);
        e += static_cast<char>(field3 >> 8);
        e += static_cast<char>(field3 & 0xFF);
        return e;
    }

private:
    std::string text_ = "%PDF-1.5\n";
    std::vector<size_t> offsets_;
};

inline std::vector<MalformedPdf> MalformedPdfs() {
    std::vector<MalformedPdf> cases;
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";
    {
        LfPdf p;
        p.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        p.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        p.Add(3, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>");
        cases.push_back({"cyclic kids", p.WithTable("<< /Size 4 /Root 1 0 R >>"), PELLUCID_E_PAGE_TREE_LOOP,
                         "the page tree loops at object 2"});
    }
    {
        LfPdf p;
        p.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        p.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        p.Add(3, page);
        const std::string at = std::to_string(p.Size());
        cases.push_back({"prev loop", p.WithTable("<< /Size 4 /Root 1 0 R /Prev {self} >>"), PELLUCID_E_XREF_LOOP,
                         "the /Prev chain comes back to the section at offset " + at});
    }
    LfPdf tree;
    tree.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    tree.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    tree.Add(3, page);
    cases.push_back({"bad W", tree.WithStream(4, "/Size 5 /Root 1 0 R /W [9 9 9]"), PELLUCID_E_BAD_XREF,
                     "cross-reference stream 4: /W [9 9 9] is not supported"});
    cases.push_back({"bad Index", tree.WithStream(4, "/Size 5 /Root 1 0 R /W [1 4 2] /Index [0 5 7]"),
                     PELLUCID_E_BAD_XREF, "cross-reference stream 4: /Index is not an array of number pairs"});
    cases.push_back({"bad Size", tree.WithStream(4, "/Size -1 /Root 1 0 R /W [1 4 2]"), PELLUCID_E_BAD_XREF,
                     "cross-reference stream 4: /Size is missing or out of range"});
    cases.push_back({"Size past the data", tree.WithStream(4, "/Size 9 /Root 1 0 R /W [1 4 2]"), PELLUCID_E_BAD_XREF,
                     "cross-reference stream 4: /Index or /Size names 9 entries, its data holds 5"});
    cases.push_back({"filter", tree.WithStream(4, "/Size 5 /Root 1 0 R /W [1 4 2] /Filter /LZWDecode"),
                     PELLUCID_E_UNSUPPORTED_FILTER, "cross-reference stream 4: /Filter /LZWDecode is not supported"});
    {
        // Object 2, the page tree's root, is said to be in object stream 2.
        LfPdf p;
        p.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        p.Add(3, page);
        const std::string entries = LfPdf::Entry(0, 0, 65535) + LfPdf::Entry(1, p.Offset(1), 0) +
                                    LfPdf::Entry(2, 2, 0) + LfPdf::Entry(1, p.Offset(3), 0) +
                                    LfPdf::Entry(1, p.Size(), 0);
        cases.push_back({"object stream of itself", p.WithStream(4, "/Size 5 /Root 1 0 R /W [1 4 2]", entries),
                         PELLUCID_E_BAD_OBJECT, "object 2 is listed as inside object stream 2, itself"});
    }
    {
        // A chain of 300 nodes, each the only kid of the one before.
        LfPdf p;
        const unsigned depth = 300;
        p.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        for (unsigned n = 2; n < depth + 2; ++n)
            p.Add(n, "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] /Count 1 >>");
        p.Add(depth + 2, "<< /Type /Page /Parent " + std::to_string(depth + 1) + " 0 R /MediaBox [0 0 10 10] >>");
        cases.push_back({"deep tree", p.WithTable("<< /Size " + std::to_string(depth + 3) + " /Root 1 0 R >>"),
                         PELLUCID_E_TOO_DEEP, "the page tree is deeper than 256 levels"});
    }
    {
        LfPdf p;
        p.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        p.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 3 >>");
        p.Add(3, page);
        cases.push_back({"wrong count", p.WithTable("<< /Size 4 /Root 1 0 R >>"), PELLUCID_E_PAGE_COUNT,
                         "page tree node 2 has /Count 3 but holds 1 pages"});
    }
    return cases;
}

}  // namespace pellucid_test
