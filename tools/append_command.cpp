// SPDX-License-Identifier: Apache-2.0
// pellucid append: adds pages to an existing PDF by an incremental update.
#include <cstdio>
#include <string>
#include <vector>

#include "command_options.h"
#include "commands.h"
#include "option_parser.h"
#include "progress.h"
#include "image_probe.h"
#include "library_document.h"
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
            return "has no readable startxref line before its last %%EOF";
        case PELLUCID_E_NO_TRAILER: return "has no trailer before its last %%EOF";
        case PELLUCID_E_NO_SIZE: return "has no /Size in its last trailer";
        case PELLUCID_E_INFO_NOT_IN_XREF:
            return "has its document information object outside its last cross-reference section";
        case PELLUCID_E_PAGES_NOT_IN_XREF: return "has its page tree outside its last cross-reference section";
        case PELLUCID_E_INFO_TEXTS:
            return "has document information without /CreationDate, /Creator and /Producer as literal strings";
        case PELLUCID_E_KIDS: return "has a page tree whose /Kids array is missing, empty or not readable";
        case PELLUCID_E_NO_MEMORY: return "is too large to be read into memory";
        // The library's reads fail as well when another program shortens
        // the file while they run.
        case PELLUCID_E_READ: return "could not be read (a read failed, or the file shrank while it was read)";
        case PELLUCID_E_NOTHING_APPENDED: return "was left unchanged: no page was appended";
        case PELLUCID_E_WRITE_PAGES:
            // The tool checks --at against the page count before anything is
            // written, so here it is the write (or memory) that failed.
            return "could not be updated: writing the page tree failed (or memory ran out)";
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
        case PELLUCID_E_BAD_PASSWORD: return "is encrypted, and the password given is neither its user nor its owner password";
        case PELLUCID_E_ENCRYPTION_UNSUPPORTED:
            return "is encrypted in a way appends do not support (RC4 40-bit, revision 2, and AES-256, revision 6, "
                   "files are)";
        case PELLUCID_E_NULL_PASSWORD: return "cannot be opened: no password was given";
        case PELLUCID_E_CANCELLED: return "was left unchanged: the append was cancelled";
        case PELLUCID_E_FLUSH:
            return "could not be updated: the update could not be written to disk (the system reported an error)";
        case PELLUCID_E_BAD_XREF: return "cannot be read as a PDF: a cross-reference section is malformed";
        case PELLUCID_E_XREF_LOOP:
            return "cannot be read as a PDF: its cross-reference sections' /Prev chain loops";
        case PELLUCID_E_BAD_OBJECT:
            return "cannot be read as a PDF: an object is malformed or not where the cross-reference section says";
        case PELLUCID_E_BAD_STREAM: return "cannot be read as a PDF: a stream's length or data is malformed";
        case PELLUCID_E_UNSUPPORTED_FILTER:
            return "cannot be read as a PDF: a cross-reference or object stream uses a filter other than Flate";
        case PELLUCID_E_PAGE_TREE_LOOP: return "cannot be read as a PDF: its page tree loops";
        case PELLUCID_E_PAGE_COUNT:
            return "cannot be read as a PDF: a page tree node's /Count is not the number of its pages";
        case PELLUCID_E_TOO_DEEP: return "cannot be read as a PDF: its objects are nested too deeply";
        default: {
            // The library's own words for the codes the tool has none for.
            const char* name = PellucidResultName(code);
            if (name == nullptr) return "failed with result code " + std::to_string(code);
            return std::string("failed: ") + PellucidResultText(code) + " (" + name + ")";
        }
    }
}

std::string DescribeResultWithMessage(int32_t code) {
    // The library's message names the object, offset or values of a
    // malformed structure.
    const char* message = PellucidLastErrorMessage();
    if (code >= PELLUCID_E_BAD_XREF && code <= PELLUCID_E_TOO_DEEP && message != nullptr && message[0] != 0)
        return std::string("cannot be read as a PDF: ") + message;
    return DescribeResult(code);
}

