// SPDX-License-Identifier: Apache-2.0
// Small PDFs for the structure reader's tests, built in memory with a
// chosen end of line: numbered objects, then one classic section listing
// them, a trailer, startxref and %%EOF, optionally after earlier sections.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pellucid::pdfread {

struct BuiltObject {
    unsigned number;
    std::string body;
    unsigned generation = 0;
};

class PdfText {
public:
    explicit PdfText(std::string eol = "\r\n") : eol_(std::move(eol)) { text_ = "%PDF-1.4" + eol_; }
    void Add(const BuiltObject& o) {
        offsets_[o.number] = {text_.size(), o.generation};
        text_ += std::to_string(o.number) + " " + std::to_string(o.generation) + " obj" + eol_ + o.body + eol_ +
                 "endobj" + eol_;
    }
    // A classic section of the objects added since the last one, with
    // trailer (where "{prev}" becomes the previous section's offset).
    // Returns the section's offset.
    size_t Section(std::string trailer, const std::string& entry_end = "") {
        const std::string end = entry_end.empty() ? (eol_.size() == 2 ? eol_ : " " + eol_) : entry_end;
        const size_t at = text_.size();
        text_ += "xref" + eol_;
        if (previous_ == 0) text_ += "0 1" + eol_ + "0000000000 65535 f" + end;
        for (const auto& [number, where] : offsets_) {
            char line[64];
            std::snprintf(line, sizeof line, "%u 1", number);
            text_ += line + eol_;
            std::snprintf(line, sizeof line, "%010zu %05u n", where.first, where.second);
            text_ += line + end;
        }
        offsets_.clear();
        if (const size_t p = trailer.find("{prev}"); p != std::string::npos)
            trailer.replace(p, 6, std::to_string(previous_));
        text_ += "trailer" + eol_ + trailer + eol_ + "startxref" + eol_ + std::to_string(at) + eol_ + "%%EOF" + eol_;
        previous_ = at;
        return at;
    }
    std::string& Text() { return text_; }

private:
    std::string eol_;
    std::string text_;
    std::map<unsigned, std::pair<size_t, unsigned>> offsets_;
    size_t previous_ = 0;
};

}  // namespace pellucid::pdfread
