// SPDX-License-Identifier: Apache-2.0
// pellucid create: a new PDF, one page per image file.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command_options.h"
#include "commands.h"
#include "library_document.h"
#include "option_parser.h"
#include "output_file.h"
#include "progress.h"

namespace pellucid_tool {
namespace {

// How much of the document is written between two starts of its flush to
// disk, and what a page whose size the probe did not learn counts for.
constexpr uint64_t kFlushStep = 1 << 20;
// With 64 KiB counted for each page of unlearned size, sixteen such pages reach the 1 MiB of
// kFlushStep (16 * 65,536 = 1,048,576) and start one flush.
constexpr uint64_t kUnknownPageBytes = 64 * 1024;

// ParseCreate prints this first, then the page option and engine mode texts, then kCommonHelp. The
// option list therefore runs on across four strings, and this one has to end inside the list,
// without a closing section.
const char kCreateHelp[] =
    "usage: pellucid create [OPTIONS] OUT.pdf IMAGE...\n"
    "\n"
    "Writes OUT.pdf with one page per IMAGE, in the order given. Each image\n"
    "is copied in unchanged. Input kinds (read from the file's contents,\n"
    "whatever its name):\n"
    "  - JPEG files (baseline or progressive; grey, RGB or CMYK), as JPEG\n"
    "    images; their resolution comes from the JFIF density or the EXIF\n"
    "    resolution;\n"
    "  - little-endian single-page, single-strip TIFF files of CCITT Group 3\n"
    "    one-dimensional fax data, as fax images; their resolution comes from\n"
    "    XResolution and YResolution (per inch).\n"
    "The page size follows from the image's pixel size and resolution. An\n"
    "image that states no resolution is taken as 96 dpi (with a note), or as\n"
    "--default-dpi says.\n"
    "\n"
    "OUT.pdf may be '-' for standard output (a pipe or a file, not a\n"
    "terminal); the document is sent only once it is complete. Otherwise it\n"
    "is written to a temporary file beside OUT.pdf, flushed to disk, and\n"
    "moved into place only when complete; a failure or an interrupt (Ctrl-C,\n"
    "SIGTERM, SIGHUP or any other signal that ends it and can be caught)\n"
    "removes it and leaves OUT.pdf as it was; temporary files that killed\n"
    "runs left there are removed, with a note. A symlink is\n"
    "written through to the file it names. Only an existing PDF file (one\n"
    "that begins with %PDF-) is ever replaced, and only with --overwrite; it\n"
    "keeps its permissions (and owner, where allowed). Directories, devices,\n"
    "FIFOs, read-only files and files that are not PDFs are never replaced.\n"
    "\n"
    "options:\n"
    "  --dpi N        resolution in pixels per inch for every image, whatever\n"
    "                 the files state\n"
    "  --default-dpi N  resolution for images that state none (default 96)\n"
    "  --date WHEN    the document date instead of now, as YYYY-MM-DD or\n"
    "                 YYYY-MM-DDTHH:MM:SS, optionally followed by Z or +HH:MM\n"
    "                 or -HH:MM (no zone means UTC)\n"
    "  --overwrite    replace OUT.pdf if it is an existing PDF file\n"
    "  --encrypt      encrypt the document with AES-256 (the same as --mode\n"
    "                 secure; --encrypt=aes-256 says it too); --encrypt=rc4-40\n"
    "                 gives RC4 40-bit for old readers only (weak: do not rely\n"
    "                 on it; it carries no date). The password is asked for at\n"
    "                 the terminal, without echo, unless one of the next two\n"
    "                 options is given\n"
    "  --password-file FILE   read the password from the first line of FILE\n"
    "  --password-stdin       read the password from the first line of\n"
    "                 standard input\n"
    "                 A password is never taken on the command line. For\n"
    "                 rc4-40 only its first 32 bytes count.\n"
    "";
// Printed last, since it closes the option list and ends with the exit statuses. Those statuses
// are a promise kept by ParseCreate and RunCreate: 2 for a command line that makes no sense, 1 for
// a job that failed.
const char kCommonHelp[] =
    "  -q, --quiet    no progress line and no notes (warnings and errors are\n"
    "                 still shown); the progress line appears only when\n"
    "                 standard error is a terminal\n"
    "  -h, --help     this text\n"
    "\n"
    "Exit status: 0 on success, 1 when the job failed (nothing was changed),\n"
    "2 for a wrong command line.\n";

// These ids link CreateSpecs, which attaches them to option names, with the switch in ParseCreate.
// A new option needs an entry in both; an id without a case falls to the default branch and ends
// with status 2.
enum CreateOption {
    kDpi = 1,
    kDefaultDpi,
    kDate,
    kOverwrite,
    kEncrypt,
    kPasswordFile,
    kPasswordStdin,
    kMode,
    kIcc,
    kNull,
    kQuiet,
    kHelp,
    // Has to stay last. The nine page options take the ids from here up, 13 to 21 with the present
    // list, so an enumerator added after it would share an id with one of them.
    kImagePageOption  // + index into kImagePageOptionNames
};

// The table ParseOptions reads: the command's own options followed by the page options shared
// through kImagePageOptionNames. Both vectors are built on the first call and live until the
// program ends, so the returned reference stays valid.
const std::vector<OptionSpec>& CreateSpecs() {
    static const std::vector<OptionSpec> specs = {
        {"dpi", 0, OptionValue::kRequired, kDpi},
        {"default-dpi", 0, OptionValue::kRequired, kDefaultDpi},
        {"date", 0, OptionValue::kRequired, kDate},
        {"overwrite", 0, OptionValue::kNone, kOverwrite},
        {"encrypt", 0, OptionValue::kOptional, kEncrypt},
        {"password-file", 0, OptionValue::kRequired, kPasswordFile},
        {"password-stdin", 0, OptionValue::kNone, kPasswordStdin},
        {"mode", 0, OptionValue::kRequired, kMode},
        {"icc", 0, OptionValue::kRequired, kIcc},
        {"null", '0', OptionValue::kNone, kNull},
        {"quiet", 'q', OptionValue::kNone, kQuiet},
        {"help", 'h', OptionValue::kNone, kHelp},
    };
    // Starts from a copy of specs, which is complete by now because function statics are
    // initialised in the order control reaches them. Being static, specs needs no capture in the
    // lambda.
    static const std::vector<OptionSpec> all = [] {
        std::vector<OptionSpec> v = specs;
        // The 9 is the number of names taken from kImagePageOptionNames, and ParseCreate tests ids
        // against the same number. The two have to change together, or an option would be parsed
        // and then refused.
        for (int i = 0; i < 9; ++i)
            v.push_back({kImagePageOptionNames[i], 0, OptionValue::kRequired, kImagePageOption + i});
        return v;
    }();
    return all;
}

// The new document, written at the tool's temporary name, which the tool
// publishes itself (PendingOutput), through a document handle.
class NewDocument {
public:
    // temp is the path the library writes to; shown is the name the user typed, used only to word
    // messages. One object serves one attempt: when a temporary name turns out to be taken,
    // RunCreate makes a new object for the next name.
    NewDocument(const std::string& temp, const std::string& shown) : temp_(temp), shown_(shown) {}
    NewDocument(const NewDocument&) = delete;
    NewDocument& operator=(const NewDocument&) = delete;

