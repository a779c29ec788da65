// SPDX-License-Identifier: Apache-2.0
// pellucid repair: cuts off what an interrupted append left after a PDF's
// last complete revision. An append writes its objects first and its
// trailer and %%EOF last, so such bytes are never a readable update.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "option_parser.h"
#include "output_file.h"
#include "pellucid.h"
#include "wide_path.h"

namespace pellucid_tool {
namespace {

// Finds where a PDF's last complete revision ends and cuts the file there. RunRepair parses the
// command line, checks the input file and calls CutUnfinishedUpdate, which asks the library for
// the complete length and shortens the file when it is longer. Failures come back as a predicate
// in a problem string, which RunRepair puts after the file name. Wrong usage exits with 2, a
// failed repair with 1.
const char kRepairHelp[] =
    "usage: pellucid repair FILE.pdf\n"
    "\n"
    "Cuts off what an interrupted append left at the end of FILE.pdf: the\n"
    "bytes after the end of its last complete revision (its last %%EOF that\n"
    "follows a startxref line, with the revision before it readable, and the\n"
    "white space after it). Complete later updates end with their own %%EOF\n"
    "and are kept. Says on standard output whether anything was cut. A file\n"
    "that is not a PDF, or whose last complete revision cannot be found or\n"
    "read, is left as it is. 'pellucid append' does the same before it\n"
    "appends.\n"
    "\n"
    "options:\n"
    "  -h, --help     this text\n"
    "\n"
    "Exit status: 0 when the file ends with a complete revision (now or after\n"
    "the cut), 1 when it could not be made to, 2 for a wrong command line.\n";

enum RepairOption { kHelp = 1 };

// Each text continues a sentence that starts with the file name, as in "a.pdf is not a PDF file
// ...". New cases need the same form.
std::string DescribeSearch(int32_t code) {
    switch (code) {
        case PELLUCID_E_NO_EOF: return "has no %%EOF after a startxref line: no complete revision to keep";
        case PELLUCID_E_CATALOG_NOT_FOUND:
            return "has a last revision that cannot be read (a malformed cross-reference section or trailer)";
        case PELLUCID_E_NOT_PDF: return "is not a PDF file (it does not begin with %PDF-)";
        default: return DescribeResult(code);
    }
}

}  // namespace

// True with *removed at 0 means that there was nothing to cut; RunRepair picks its message by
// that. On false, *problem holds the reason.
bool CutUnfinishedUpdate(const std::string& file, uint64_t* removed, std::string* problem) {
    *removed = 0;
    WidePath wide;
    if (!wide.Set(file, problem)) return false;
    // The size first: if the file grows after it (another program's
    // append), the cut below finds another size and refuses.
    const uint64_t size = FileSizeOf(file);
    int64_t complete = 0;
    const int32_t r = PellucidFindCompleteLength(wide.c_str(), &complete);
    if (r != PELLUCID_OK) {
        *problem = DescribeSearch(r);
        return false;
    }
    // A file of 10300 bytes whose last revision ends at 10000 goes on to the cut and reports 300
    // removed. At exactly 10000 it returns here without being touched.
    if (size <= static_cast<uint64_t>(complete)) return true;
    // Gets the size measured before the search as well as the new length, so the cut applies only
    // to the file that was examined.
    if (!CutFileTo(file, size, static_cast<uint64_t>(complete), problem)) return false;
    *removed = size - static_cast<uint64_t>(complete);
    return true;
}

int RunRepair(const Args& args) {
    static const std::vector<OptionSpec> specs = {
        {"help", 'h', OptionValue::kNone, kHelp},
    };
    ParsedOptions parsed;
    if (!ParseOptions("repair", args, specs, &parsed)) return 2;
    // Help is looked for before the operands are counted, so --help works with no file or with
    // several.
    for (const OptionSeen& seen : parsed.options) {
        if (seen.id == kHelp) {
            // Written with fputs, so both percent signs of %%EOF appear; as a printf format the
            // text would lose one.
            std::fputs(kRepairHelp, stdout);
            return 0;
        }
    }
    if (parsed.operands.size() != 1) {
        Complain(std::string(parsed.operands.empty() ? "repair needs a PDF file" : "repair takes one PDF file") +
                 " (see 'pellucid repair --help')");
        return 2;
    }
    const std::string& file = parsed.operands.front();
    std::string problem;
    if (!CheckInputFile(file, &problem)) {
        Complain(file + " " + problem);
        return 1;
    }
    uint64_t removed = 0;
    if (!CutUnfinishedUpdate(file, &removed, &problem)) {
        Complain(file + " " + problem + "; it is unchanged");
        return 1;
    }
    if (removed == 0)
        std::printf("%s ends with a complete revision; nothing was cut\n", file.c_str());
    else
        std::printf("%s: cut off %llu bytes that an unfinished update left after its last complete revision\n",
                    file.c_str(), static_cast<unsigned long long>(removed));
    // Output is buffered, so a full disk or a closed pipe may show up only at the flush.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Complain("cannot write to standard output");
        return 1;
    }
    return 0;
}

}  // namespace pellucid_tool
