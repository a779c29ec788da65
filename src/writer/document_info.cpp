// SPDX-License-Identifier: Apache-2.0
#include "writer/document_info.h"

#include <cstdio>

#include "pellucid.h"
#include "writer/pdf_output.h"

namespace pellucid {

// Turns UTF-8 texts into PDF strings and writes the Info object from them. PdfTextString both
// checks and converts, so WriteImageDocumentInfo prepares every field before it writes, and a
// refused text leaves output and digest input untouched. FirstIllFormedByte runs the same
// conversion sequence by sequence to locate the fault in a refused text.
size_t FirstIllFormedByte(const std::string& text) {
    // Each sequence is checked alone by the same rules.
    std::string out;
    if (PdfTextString(text, &out)) return text.size();
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte alone gives the length, 0 when it cannot start a sequence. For 61 C3 28
        // the answer is 1, where the broken sequence starts, not 2.
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > text.size() || !PdfTextString(text.substr(i, n), &out)) return i;
        i += n;
    }
    return i;
}

// On false, *out may hold a half-built string.
bool PdfTextString(const std::string& s, std::string* out) {
    bool ascii = true;
    // Tabs and line breaks count as non-ASCII here, so a text with one takes the hexadecimal form.
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) ascii = false;
    if (ascii) {
        *out = "(";
        for (char c : s) {
            // A bare bracket or backslash could change where the literal ends or how it reads.
            if (c == '(' || c == ')' || c == '\\') *out += '\\';
            *out += c;
        }
        *out += ")";
        return true;
    }
    *out = "<FEFF";
    char hex[8];
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
        else return false;
        // Keeps the loop below from reading past the end when the text stops inside a sequence.
        if (i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xE9, written as
            // 00E9.
            cp = cp << 6 | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are ill-formed.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000) {
            // Values past 0xFFFF take two units: U+1F600 leaves 0xF600, whose upper bits give D83D
            // and lower ten DE00. The second is appended by the line shared with the single-unit
            // case.
            const uint32_t v = cp - 0x10000;
            std::snprintf(hex, sizeof hex, "%04X", 0xD800 + (v >> 10));
            *out += hex;
            std::snprintf(hex, sizeof hex, "%04X", 0xDC00 + (v & 0x3FF));
        } else {
            std::snprintf(hex, sizeof hex, "%04X", cp);
        }
        *out += hex;
        i += n;
    }
    *out += ">";
    return true;
}

bool WriteImageDocumentInfo(PdfOutput& out, const DocumentTexts& texts, const InfoDate& d,
                            uint32_t* offset, std::vector<unsigned char>* digest_input) {
    std::string fields;
    const std::pair<const char*, const std::string*> named[] = {
        {"Title", &texts.title}, {"Author", &texts.author}, {"Subject", &texts.subject}, {"Keywords", &texts.keywords}};
    for (const auto& [name, value] : named) {
        // An empty text gets no entry at all.
        if (value->empty()) continue;
        std::string text;
        if (!PdfTextString(*value, &text)) return false;
        fields += std::string("    /") + name + " " + text + "\r\n";
    }
    // The longest suffix, "+hh'mm'", takes seven characters and the closing null.
    char zone[8];
    if (!FormatTimeZoneSuffix(d.offset_minutes, zone, sizeof zone)) return false;
    TextPiece dates;
    if (!FormatPiece(&dates,
                     "    /CreationDate (D:%04d%02d%02d%02d%02d%02d%s)\r\n"
                     "    /Creator (pellucid " PELLUCID_VERSION ")\r\n"
                     "    /Producer (pellucid " PELLUCID_VERSION ")\r\n"
                     "    /ModDate (D:%04d%02d%02d%02d%02d%02d%s)\r\n",
                     d.year, d.month, d.day, d.hour, d.minute, d.second, zone, d.year, d.month, d.day, d.hour,
                     d.minute, d.second, zone))
        return false;
    // The dates, Creator and Producer first, in the plain document's form,
    // so that an update finds them as it finds those of any native document.
    fields.insert(0, std::string(dates.view()));
    // Taken before the first byte goes out, so that the offset points at "3 0 obj".
    if (!OutputSize(out, offset)) return false;
    if (!WriteText(out, "3 0 obj\r\n<<\r\n")) return false;
    // Only the entries are digested, without the object's opening and closing lines. They are
    // added before the write, so they stay there even if it fails.
    digest_input->insert(digest_input->end(), fields.begin(), fields.end());
    return WriteText(out, fields) && WriteText(out, ">>\r\nendobj\r\n");
}

}  // namespace pellucid