    // Each answers PELLUCID_OK or the code of the cause, whose message
    // Message() gives.
    int32_t Create(const PellucidCreateOptions& options) {
        // Starts as null and goes to handle_ before the result is looked at, so whatever the
        // library handed out has an owner on the failure path too.
        PellucidDocument* made = nullptr;
        const int32_t r = PellucidDocumentCreate(temp_.c_str(), &options, &made);
        handle_.reset(made);
        return r == PELLUCID_OK ? r : Failed();
    }
    // A page of the fifteen functions' kinds, as described; from bytes
    // when there are any, else from its file.
    int32_t AddDescribed(const std::string& path, const std::vector<unsigned char>& bytes, const ImageInfo& info) {
        const uint32_t size = static_cast<uint32_t>(bytes.size());
        // Zeroed first, so the fields not set here, such as the page number and placement, go to
        // the library as zero. described points at the caller's info, which has to live through
        // the call.
        PellucidAddOptions add{};
        add.size = sizeof add;
        add.described = &info;
        // Empty bytes mean that the probe did not keep the file's contents, and the library then
        // opens path itself.
        const int32_t r = bytes.empty() ? PellucidDocumentAddFile(handle_.get(), path.c_str(), &add)
                                        : PellucidDocumentAddMemory(handle_.get(), bytes.data(), size, &add);
        // The path is passed on only when the page came from memory. When the library read the
        // file itself, there is no placeholder to replace in its message.
        return r == PELLUCID_OK ? r : Failed(bytes.empty() ? "" : path);
    }
    // The counterpart of AddDescribed for the image route: no description is passed, only which
    // page of the file to take and how to place it. One file can therefore be added several times,
    // once for each of its pages.
    int32_t AddImageFile(const InputPage& page, const PellucidPageOptions& placement) {
        PellucidAddOptions add{};
        add.size = sizeof add;
        add.page = page.page;
        add.placement = placement;
        const int32_t r = PellucidDocumentAddFile(handle_.get(), page.path.c_str(), &add);
        return r == PELLUCID_OK ? r : Failed();
    }
    // Needed before the output is published, and its result counts: a document whose close failed
    // must not be moved into place. The handle itself stays in handle_ until this object is
    // destroyed.
    int32_t Close() {
        const int32_t r = PellucidDocumentClose(handle_.get(), nullptr);
        return r == PELLUCID_OK ? r : Failed();
    }
    // The library's words for the last failure, naming the document as the
    // user named it.
    const std::string& Message() const { return message_; }

private:
    // from_memory: the file whose bytes a page was written from, which the
    // library's message calls "bytes in memory".
    int32_t Failed(const std::string& from_memory = "") {
        // The thread's answer serves both kinds (a handle leaves its own on
        // the thread too), and is taken before anything else calls.
        message_ = LibraryMessage(nullptr, temp_, shown_);
        // For a page from scan.jpg, "(bytes in memory)" becomes "(scan.jpg)". Only the first
        // occurrence is replaced, and a message without these words stays as it is.
        static const std::string kMemory = "(bytes in memory)";
        if (const size_t at = message_.find(kMemory); !from_memory.empty() && at != std::string::npos)
            message_.replace(at, kMemory.size(), "(" + from_memory + ")");
        // Called without a buffer, as only the code is wanted here. Should it say PELLUCID_OK
        // although the call failed, PELLUCID_FAILED takes its place, so a caller comparing with
        // PELLUCID_OK cannot take a failure for success.
        const int32_t code = PellucidLastError(nullptr, 0);
        return code != PELLUCID_OK ? code : PELLUCID_FAILED;
    }

