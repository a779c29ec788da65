// SPDX-License-Identifier: Apache-2.0
// pellucid order: how a PDF's page order maps to the order of its page
// objects.
#include <cstdio>
#include <string>
#include <vector>

#include "command_options.h"
#include "commands.h"
#include "option_parser.h"
#include "output_file.h"
#include "password_input.h"
#include "pellucid.h"
#include "wide_path.h"

namespace pellucid_tool {
namespace {

// Reads the command line into an OrderOptions, asks the library for the page count and then for
// the page mapping, and prints the mapping as numbered lines. ParseOrder either settles the exit
// status itself or hands over to the rest of RunOrder, which checks the file before it reads a
// password. The count has to come first because it sizes the array that the second call fills.
// Results are printed only after both calls have succeeded, so a refused file leaves nothing on
// standard output.
const char kOrderHelp[] =
    "usage: pellucid order [OPTIONS] FILE.pdf\n"
    "\n"
    "Prints one line per page, in the order of the page objects in the file\n"
    "(ascending object number, which for files of this library is the order\n"
    "in which pages were added): its place in that order and its position in\n"
    "the document, both counted from 1, separated by a tab. Pages appended\n"
    "with 'pellucid append --at N' show where they went. FILE.pdf is a PDF\n"
    "written by this library (with its JPEG and fax pages), or one of a\n"
    "general layout; it is only read. Any name that 'pellucid append' takes\n"
    "is taken here too. An encrypted file is read without its password where\n"
    "its page tree lies in the file; where the tree is in encrypted object\n"
    "streams it needs the user or owner password.\n"
    "\n"
    "options:\n"
    "  --count N      the number of pages the file is expected to have: the\n"
    "                 command fails, naming the real count, when it has\n"
    "                 another (without it the file's own count is used)\n"
    "  --password-file FILE   read the password of an encrypted FILE.pdf from\n"
    "                 the first line of FILE\n"
    "  --password-stdin       read it from the first line of standard input\n"
    "                 A password is never taken on the command line.\n"
    "  -q, --quiet    accepted for older scripts (nothing is shown anyway)\n"
    "  -h, --help     this text\n"
    "\n"
    "Exit status: 0 on success, 1 when the file cannot be read as a PDF, 2\n"
    "for a wrong command line.\n";

enum OrderOption { kCount = 1, kQuiet, kHelp, kPasswordFile, kPasswordStdin };

// The complaint for a refused file: the library's message names the cause
// of a malformed structure.
std::string DescribeRefusal(const OrderOptions& o, int32_t r) {
    // Encryption is worded here so that the message can point to the password options; the other
    // results take the library's own explanation.
    if (r == PELLUCID_E_ENCRYPTED)
        return o.file + (o.password_given ? " is encrypted" : " is encrypted; give its password") +
               " (--password-file FILE or --password-stdin)";
    return o.file + " " + DescribeResultWithMessage(r);
}

}  // namespace

// Returns -1 when the command should go on, otherwise the exit status: 0 once help is printed, 2
// for a wrong command line.
int ParseOrder(const Args& args, OrderOptions* o) {
    static const std::vector<OptionSpec> specs = {
        {"count", 0, OptionValue::kRequired, kCount},
        {"quiet", 'q', OptionValue::kNone, kQuiet},
        {"help", 'h', OptionValue::kNone, kHelp},
        {"password-file", 0, OptionValue::kRequired, kPasswordFile},
        {"password-stdin", 0, OptionValue::kNone, kPasswordStdin},
    };
    ParsedOptions parsed;
    if (!ParseOptions("order", args, specs, &parsed)) return 2;
    // Options act in the order given: "--help --count 0" prints the help and returns 0, while
    // "--count 0 --help" complains and returns 2.
    for (const OptionSeen& seen : parsed.options) {
        switch (seen.id) {
            case kHelp: std::fputs(kOrderHelp, stdout); return 0;
            case kQuiet: o->quiet = true; break;
            case kCount:
                // Zero is refused here because RunOrder takes only a positive count as one to
                // compare with.
                if (!ParseWholeNumber(seen.value, 1, INT32_MAX, &o->count)) {
                    Complain("--count needs a number of pages from 1, not '" + seen.value +
                             "' (see 'pellucid order --help')");
                    return 2;
                }
                break;
            case kPasswordFile:
            case kPasswordStdin:
                if (!TakeExistingFilePassword(seen.id == kPasswordFile, seen.value, &o->password_given, &o->password))
                    return 2;
                break;
            default: return 2;
        }
    }
    if (parsed.operands.empty()) {
        Complain("order needs a PDF file (see 'pellucid order --help')");
        return 2;
    }
    if (parsed.operands.size() > 1) {
        Complain("order takes one PDF file (see 'pellucid order --help')");
        return 2;
    }
    o->file = parsed.operands.front();
    return -1;
}

int RunOrder(const Args& args) {
    OrderOptions o;
    if (int status = ParseOrder(args, &o); status >= 0) return status;
    std::string problem;
    if (!CheckInputFile(o.file, &problem)) {
        Complain(o.file + " " + problem);
        return 1;
    }
    WidePath wide;
    if (!wide.Set(o.file, &problem)) {
        Complain(o.file + " " + problem);
        return 1;
    }
    Password password;
    if (o.password_given) {
        // Comes before the password is read, so that core dumps are already off when the secret
        // enters memory.
        ProtectSecrets();
        if (!ReadPassword(o.password, o.file, &password)) return 1;
    }
    // Null tells the library that no password was given, which differs from an empty one. The
    // pointer belongs to password, so Clear must wait until the second call is done.
    const char* secret = o.password_given ? password.c_str() : nullptr;
    // The page count and then the mapping, both through a read-only open,
    // so a read-only file is served and the file is read twice at most.
    int32_t pages = 0;
    int32_t r = PellucidGetPageCountWithPassword(wide.c_str(), secret, &pages);
    // Either of these two results means the file was read; anything else is a refusal.
    if (r != PELLUCID_APPEND_FAST && r != PELLUCID_APPEND_FIRMWARE) {
        Complain(DescribeRefusal(o, r));
        return 1;
    }
    if (o.count > 0 && o.count != pages) {
        Complain(o.file + " has " + std::to_string(pages) + (pages == 1 ? " page" : " pages") + ", not the " +
                 std::to_string(o.count) + " that --count says");
        return 1;
    }
    // With no pages the vector stays empty, the second call is skipped, nothing is printed and the
    // status is 0.
    std::vector<int32_t> out(static_cast<size_t>(pages), 0);
    if (pages > 0) {
        r = PellucidGetPageOrderWithPassword(wide.c_str(), secret, pages, out.data());
        if (r != PELLUCID_APPEND_FAST && r != PELLUCID_APPEND_FIRMWARE) {
            // The file changed between the two reads, or cannot be read now.
            Complain(DescribeRefusal(o, r));
            return 1;
        }
    }
    password.Clear();
    // The library's positions count from 0, the printed ones from 1: out[0] == 4 prints "1", a tab
    // and "5".
    for (size_t i = 0; i < out.size(); ++i) std::printf("%zu\t%d\n", i + 1, out[i] + 1);
    // Output is buffered, so a full disk or closed pipe may show only at the flush; ferror also
    // catches a write that failed earlier. Without this check a cut-off listing would exit with 0.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Complain("cannot write the page order to standard output");
        return 1;
    }
    return 0;
}

}  // namespace pellucid_tool
