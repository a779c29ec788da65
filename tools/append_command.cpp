// SPDX-License-Identifier: Apache-2.0
// pellucid append: adds pages to an existing PDF by an incremental update.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "image_probe.h"
#include "output_file.h"
#include "pellucid.h"

namespace pellucid_tool {

std::string DescribeResult(int32_t code) {
    switch (code) {
        case PELLUCID_E_NULL_PATH: return "no file was named";
        case PELLUCID_E_NOT_OPEN: return "no document is open for appending";
        case PELLUCID_E_OPEN_FILE: return "cannot be opened (missing, read-only, or in use by another program)";
        case PELLUCID_E_BUSY: return "cannot be opened: another document is open";
        case PELLUCID_E_NULL_OUT: return "cannot be read: no place for the answer was given";
        case PELLUCID_E_TOO_SHORT: return "is too short to be a PDF file (8 bytes or fewer)";
        case PELLUCID_E_TOO_LARGE: return "is too large: files of 4 GiB or more cannot be updated or read here";
        case PELLUCID_E_NOT_PDF: return "is not a PDF file (it does not begin with %PDF-1.)";
        case PELLUCID_E_NO_EOF: return "is not a complete PDF file (no %%EOF marker)";
        case PELLUCID_E_NO_STARTXREF:
            return "has no readable startxref line ending in CR LF before its last %%EOF (files whose last lines "
                   "end with LF alone are not supported)";
        case PELLUCID_E_NO_TRAILER: return "has no trailer before its last %%EOF";
        case PELLUCID_E_NO_SIZE: return "has no /Size in its last trailer";
        case PELLUCID_E_INFO_NOT_IN_XREF:
            return "has its document information object outside its last cross-reference section";
        case PELLUCID_E_PAGES_NOT_IN_XREF: return "has its page tree outside its last cross-reference section";
        case PELLUCID_E_INFO_TEXTS:
            return "has document information without /CreationDate, /Creator and /Producer as literal strings";
        case PELLUCID_E_KIDS: return "has a page tree whose /Kids array is missing, empty or not readable";
        case PELLUCID_E_NO_MEMORY: return "is too large to be read into memory";
        case PELLUCID_E_READ: return "could not be read";
        case PELLUCID_E_NOTHING_APPENDED: return "was left unchanged: no page was appended";
        case PELLUCID_E_WRITE_PAGES:
            return "could not be updated: the insertion position is out of range, or writing the page tree failed";
        case PELLUCID_E_WRITE_INFO: return "could not be updated: writing the document information failed";
        case PELLUCID_E_WRITE_XREF: return "could not be updated: writing the cross-reference section failed";
        case PELLUCID_E_WRITE_TRAILER: return "could not be updated: writing the trailer failed";
        case PELLUCID_E_WRITE_IMAGE:
            return "could not take the image (not a JPEG or single-strip Group 3 fax TIFF, it changed, or the disk "
                   "is full)";
        case PELLUCID_E_WRITE_CONTENT: return "could not take the page: writing its content stream failed";
        case PELLUCID_E_WRITE_PAGE: return "could not take the page: writing its page object failed";
        case PELLUCID_E_BAD_PAGE:
            return "could not take the page: its resolution is 0, the object numbers would overflow, or memory ran "
                   "out";
        case PELLUCID_E_COUNT_MISMATCH: return "has a different number of pages than expected";
        case PELLUCID_E_NO_INFO_KEY: return "has no /Info in its last trailer (no document information)";
        case PELLUCID_E_NO_ROOT: return "has no /Root in its last trailer";
        case PELLUCID_E_NO_PAGES_KEY: return "has a catalog without /Pages";
        case PELLUCID_E_CATALOG_NOT_FOUND: return "has a catalog that no cross-reference section lists";
        case PELLUCID_E_ENCRYPTED: return "is encrypted; pages cannot be appended to an encrypted PDF";
        default: return "failed with result code " + std::to_string(code);
    }
}

namespace {

const char kAppendHelp[] =
    "usage: pellucid append [OPTIONS] FILE.pdf IMAGE...\n"
    "\n"
    "Adds one page per IMAGE (JPEG, or single-strip Group 3 fax TIFF) to\n"
    "FILE.pdf by an incremental update: the file's bytes stay as they are and\n"
    "the new pages, page tree and document information follow them. FILE.pdf\n"
    "is a PDF written by this library, or one of a general layout whose last\n"
    "lines end with CR LF; encrypted files are refused. If anything fails, the\n"
    "file is put back as it was.\n"
    "\n"
    "options:\n"
    "  --at N         insert the new pages before page N+1 (0 puts them first);\n"
    "                 -1, the default, puts them after the last page\n"
    "  --dpi N        resolution in pixels per inch for every image, for files\n"
    "                 that state none, or to override what they state\n"
    "  -h, --help     this text\n";

struct AppendOptions {
    int32_t at = -1;
    int32_t dpi = 0;
    std::string file;
    std::vector<std::string> images;
};

int ParseAppend(const Args& args, AppendOptions* o) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kAppendHelp, stdout);
            return 0;
        }
        if (a == "--at" || a == "--dpi") {
            if (i + 1 >= args.size()) {
                Complain(a + " needs a value (see 'pellucid append --help')");
                return 2;
            }
            const std::string& v = args[++i];
            if (a == "--at" && !ParseWholeNumber(v, -1, INT32_MAX, &o->at)) {
                Complain("--at needs -1 or a page index from 0, not '" + v + "'");
                return 2;
            }
            if (a == "--dpi" && !ParseWholeNumber(v, 1, 65535, &o->dpi)) {
                Complain("--dpi needs a whole number of pixels per inch from 1 to 65535, not '" + v + "'");
                return 2;
            }
        } else if (a == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            Complain("unknown option '" + a + "' (see 'pellucid append --help')");
            return 2;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() < 2) {
        Complain("append needs a PDF file and at least one image (see 'pellucid append --help')");
        return 2;
    }
    o->file = positional.front();
    o->images.assign(positional.begin() + 1, positional.end());
    return -1;
}