    // The two names go to LibraryMessage together, so that a message about the temporary file can
    // speak of the user's output instead.
    std::string temp_, shown_;
    OwnedDocument handle_;
    std::string message_;
};

}  // namespace

// Reads from left to right, with at as the position of the next unread character: date, optional
// time, optional zone, and then the text must be used up. The result is gathered in a local and
// copied out at the end, so *date is untouched on failure. *problem is set only when the form was
// right; ParseCreate relies on that to choose between its two complaints.
bool ParseDate(const std::string& text, DocumentDate* date, std::string* problem) {
    DocumentDate d{};
    int used = 0;
    // %n stores how many characters were read, and demanding 10 enforces the full width: 2024-1-5
    // yields three numbers too, but only 8 characters, and is refused. The text may go on after
    // that; the steps below deal with the rest.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &d.year, &d.month, &d.day, &used) != 3 || used != 10) return false;
    size_t at = 10;
    // A blank is accepted in place of the T, so a quoted "2024-05-01 12:30" works too. Without a
    // time, the hour, minute and second stay 0 and a zone may follow the day directly.
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        int n = 0;
        // n counts from after the separator, so HH:MM has to fill 5 characters; with the
        // separator, at moves on by 6, from 10 to 16. Seconds then add a colon and two digits,
        // which takes it to 19.
        if (std::sscanf(text.c_str() + at + 1, "%2d:%2d%n", &d.hour, &d.minute, &n) != 2 || n != 5) return false;
        at += 6;
        if (at < text.size() && text[at] == ':') {
            if (std::sscanf(text.c_str() + at + 1, "%2d%n", &d.second, &n) != 1 || n != 2) return false;
            at += 3;
        }
    }
    if (at < text.size()) {
        if (text[at] == 'Z') {
            ++at;
        } else if (text[at] == '+' || text[at] == '-') {
            int hours = 0, minutes = 0, n = 0;
            if (std::sscanf(text.c_str() + at + 1, "%2d:%2d%n", &hours, &minutes, &n) != 2 || n != 5) return false;
            if (hours > 23 || minutes > 59) return false;
            // The sign character is read before at moves past the zone. +05:30 gives 5 * 3600 + 30
            // * 60 = 19,800 seconds, and -05:30 gives -19,800. Without a zone, or with Z, the
            // offset stays 0, which is UTC.
            d.utc_offset_seconds = (hours * 3600 + minutes * 60) * (text[at] == '-' ? -1 : 1);
            at += 6;
        } else {
            return false;
        }
    }
    // Anything left over makes the whole text invalid, such as a second zone or a letter after Z.
    if (at != text.size()) return false;
    // A rough range check, which also keeps the month within kDays below. A second of 60 passes
    // here on purpose, so that it can be refused further down with a reason of its own.
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 ||
        d.second > 60)
        return false;
    // The form is right; the calendar must have the day, and a PDF date
    // has no leap second.
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The Gregorian rule: 2024 and 2000 are leap years, 1900 and 2023 are not. For 2023-02-29,
    // days is 28 and the complaint reads "is not a calendar date (2023-02 has 28 days)".
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    const int days = d.month == 2 && leap ? 29 : kDays[d.month - 1];
    if (d.day > days) {
        if (problem != nullptr) {
            char month[32];
            std::snprintf(month, sizeof month, "%04d-%02d", d.year, d.month);
            *problem = "is not a calendar date (" + std::string(month) + " has " + std::to_string(days) + " days)";
        }
        return false;
    }
    // Comes after the calendar check, so a date with both troubles is reported for its day.
    if (d.second == 60) {
        if (problem != nullptr) *problem = "has a leap second, which a PDF date cannot say";
        return false;
    }
    *date = d;
    return true;
}