namespace {

const char kAppendHelp[] =
    "usage: pellucid append [OPTIONS] FILE.pdf IMAGE...\n"
    "\n"
    "Adds the pages of each IMAGE to FILE.pdf by an incremental update: the\n"
    "file's bytes stay as they are and the new pages, page tree and document\n"
    "information follow them. Kinds are read from the files' contents; the\n"
    "page size follows from the image's pixel size and resolution. An image\n"
    "that states no resolution is taken as 96 dpi (with a note), or as\n"
    "--default-dpi says. JPEG files and single-strip Group 3 fax TIFF files,\n"
    "without the page options below, are appended as before; any other image\n"
    "by pellucid's image-file functions.\n"
    "\n"
    "FILE.pdf is a PDF written by this library, or one of a general layout\n"
    "whose last lines end with CR LF. An encrypted file (RC4 40-bit, as\n"
    "'create --encrypt=rc4-40' writes it, or AES-256, revision 6, as\n"
    "'create --encrypt' does) takes pages with its user or owner\n"
    "password, the new pages encrypted as the old ones; without the password\n"
    "it is refused, and so are directories, devices and FIFOs. A symlink is followed. If anything fails,\n"
    "or the job is interrupted (Ctrl-C, SIGTERM, SIGHUP or any other signal\n"
    "that ends it and can be caught), the file is cut\n"
    "back to its old length, byte for byte as it was; on success the update\n"
    "is on disk before the command ends. Bytes that an append interrupted\n"
    "otherwise (a crash, a power cut) left after the file's last complete\n"
    "revision are cut off first, with a note (as 'pellucid repair' does). A\n"
    "last revision that is readable but whose %%EOF is missing or cut short\n"
    "is kept, and the rest of the marker is written before the new pages.\n"
    "\n"
    "options:\n"
    "  --at N         insert the new pages before page N+1 (0 puts them first);\n"
    "                 -1, the default, puts them after the last page\n"
    "  --dpi N        resolution in pixels per inch for every image, whatever\n"
    "                 the files state\n"
    "  --default-dpi N  resolution for images that state none (default 96)\n"
    "  --password-file FILE   read the password of an encrypted FILE.pdf from\n"
    "                 the first line of FILE\n"
    "  --password-stdin       read it from the first line of standard input\n"
    "                 A password is never taken on the command line.\n";
// Printed last, so that the general options and the exit statuses close the list. The statuses are
// the ones that ParseAppend and RunAppend return.
const char kAppendCommonHelp[] =
    "  -q, --quiet    no progress line and no notes (the progress line appears\n"
    "                 only when standard error is a terminal)\n"
    "  -h, --help     this text\n"
    "\n"
    "Exit status: 0 on success, 1 when the job failed (the file is as it\n"
    "was), 2 for a wrong command line.\n";

enum AppendOption { kAt = 1, kDpi, kDefaultDpi, kQuiet, kHelp, kPasswordFile, kPasswordStdin, kNull, kImagePageOption };

// The image-page options an append takes: the page options and the lists,
// by their index in kImagePageOptionNames (the document texts are not).
constexpr int kAppendImageOptions[] = {0, 1, 2, 3, 8};

// The append's document. From the moment the library may let go of the
// file (its close, or an abandon that cuts the file back) the tool must
// never cut it itself, since another process may append as soon as it is
// let go: both happen inside the guard's commit, where an interrupt only
// cancels the document and is acted on afterwards.
class HeldAppend {
public:
    HeldAppend(AppendGuard& guard, PellucidDocument* document) : guard_(guard), document_(document) {}
    ~HeldAppend() { Abandon(); }
    HeldAppend(const HeldAppend&) = delete;
    HeldAppend& operator=(const HeldAppend&) = delete;