// The library never undoes what it wrote; the tool puts the file back to
// its old length after a failure, so the document stays as it was.
void RestoreLength(const std::string& file, std::uintmax_t length) {
    std::error_code error;
    const std::uintmax_t now = std::filesystem::file_size(file, error);
    if (!error && now > length) std::filesystem::resize_file(file, length, error);
    if (error) Complain("could not put " + file + " back to its old length: " + error.message());
}

}  // namespace

int RunAppend(const Args& args) {
    AppendOptions o;
    if (int status = ParseAppend(args, &o); status >= 0) return status;
    std::vector<ImageInfo> pages;
    if (!ProbePages(o.images, o.dpi, &pages)) return 1;

    std::error_code error;
    const std::uintmax_t old_length = std::filesystem::file_size(o.file, error);
    int32_t page_count = 0;
    const int32_t route = PellucidAppendWriteOpen(o.file.c_str(), &page_count);
    if (route != PELLUCID_APPEND_FAST && route != PELLUCID_APPEND_FIRMWARE) {
        Complain(o.file + " " + DescribeResult(route));
        return 1;
    }
    if (o.at > page_count) {
        (route == PELLUCID_APPEND_FAST ? PellucidAppendClose : PellucidAppendCloseForKestrelFirmRoute)(-1);
        RestoreLength(o.file, old_length);
        Complain("--at " + std::to_string(o.at) + " is past the end: " + o.file + " has " +
                 std::to_string(page_count) + " pages");
        return 1;
    }
    const bool fast = route == PELLUCID_APPEND_FAST;
    for (size_t i = 0; i < pages.size(); ++i) {
        const int32_t r = fast ? PellucidFileAppendWrite(o.images[i].c_str(), &pages[i])
                               : PellucidFileAppendWriteForKestrelFirmRoute(o.images[i].c_str(), &pages[i]);
        if (r != PELLUCID_APPEND_FAST) {
            (fast ? PellucidAppendClose : PellucidAppendCloseForKestrelFirmRoute)(-1);
            RestoreLength(o.file, old_length);
            Complain(o.images[i] + " " + DescribeResult(r) + "; " + o.file + " is unchanged");
            return 1;
        }
    }
    const int32_t r = fast ? PellucidAppendClose(o.at) : PellucidAppendCloseForKestrelFirmRoute(o.at);
    if (r != PELLUCID_APPEND_FAST) {
        RestoreLength(o.file, old_length);
        Complain(o.file + " " + DescribeResult(r) + "; it is unchanged");
        return 1;
    }
    return 0;
}

}  // namespace pellucid_tool
