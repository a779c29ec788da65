// SPDX-License-Identifier: Apache-2.0
// pellucid order: how a PDF's page order maps to the order of its page
// objects.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "pellucid.h"

namespace pellucid_tool {
namespace {

const char kOrderHelp[] =
    "usage: pellucid order [--count N] FILE.pdf\n"
    "\n"
    "Prints one line per page, in the order of the page objects in the file\n"
    "(ascending object number, which for files of this library is the order\n"
    "in which pages were added): its place in that order and its position in\n"
    "the document, both counted from 1, separated by a tab. Pages appended\n"
    "with 'pellucid append --at N' show where they went. The file is only\n"
    "read.\n"
    "\n"
    "options:\n"
    "  --count N      the number of pages the file has, when known; otherwise\n"
    "                 it is found by asking for 1, 2, ... pages in turn\n"
    "  -h, --help     this text\n";

// The library takes UTF-16 paths for this query.
bool Utf8ToUtf16(const std::string& in, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < in.size();) {
        const auto c = static_cast<unsigned char>(in[i]);
        uint32_t cp = 0;
        size_t extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, extra = 3;
        } else {
            return false;
        }
        if (i + extra >= in.size() && extra > 0) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(in[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(cp));
        }
    }
    return true;
}

constexpr int32_t kMostPagesSearched = 100000;

}  // namespace

int RunOrder(const Args& args) {
    int32_t count = 0;  // 0: search
    std::string file;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kOrderHelp, stdout);
            return 0;
        }
        if (a == "--count") {
            if (i + 1 >= args.size() || !ParseWholeNumber(args[i + 1], 1, INT32_MAX, &count)) {
                Complain("--count needs a number of pages from 1 (see 'pellucid order --help')");
                return 2;
            }
            ++i;
        } else if (a.size() > 1 && a[0] == '-' && a != "--") {
            Complain("unknown option '" + a + "' (see 'pellucid order --help')");
            return 2;
        } else if (a != "--") {
            if (!file.empty()) {
                Complain("order takes one PDF file (see 'pellucid order --help')");
                return 2;
            }
            file = a;
        }
    }
    if (file.empty()) {
        Complain("order needs a PDF file (see 'pellucid order --help')");
        return 2;
    }
    std::u16string wide;
    if (!Utf8ToUtf16(file, &wide)) {
        Complain(file + " is not a valid UTF-8 file name");
        return 1;
    }
    std::vector<int32_t> out;
    int32_t r = PELLUCID_E_COUNT_MISMATCH;
    for (int32_t n = count > 0 ? count : 1; n <= (count > 0 ? count : kMostPagesSearched); ++n) {
        out.assign(static_cast<size_t>(n), 0);
        r = PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(wide.c_str()), n, out.data());
        if (r != PELLUCID_E_COUNT_MISMATCH) break;
    }
    if (r != PELLUCID_APPEND_FAST && r != PELLUCID_APPEND_FIRMWARE) {
        if (r == PELLUCID_E_COUNT_MISMATCH && count > 0)
            Complain(file + " does not have " + std::to_string(count) + " pages");
        else
            Complain(file + " " + DescribeResult(r));
        return 1;
    }
    for (size_t i = 0; i < out.size(); ++i) std::printf("%zu\t%d\n", i + 1, out[i] + 1);
    return 0;
}

}  // namespace pellucid_tool