// Works in two passes. The loop stores each option and refuses values that are wrong by
// themselves; the checks after it compare options with each other, which has to wait because they
// may come in any order. Reading the input lists comes last, so no list is opened for a command
// line that is refused anyway. *o may be partly filled when the answer is not -1.
int ParseCreate(const Args& args, CreateOptions* o) {
    // Runs on the raw arguments before they are parsed, so a password given there is refused ahead
    // of any other complaint about the command line.
    if (!RefuseCommandLinePasswords(args)) return 2;
    ParsedOptions parsed;
    if (!ParseOptions("create", args, CreateSpecs(), &parsed)) return 2;
    for (const OptionSeen& seen : parsed.options) {
        const std::string& v = seen.value;
        switch (seen.id) {
            // Help ends the command at once: options after it are not looked at, though a bad
            // value before it has already been complained about.
            case kHelp:
                std::fputs(kCreateHelp, stdout);
                std::fputs(kImagePageHelp, stdout);
                std::fputs(kEngineModeHelp, stdout);
                std::fputs(kCommonHelp, stdout);
                return 0;
            case kOverwrite: o->overwrite = true; break;
            case kQuiet: o->quiet = true; break;
            case kNull: o->image.null_separated = true; break;
            case kDpi:
                if (!ParseDpiOption("--dpi", v, &o->resolution.dpi)) return 2;
                break;
            case kDefaultDpi:
                if (!ParseDpiOption("--default-dpi", v, &o->resolution.default_dpi)) return 2;
                break;
            case kDate:
                // An empty problem means that the text does not have the form of a date, and the
                // complaint shows the form. Otherwise the form was right, and the complaint gives
                // the reason ParseDate found.
                if (std::string problem; !ParseDate(v, &o->date, &problem)) {
                    Complain(problem.empty() ? "--date needs YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS with an optional zone, "
                                               "not '" + v + "'"
                                             : "--date " + v + " " + problem);
                    return 2;
                }
                o->has_date = true;
                break;
            case kEncrypt:
                // AES-256 is set first and stands when the option has no value; a value such as
                // rc4-40 then overwrites it. If --encrypt is given more than once, the last one
                // counts.
                o->password.encryption = Encryption::kAes256;
                if (seen.has_value && !ParseEncryptionKind(v, &o->password.encryption)) {
                    Complain("--encrypt takes aes-256 (the default) or rc4-40, not '" + v + "'");
                    return 2;
                }
                break;
            case kPasswordFile:
            case kPasswordStdin:
                // One flag covers both options, so the same option given twice is refused as well.
                // For --password-stdin there is no value, and source says where to read.
                if (o->password.source_given) {
                    Complain("give only one of --password-file and --password-stdin");
                    return 2;
                }
                o->password.source_given = true;
                o->password.source = seen.id == kPasswordFile ? PasswordSource::kFile : PasswordSource::kStdin;
                o->password.file = v;
                break;
            case kMode:
                if (!SetEngineMode(v, &o->engine)) return 2;
                break;
            case kIcc: SetIccProfile(v, &o->engine); break;
            default:
                // The page options have no cases of their own. Their index is the id less
                // kImagePageOption, and the name found there tells ApplyImagePageOption which one
                // it is; an answer other than 1 ends the command.
                if (seen.id >= kImagePageOption && seen.id < kImagePageOption + 9) {
                    if (ApplyImagePageOption(kImagePageOptionNames[seen.id - kImagePageOption], v, &o->image) != 1)
                        return 2;
                    break;
                }
                return 2;
        }
    }
    const Encryption encryption = o->password.encryption;
    // --encrypt and --mode secure ask for the same thing, so they may be given together, and
    // AES-256 is turned into that mode here. This has to precede the computation of secure below,
    // or a plain --encrypt would be checked as if nothing were encrypted.
    if (encryption == Encryption::kAes256) {
        if (o->engine.mode != PELLUCID_MODE_PLAIN && o->engine.mode != PELLUCID_MODE_SECURE) {
            Complain("--encrypt does not go with --mode compact or pdfa (those documents are not encrypted)");
            return 2;
        }
        o->engine.mode = PELLUCID_MODE_SECURE;
    }
    // RC4 is not an engine mode: o->engine.mode stays plain, and RunCreate tells the two apart by
    // the encryption kind. That is why any --mode beside it is a contradiction.
    if (encryption == Encryption::kRc4_40 && o->engine.mode != PELLUCID_MODE_PLAIN) {
        Complain("--encrypt=rc4-40 does not go with --mode (--mode secure encrypts with AES-256)");
        return 2;
    }
    const bool secure = o->engine.mode == PELLUCID_MODE_SECURE;
    if (!CheckEncryptionOptions(o->password, secure)) return 2;
    if (encryption == Encryption::kRc4_40 && o->has_date) {
        Complain("--date does not apply with --encrypt=rc4-40: an RC4-encrypted document carries no date");
        return 2;
    }
    // Above 0 means given, since ParseDpiOption accepts nothing below 1.
    if (o->resolution.dpi > 0 && o->resolution.default_dpi > 0) {
        Complain("give --dpi (every image) or --default-dpi (images that state none), not both");
        return 2;
    }
    o->resolution.quiet = o->quiet;
    // Standard input can be consumed only once, so the lists and the password are checked together
    // for claims on it.
    if (!StandardInputReadOnce(o->image.list_files, o->password.source_given && o->password.source == PasswordSource::kStdin)) return 2;
    // The first operand is the output. It may stand alone when a list file is given, as the images
    // can come from there; how many there really are is known only after the lists are read.
    if (parsed.operands.empty() || (parsed.operands.size() < 2 && o->image.list_files.empty())) {
        Complain("create needs an output file and at least one image (see 'pellucid create --help')");
        return 2;
    }
    o->output = parsed.operands.front();
    o->images.assign(parsed.operands.begin() + 1, parsed.operands.end());
    // A list that cannot be read is a failed job, status 1, while lists that name no image make a
    // wrong command line, status 2.
    if (!ReadInputLists(o->image.list_files, o->image.null_separated, &o->images)) return 1;
    if (o->images.empty()) {
        Complain("create needs at least one image; the lists named none");
        return 2;
    }
    return -1;
}