    PellucidDocument* get() const { return document_.get(); }

    // Frees it unclosed: the file is cut back to what it was.
    void Abandon() {
        if (!document_) return;
        guard_.BeginCommit(nullptr);  // nothing to cancel: the abandon cuts back anyway
        document_.reset();
        guard_.EndCommit();
    }

    // Writes the update and puts it on disk; an interrupt meanwhile cancels
    // it unless it is past its last check. Answers the close's code, with
    // *why the library's message on a failure.
    int32_t Close(const PellucidCloseOptions& options, std::string* why) {
        guard_.BeginCommit(document_.get());
        const int32_t r = PellucidDocumentClose(document_.get(), &options);
        if (r != PELLUCID_OK) *why = LibraryMessage(document_.get(), guard_.file(), guard_.file());
        if (r == PELLUCID_OK && guard_.Interrupted())
            Complain(guard_.file() + ": interrupted after the update was on disk; the pages were appended");
        guard_.EndCommit();  // an interrupt that cancelled the close ends the process here
        document_.reset();   // after the handler has let go of it
        return r;
    }

private:
    AppendGuard& guard_;
    OwnedDocument document_;
};

}  // namespace

int ParseAppend(const Args& args, AppendOptions* o) {
    static const std::vector<OptionSpec> specs = [] {
        std::vector<OptionSpec> v = {
            {"at", 0, OptionValue::kRequired, kAt},
            {"dpi", 0, OptionValue::kRequired, kDpi},
            {"default-dpi", 0, OptionValue::kRequired, kDefaultDpi},
            {"quiet", 'q', OptionValue::kNone, kQuiet},
            {"help", 'h', OptionValue::kNone, kHelp},
            {"password-file", 0, OptionValue::kRequired, kPasswordFile},
            {"password-stdin", 0, OptionValue::kNone, kPasswordStdin},
            {"null", '0', OptionValue::kNone, kNull},
        };
        for (int i : kAppendImageOptions)
            v.push_back({kImagePageOptionNames[i], 0, OptionValue::kRequired, kImagePageOption + i});
        return v;
    }();
    ParsedOptions parsed;
    if (!ParseOptions("append", args, specs, &parsed)) return 2;
    for (const OptionSeen& seen : parsed.options) {
        const std::string& v = seen.value;
        switch (seen.id) {
            case kHelp:
                std::fputs(kAppendHelp, stdout);
                std::fputs(kAppendImagePageHelp, stdout);
                std::fputs(kAppendCommonHelp, stdout);
                return 0;
            case kQuiet: o->quiet = true; break;
            case kNull: o->image.null_separated = true; break;
            case kAt:
                if (!ParseWholeNumber(v, -1, INT32_MAX, &o->at)) {
                    Complain("--at needs -1 or a page index from 0, not '" + v + "'");
                    return 2;
                }
                break;
            case kDpi:
                if (!ParseDpiOption("--dpi", v, &o->resolution.dpi)) return 2;
                break;
            case kDefaultDpi:
                if (!ParseDpiOption("--default-dpi", v, &o->resolution.default_dpi)) return 2;
                break;
            case kPasswordFile:
            case kPasswordStdin:
                if (!TakeExistingFilePassword(seen.id == kPasswordFile, v, &o->password_given, &o->password))
                    return 2;
                break;
            default:
                if (seen.id >= kImagePageOption && seen.id < kImagePageOption + 9) {
                    if (ApplyImagePageOption(kImagePageOptionNames[seen.id - kImagePageOption], v, &o->image) != 1)
                        return 2;
                    break;
                }
                return 2;
        }
    }
    if (o->resolution.dpi > 0 && o->resolution.default_dpi > 0) {
        Complain("give --dpi (every image) or --default-dpi (images that state none), not both");
        return 2;
    }
    o->resolution.quiet = o->quiet;
    if (!StandardInputReadOnce(o->image.list_files, o->password_given && o->password.source == PasswordSource::kStdin)) return 2;
    if (parsed.operands.empty() || (parsed.operands.size() < 2 && o->image.list_files.empty())) {
        Complain("append needs a PDF file and at least one image (see 'pellucid append --help')");
        return 2;
    }
    o->file = parsed.operands.front();
    o->images.assign(parsed.operands.begin() + 1, parsed.operands.end());
    if (!ReadInputLists(o->image.list_files, o->image.null_separated, &o->images)) return 1;
    if (o->images.empty()) {
        Complain("append needs at least one image; the lists named none");
        return 2;
    }
    return -1;
}

