// SPDX-License-Identifier: Apache-2.0
// pellucid repair: cuts off what an interrupted append left after a PDF's
// last complete revision. An append writes its objects first and its
// trailer and %%EOF last, so such bytes are never a readable update.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "commands.h"
#include "option_parser.h"
#include "output_file.h"
#include "pellucid.h"
#include "wide_path.h"

namespace pellucid_tool {
namespace {

// Cuts a PDF back to the end of its last complete revision and reports what was done. RunRepair
// checks the command line and the input file, then CutUnfinishedUpdate asks the library how long
// the complete part is and shortens the file if it is longer. The problem texts are written to
// follow the file name, so DescribeSearch's answers begin with a verb. When nothing was cut,
// EndsWithMarker decides which of two messages fits.
const char kRepairHelp[] =
    "usage: pellucid repair FILE.pdf\n"
    "\n"
    "Cuts off what an interrupted append left at the end of FILE.pdf: the\n"
    "bytes after the end of its last complete revision (its last %%EOF that\n"
    "follows a startxref line, with the revision before it readable, and the\n"
    "white space after it). Complete later updates end with their own %%EOF\n"
    "and are kept. So is a last revision whose end was cut short after its\n"
    "startxref line (its %%EOF missing or partly there) when it is readable\n"
    "and all its objects are there: nothing is cut, and 'pellucid append'\n"
    "writes the rest of the marker before its pages. A last revision whose\n"
    "startxref line is cut after a whole trailer is neither kept nor cut:\n"
    "the file is refused. Says on standard output whether anything was cut.\n"
    "A file that is not a PDF, or whose last complete revision cannot be\n"
    "found or read, is left as it is. 'pellucid append' does the same before\n"
    "it appends.\n"
    "\n"
    "options:\n"
    "  -h, --help     this text\n"
    "\n"
    "Exit status: 0 when the file ends with a complete revision (now or after\n"
    "the cut), 1 when it could not be made to, 2 for a wrong command line.\n";

enum RepairOption { kHelp = 1 };

// Puts the search's result code into words for the user; codes without a text of their own here go
// to DescribeResult.
std::string DescribeSearch(int32_t code) {
    switch (code) {
        case PELLUCID_E_NO_EOF: return "has no %%EOF after a startxref line: no complete revision to keep";
        case PELLUCID_E_NO_STARTXREF:
            return "ends with a cross-reference section and trailer whose startxref line is cut short or missing: "
                   "that last revision is not cut off, and nothing can be added after it (a tool that rebuilds the "
                   "cross-reference, such as 'qpdf FILE.pdf OUT.pdf', can rewrite the file)";
        case PELLUCID_E_CATALOG_NOT_FOUND:
            return "has a last revision that cannot be read (a malformed cross-reference section or trailer)";
        case PELLUCID_E_NOT_PDF: return "is not a PDF file (it does not begin with %PDF-)";
        default: return DescribeResult(code);
    }
}

// Whether the file ends with "%%EOF" and white space only (or could not be
// read to tell: the search has read it just before).
bool EndsWithMarker(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (!in || size < 0) return true;
    // The last 64 bytes are enough to look at: a file of 1000 bytes is read from 936, one of 40
    // from its start.
    const std::streamoff from = size > 64 ? size - 64 : 0;
    std::string tail(static_cast<size_t>(size - from), '\0');
    in.seekg(from);
    if (!in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) return true;
    // The count of 6 takes in the literal's terminating NUL, so NUL bytes are skipped as white
    // space too. For "%%EOF" and LF, last is 4 and the five bytes from index 0 are compared; last
    // >= 4 keeps last - 4 from wrapping around.
    const size_t last = tail.find_last_not_of(" \r\n\t\f", std::string::npos, 6);
    return last != std::string::npos && last >= 4 && tail.compare(last - 4, 5, "%%EOF") == 0;
}

}  // namespace

// Leaves file with nothing after its last complete revision. With a size of 1200 and a complete
// length of 1000, it cuts to 1000 and sets *removed to 200; with both at 1000 it answers true and
// *removed stays 0. *removed is set only once the cut has succeeded.
bool CutUnfinishedUpdate(const std::string& file, uint64_t* removed, std::string* problem, int32_t* code) {
    *removed = 0;
    // code may be null. It reports the search alone: when the name cannot be converted or the cut
    // fails, the answer is false while *code is still PELLUCID_OK, so callers must go by the
    // return value.
    if (code != nullptr) *code = PELLUCID_OK;
    WidePath wide;
    if (!wide.Set(file, problem)) return false;
    // The size first: if the file grows after it (another program's
    // append), the cut below finds another size and refuses.
    const uint64_t size = FileSizeOf(file);
    int64_t complete = 0;
    const int32_t r = PellucidFindCompleteLength(wide.c_str(), &complete);
    if (r != PELLUCID_OK) {
        if (code != nullptr) *code = r;
        *problem = DescribeSearch(r);
        return false;
    }
    // Nothing lies beyond the complete part, which is success too. This also keeps the subtraction
    // below from wrapping around.
    if (size <= static_cast<uint64_t>(complete)) return true;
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
    // Help is looked for before the operands are counted, so 'repair --help' works without a file.
    // The text goes out through fputs, not as a format, so its %%EOF keeps both percent signs.
    for (const OptionSeen& seen : parsed.options) {
        if (seen.id == kHelp) {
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
    // From here on a failure exits with 1; the wrong command lines above exit with 2.
    if (!CheckInputFile(file, &problem)) {
        Complain(file + " " + problem);
        return 1;
    }
    uint64_t removed = 0;
    if (!CutUnfinishedUpdate(file, &removed, &problem)) {
        Complain(file + " " + problem + "; it is unchanged");
        return 1;
    }
    // The file's end is read again only when nothing was cut, to tell a whole marker from a
    // missing or partial one. Both cases exit with 0. In the printf formats %%%% prints as two
    // percent signs.
    if (removed == 0 && !EndsWithMarker(file))
        std::printf("%s ends with a readable revision whose %%%%EOF is missing or cut short; nothing was cut "
                    "('pellucid append' completes the marker before its pages)\n",
                    file.c_str());
    else if (removed == 0)
        std::printf("%s ends with a complete revision; nothing was cut\n", file.c_str());
    else
        std::printf("%s: cut off %llu bytes that an unfinished update left after its last complete revision\n",
                    file.c_str(), static_cast<unsigned long long>(removed));
    // Output is buffered, so a full disk or a closed pipe may show up only at the flush. Any cut
    // has already been made by then; the exit status of 1 tells that the report was lost.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Complain("cannot write to standard output");
        return 1;
    }
    return 0;
}

}  // namespace pellucid_tool
