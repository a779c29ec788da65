// SPDX-License-Identifier: Apache-2.0
// Document texts as PDF text strings: printable ASCII as a literal with its
// delimiters escaped, anything else as UTF-16BE with a byte-order mark,
// ill-formed UTF-8 refused.
#include <gtest/gtest.h>

#include "writer/document_info.h"

using namespace pellucid;

TEST(DocumentInfo, TextStrings) {
    struct Case {
        const char* utf8;
        const char* pdf;  // null: refused
    };
    const Case cases[] = {
        {"Fax of 24 December", "(Fax of 24 December)"},
        {"a (b) c\\d", "(a \\(b\\) c\\\\d)"},
        {"", "()"},
        {"Zo\xC3\xAB", "<FEFF005A006F00EB>"},
        {"\xE2\x82\xAC", "<FEFF20AC>"},
        {"\xF0\x9F\x93\xA0", "<FEFFD83DDCE0>"},  // a fax machine, beyond the BMP
        {"tab\there", "<FEFF00740061006200090068006500720065>"},
        {"\xC3", nullptr},               // cut short
        {"\xC0\xAF", nullptr},           // overlong
        {"\xED\xA0\x80", nullptr},       // a surrogate
        {"\xF4\x90\x80\x80", nullptr},   // past U+10FFFF
        {"\xFF", nullptr},
    };
    for (const Case& c : cases) {
        std::string out;
        const bool ok = PdfTextString(c.utf8, &out);
        if (c.pdf == nullptr) {
            EXPECT_FALSE(ok) << c.utf8;
        } else {
            EXPECT_TRUE(ok) << c.utf8;
            EXPECT_EQ(out, c.pdf) << c.utf8;
        }
    }
}