int RunAppend(const Args& args) {
    AppendOptions o;
    if (int status = ParseAppend(args, &o); status >= 0) return status;
    // Read before the file is taken, so that the file is not held while
    // standard input is waited for.
    Password password;
    if (o.password_given) {
        // The password and the file's keys made from it are in memory from
        // here on: no core image or tracer may take them.
        ProtectSecrets();
        if (!ReadPassword(o.password, o.file, &password)) return 1;
    }
    AppendGuard guard;
    std::string problem;
    if (!guard.Begin(o.file, &problem)) {
        Complain(o.file + " " + problem);
        return 1;
    }
    // As for create: only JPEG and one-strip Group 3 fax pages without page
    // options go by the fifteen functions, byte for byte as before.
    std::vector<InputProbe> probes;  // each input is read once: the route choice's answers serve the page checks
    const bool image_route = TakesImageRoute(o.image, o.images, &probes);
    std::vector<InputPage> image_pages;
    ProbedPages probed;
    if (image_route) {
        if (!ExpandInputPages(o.images, o.resolution.dpi, o.resolution.default_dpi, o.quiet,
                              o.image.page.page_width > 0, &image_pages))
            return 1;
    } else if (!ProbePages(o.images, o.resolution, &probed, probes)) {
        return 1;
    }
    if (EstimatedDocumentBytes(guard.old_length(), probed) > kMostDocumentBytes) {
        Complain(o.file + " and the images add up to more than the 4 GiB (4,294,967,295 bytes) a document can "
                 "hold; it is unchanged");
        return 1;
    }

    // An earlier append that was interrupted left bytes after the last
    // complete revision: they go first, or the update would follow them.
    // When that end cannot be found, nothing is cut and the open below
    // says what is wrong with the file.
    uint64_t removed = 0;
    std::string unfound;
    int32_t search = PELLUCID_OK;
    if (CutUnfinishedUpdate(o.file, &removed, &unfound, &search) && removed > 0)
        Complain(o.file + ": cut off " + std::to_string(removed) +
                 " bytes that an unfinished update left after its last complete revision");
    // A last revision whose startxref line is cut: an update after it would
    // leave it out of the file's chain of revisions.
    if (search == PELLUCID_E_NO_STARTXREF) {
        Complain(o.file + " " + unfound + "; it is unchanged");
        return 1;
    }

    PellucidAppendOptions open{};
    open.size = sizeof open;
    open.password = o.password_given ? password.c_str() : nullptr;
    PellucidDocument* opened = nullptr;
    const int32_t route = PellucidDocumentAppend(o.file.c_str(), &open, &opened);
    password.Clear();
    if (route != PELLUCID_OK) {
        // The library names the object, offset or values of a malformed
        // structure; the words before it say what kind of failure it is, as
        // 'pellucid order' says them.
        const std::string why = LibraryMessage(nullptr, o.file, o.file);
        const bool malformed = route >= PELLUCID_E_BAD_XREF && route <= PELLUCID_E_TOO_DEEP;
        Complain(o.file + (malformed ? " cannot be read as a PDF: " : ": ") + why +
                 (route == PELLUCID_E_ENCRYPTED ? " (give its password with --password-file FILE or --password-stdin)"
                  : route == PELLUCID_E_READ    ? " (or it shrank while it was read)"
                                                : "") +
                 "; it is unchanged");
        return 1;
    }
    HeldAppend document(guard, opened);
    if (!guard.Opened(&problem)) {
        document.Abandon();
        Complain(o.file + " " + problem);
        return 1;
    }
    int32_t page_count = 0;
    PellucidDocumentPageCount(document.get(), &page_count);
    if (o.at > page_count) {
        document.Abandon();
        Complain("--at " + std::to_string(o.at) + " is past the end: " + o.file + " has " +
                 std::to_string(page_count) + " pages");
        return 1;
    }
    // A page that fails ends the job: the file is cut back to what it was.
    const auto page_failed = [&](const std::string& what, const std::string& hint) {
        const std::string why = LibraryMessage(document.get(), o.file, o.file);
        document.Abandon();
        Complain(what + " could not be appended to " + o.file + ": " + why + hint + "; " + o.file + " is unchanged");
        return 1;
    };
    if (image_route) {
        PellucidAddOptions add{};
        add.size = sizeof add;
        add.placement = LibraryPageOptions(o.image, o.resolution.dpi, o.resolution.default_dpi);
        Progress progress("appending to " + o.file, image_pages.size(), !o.quiet && StandardErrorIsTerminal());
        for (size_t i = 0; i < image_pages.size(); ++i) {
            const InputPage& page = image_pages[i];
            add.page = page.page;
            const int32_t r = PellucidDocumentAddFile(document.get(), page.path.c_str(), &add);
            if (r != PELLUCID_OK) {
                progress.Clear();
                // A later page of a file is checked when its turn comes, by
                // the library's probe, which says why in its words.
                if (r == PELLUCID_E_IMAGE_REFUSED || r == PELLUCID_E_OPEN_FILE) {
                    document.Abandon();
                    Complain(WhyPageRefused(page) + "; " + o.file + " is unchanged");
                    return 1;
                }
                return page_failed(page.path + " page " + std::to_string(page.page + 1),
                                   r == PELLUCID_E_BAD_OPTIONS
                                       ? " (its page would be under a point or over 200 inches, or the border leaves "
                                         "no room: see its resolution, --dpi, --pagesize)"
                                       : "");
            }
            progress.Update(i + 1);
        }
    }
    {
        Progress progress("appending to " + o.file, probed.pages.size(), !o.quiet && StandardErrorIsTerminal());
        for (size_t i = 0; i < probed.pages.size(); ++i) {
            // A small file the probe read whole is appended from those bytes.
            std::vector<unsigned char> bytes;
            if (i < probes.size()) bytes.swap(probes[i].bytes);
            PellucidAddOptions add{};
            add.size = sizeof add;
            add.described = &probed.pages[i];
            const int32_t r =
                bytes.empty() ? PellucidDocumentAddFile(document.get(), o.images[i].c_str(), &add)
                              : PellucidDocumentAddMemory(document.get(), bytes.data(),
                                                          static_cast<uint32_t>(bytes.size()), &add);
            if (r != PELLUCID_OK) {
                progress.Clear();
                return page_failed(o.images[i], "");
            }
            progress.Update(i + 1);
        }
    }
    PellucidCloseOptions close{};
    close.size = sizeof close;
    if (o.at >= 0) {
        close.flags = PELLUCID_CLOSE_AT_POSITION;
        close.position = o.at;
    }
    std::string why;
    const int32_t r = document.Close(close, &why);
    if (r != PELLUCID_OK) {
        // The library has cut the file back (its words say so for a failed
        // flush), or, when another program changed it past the lock, left
        // it as that program did (its words say that too).
        Complain(o.file + ": " + why +
                 (r == PELLUCID_E_READ || r == PELLUCID_E_FLUSH ? "" : "; it is unchanged"));
        return 1;
    }
    return 0;
}

}  // namespace pellucid_tool