// Everything that can be refused without writing comes first: options, profile, output target,
// images, size and password. Only then is a temporary document created, filled page by page,
// closed and published. Each failure on the way returns before Publish, which is what makes
// "nothing was written" true for the user's file.
int RunCreate(const Args& args) {
    CreateOptions o;
    if (int status = ParseCreate(args, &o); status >= 0) return status;
    if (!FinishEngineModeOptions(&o.engine)) return 2;
    OutputPlan plan;
    std::string problem;
    if (!PlanOutput(o.output, o.overwrite, &plan, &problem)) {
        Complain(o.output + " " + problem);
        return 1;
    }
    // Documents of only the shapes the fifteen functions take are written by
    // them, byte for byte as before; page options, document texts and every
    // other image take the image-file route (plain or RC4 documents).
    std::vector<InputProbe> probes;  // each input is read once: the route choice's answers serve the page checks
    // The choice splits the rest of the function. The image route fills image_pages and leaves
    // probed empty; the other route fills probed, with one entry for each name in o.images.
    const bool image_route = TakesImageRoute(o.image, o.images, &probes);
    const bool rc4 = o.password.encryption == Encryption::kRc4_40;
    // The engine of --mode and --encrypt (AES-256) takes every image and
    // page option, and writes its own document information.
    const bool engine_mode = o.engine.mode != PELLUCID_MODE_PLAIN;
    if (engine_mode && o.image.any_text) {
        Complain("--title, --author, --subject and --keywords go with plain documents only: documents of --mode and "
                 "--encrypt (AES-256) carry the conversion engine's own document information");
        return 2;
    }
    if (image_route && rc4 && o.image.any_text) {
        Complain("--title, --author, --subject and --keywords do not apply with --encrypt=rc4-40: an RC4-encrypted "
                 "document carries no document information");
        return 2;
    }
    std::vector<InputPage> image_pages;
    ProbedPages probed;
    if (image_route) {
        // One file may hold several pages, so image_pages can be longer than o.images, and each
        // entry carries its own path and page number.
        if (!ExpandInputPages(o.images, o.resolution.dpi, o.resolution.default_dpi, o.quiet,
                              o.image.page.page_width > 0, &image_pages))
            return 1;
    } else if (!ProbePages(o.images, o.resolution, &probed, probes)) {
        return 1;
    }
    // Weighs only the pages in probed, so it bears on the route that describes its pages. Done
    // here, it spares the user a password prompt and a long write for a document that cannot fit.
    if (EstimatedDocumentBytes(0, probed) > kMostDocumentBytes) {
        Complain("the images add up to " + std::to_string(probed.data_bytes) +
                 " bytes, more than the 4 GiB (4,294,967,295 bytes) a document can hold; nothing was written "
                 "(split the pages over several documents)");
        return 1;
    }
    // Not tied to --quiet, which silences notes and progress but no warnings.
    if (o.password.encryption == Encryption::kRc4_40)
        Complain("warning: RC4 40-bit encryption is for old readers only; it is weak and can be broken in minutes "
                 "(--encrypt alone gives AES-256)");

    Password password;
    const bool needs_password = o.engine.mode == PELLUCID_MODE_SECURE || o.password.encryption == Encryption::kRc4_40;
    if (needs_password) {
        // Comes before ReadPassword, so the protection is in place by the time the secret is in
        // memory.
        ProtectSecrets();
        if (!ReadPassword(o.password, o.output, &password)) return 1;
    }

    // Declared before document, so it is destroyed after it: on an early return the library's
    // handle goes first, and then the object that looks after the temporary file.
    PendingOutput pending(plan);
    // The leftovers are removed with --quiet too; only the note is left out.
    for (const StaleTemporary& stale : pending.RemoveStaleTemporaries())
        if (!o.quiet)
            Complain("note: removed " + stale.path + " (" + std::to_string(stale.size) +
                     " bytes), a temporary file that an earlier run which did not finish left behind");
    const bool plain_classic = !image_route && !rc4 && !engine_mode;
    // Its pointers refer to password, o and profile, which all outlive the Create calls below. A
    // null password, date or profile means that none is given.
    PellucidCreateOptions create{};
    create.size = sizeof create;
    // The tool publishes the document itself: it follows symlinks, keeps a
    // replaced file's permissions and serves standard output.
    create.flags = PELLUCID_CREATE_IN_PLACE;
    create.mode = rc4 ? PELLUCID_MODE_ENCRYPTED : o.engine.mode;
    create.password = needs_password ? password.c_str() : nullptr;
    create.date = o.has_date ? &o.date : nullptr;
    if (image_route && !engine_mode && !rc4)
        create.info = {o.image.title.c_str(), o.image.author.c_str(), o.image.subject.c_str(), o.image.keywords.c_str()};
    // A plain document of the fifteen functions' shape (JPEG and fax pages,
    // no page options or texts) carries their information dictionary.
    if (plain_classic) create.creator_kind = PELLUCID_CREATOR_DEFAULT;
    // The ICC header's colour space: 'RGB ' serves colour pages; anything
    // else is taken as a one-component profile. The bytes stay in o until
    // the close.
    const bool rgb_profile = o.engine.profile.size() >= 20 && o.engine.profile.compare(16, 4, "RGB ") == 0;
    const ColorProfileInfo profile{rgb_profile ? 2 : 1,
                                   static_cast<uint32_t>(o.engine.profile.size()), o.engine.profile.data()};
    if (o.engine.mode == PELLUCID_MODE_PDFA) create.profile = &profile;

    std::string temp = pending.NextName();
    auto document = std::make_unique<NewDocument>(temp, o.output);
    int32_t created = document->Create(create);
    // The name was free a moment ago; another program may have taken it
    // since, and keeps it: the next try takes another name.
    for (int attempt = 1; created == PELLUCID_E_EXISTS && attempt < 3; ++attempt) {
        temp = pending.NextName();
        document = std::make_unique<NewDocument>(temp, o.output);
        created = document->Create(create);
    }
    // Has to wait until the last try, since create.password points into it and every Create reads
    // it again.
    password.Clear();  // the library has made its keys from it
    // Both codes concern the temporary file, so the complaint names its folder. That is the folder
    // of plan.target, which can differ from the one the user typed when the output is a symlink.
    if (created == PELLUCID_E_OPEN_FILE || created == PELLUCID_E_EXISTS) {
        Complain("cannot create " + o.output + " (cannot create a temporary file in " +
                 (plan.to_stdout ? FolderOf(temp) : FolderOf(plan.target)) + ": " + document->Message() + ")");
        return 1;
    }
    if (created != PELLUCID_OK) {
        Complain("cannot start " + o.output + ": " + document->Message());
        return 1;
    }
    if (!pending.Created(&problem)) {
        Complain(o.output + " " + problem);
        return 1;
    }
    // The document goes to disk while it is written, a start every MiB or
    // so, rather than all at the flush before it is published.
    uint64_t unflushed = 0;
    // Counts roughly, as only the pace of the flushes depends on it. The count restarts at zero
    // rather than keeping the excess, so one 5 MiB image starts a single flush, not five.
    const auto written_about = [&](uint64_t bytes) {
        unflushed += bytes;
        if (unflushed < kFlushStep) return;
        pending.StartFlush();
        unflushed = 0;
    };
    if (image_route) {
        const PellucidPageOptions page_options =
            LibraryPageOptions(o.image, o.resolution.dpi, o.resolution.default_dpi);
        Progress progress("writing " + o.output, image_pages.size(), !o.quiet && StandardErrorIsTerminal());
        for (size_t i = 0; i < image_pages.size(); ++i) {
            const int32_t written = document->AddImageFile(image_pages[i], page_options);
            if (written != PELLUCID_OK) {
                // The progress line is cleared first, so that the complaint does not land in the
                // middle of it.
                progress.Clear();
                // A later page of a file is checked when its turn comes, by
                // the library's probe, which says why in its words.
                if (written == PELLUCID_E_IMAGE_REFUSED || written == PELLUCID_E_OPEN_FILE) {
                    Complain(WhyPageRefused(image_pages[i]) + "; nothing was written");
                    return 1;
                }
                // Pages count from 0 in the code and from 1 in messages. The library's words are
                // followed by a hint chosen by the code: sizes for bad options, the engine's
                // limits for an engine refusal, nothing otherwise.
                Complain(image_pages[i].path + " page " + std::to_string(image_pages[i].page + 1) +
                         " could not be added to " + o.output + ": " + document->Message() +
                         (written == PELLUCID_E_BAD_OPTIONS
                              ? " (its page would be under a point or over 200 inches, or the border leaves no room: "
                                "see its resolution, --dpi, --pagesize)"
                          : written == PELLUCID_E_ENGINE ? EngineRefusalReason(o.engine)
                                                         : "") +
                         "; nothing was written");
                return 1;
            }
            written_about(kUnknownPageBytes);
            progress.Update(i + 1);
        }
    }
    {
        Progress progress("writing " + o.output, probed.pages.size(), !o.quiet && StandardErrorIsTerminal());
        // One index serves three lists: probed.pages, o.images and, where it reaches that far,
        // probes. On the image route probed.pages is empty and the loop adds nothing.
        for (size_t i = 0; i < probed.pages.size(); ++i) {
            // A small file the probe read whole is written from those bytes.
            std::vector<unsigned char> bytes;
            // Swapping takes the bytes out of the probe, and they are freed at the end of this
            // round, so memory shrinks as the pages are written. The probe's other fields stay,
            // and data_bytes is still read below.
            if (i < probes.size()) bytes.swap(probes[i].bytes);
            if (document->AddDescribed(o.images[i], bytes, probed.pages[i]) != PELLUCID_OK) {
                progress.Clear();
                Complain(o.images[i] + " could not be added to " + o.output + ": " + document->Message() +
                         PageFailureReason(o.engine) + "; nothing was written");
                return 1;
            }
            written_about(i < probes.size() ? probes[i].image.data_bytes : kUnknownPageBytes);
            progress.Update(i + 1);
        }
    }
    if (document->Close() != PELLUCID_OK) {
        Complain("cannot finish " + o.output + ": " + document->Message());
        return 1;
    }
    // The last step, and the one that changes the user's file. It needs the closed document, so it
    // must not move above Close.
    if (!pending.Publish(&problem)) {
        Complain(o.output + " " + problem);
        return 1;
    }
    return 0;
}

}  // namespace pellucid_tool
