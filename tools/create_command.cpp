// SPDX-License-Identifier: Apache-2.0
// pellucid create: a new PDF, one page per image file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "engine_mode_option.h"
#include "image_pages.h"
#include "image_probe.h"
#include "output_file.h"
#include "password_input.h"
#include "pellucid.h"

namespace pellucid_tool {
namespace {

const char kCreateHelp[] =
    "usage: pellucid create [OPTIONS] OUT.pdf IMAGE...\n"
    "\n"
    "Writes OUT.pdf with one page per IMAGE, in the order given. Each image\n"
    "is copied in unchanged: JPEG files as JPEG images, single-strip CCITT\n"
    "Group 3 fax TIFF files as fax images; the kind is read from the file's\n"
    "contents, whatever its name. The page size follows from the image's pixel\n"
    "size and its resolution, read from the file (JFIF density, EXIF\n"
    "resolution, or the TIFF's XResolution and YResolution).\n"
    "\n"
    "options:\n"
    "  --dpi N        resolution in pixels per inch for every image, for files\n"
    "                 that state none, or to override what they state\n"
    "  --date WHEN    the document date instead of now, as YYYY-MM-DD or\n"
    "                 YYYY-MM-DDTHH:MM:SS, optionally followed by Z or +HH:MM\n"
    "                 or -HH:MM (no zone means UTC)\n"
    "  --overwrite    replace OUT.pdf if it exists\n"
    "  --encrypt      encrypt the document (RC4 40-bit, standard security\n"
    "                 handler); the password is asked for at the terminal,\n"
    "                 without echo, unless one of the next two options is given\n"
    "  --password-file FILE   read the password from the first line of FILE\n"
    "  --password-stdin       read the password from the first line of\n"
    "                 standard input\n"
    "                 A password is never taken on the command line. Only its\n"
    "                 first 32 bytes count. An encrypted document has no date.\n"
    "";
const char kHelpOption[] = "  -h, --help     this text\n";

struct CreateOptions {
    bool overwrite = false;
    int32_t dpi = 0;  // 0: from the files
    bool has_date = false;
    DocumentDate date{};
    PasswordRequest password;
    EngineModeOptions engine;
    ImagePageOptions image;
    std::string output;
    std::vector<std::string> images;
};

// YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM|-HH:MM]
bool ParseDate(const std::string& text, DocumentDate* date) {
    DocumentDate d{};
    int used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &d.year, &d.month, &d.day, &used) != 3 || used != 10) return false;
    size_t at = 10;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        int n = 0;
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
            d.utc_offset_seconds = (hours * 3600 + minutes * 60) * (text[at] == '-' ? -1 : 1);
            at += 6;
        } else {
            return false;
        }
    }
    if (at != text.size()) return false;
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 ||
        d.second > 60)
        return false;
    *date = d;
    return true;
}

// Answers -1 to go on, or the exit status.
int ParseCreate(const Args& args, CreateOptions* o) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) {
                Complain(a + " needs a value (see 'pellucid create --help')");
                return false;
            }
            *out = args[++i];
            return true;
        };
        std::string v;
        if (int taken = TakeEncryptionOption(args, &i, &o->password); taken != 0) {
            if (taken != 1) return taken;
        } else if (const int image = TakeImagePageOption(args, &i, &o->image); image != 0) {
            if (image != 1) return 2;
        } else if (const int engine = ParseEngineModeOption(args, &i, &o->engine); engine != 0) {
            if (engine < 0) return 2;
        } else if (a == "-h" || a == "--help") {
            std::fputs(kCreateHelp, stdout);
            std::fputs(kImagePageHelp, stdout);
            std::fputs(kEngineModeHelp, stdout);
            std::fputs(kHelpOption, stdout);
            return 0;
        } else if (a == "--overwrite") {
            o->overwrite = true;
        } else if (a == "--dpi") {
            if (!value(&v)) return 2;
            if (!ParseWholeNumber(v, 1, 65535, &o->dpi)) {
                Complain("--dpi needs a whole number of pixels per inch from 1 to 65535, not '" + v + "'");
                return 2;
            }
        } else if (a == "--date") {
            if (!value(&v)) return 2;
            if (!ParseDate(v, &o->date)) {
                Complain("--date needs YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS with an optional zone, not '" + v + "'");
                return 2;
            }
            o->has_date = true;
        } else if (a == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            Complain("unknown option '" + a + "' (see 'pellucid create --help')");
            return 2;
        } else {
            positional.push_back(a);
        }
    }
    const bool secure = o->engine.mode == PELLUCID_MODE_SECURE;
    if (o->password.encrypt && o->engine.mode != PELLUCID_MODE_PLAIN) {
        Complain("--encrypt does not go with --mode (--mode secure encrypts too)");
        return 2;
    }
    if (!CheckEncryptionOptions(o->password, secure)) return 2;
    if (o->password.encrypt && o->has_date) {
        Complain("--date does not apply with --encrypt: an encrypted document carries no date");
        return 2;
    }
    if (positional.empty() || (positional.size() < 2 && o->image.list_files.empty())) {
        Complain("create needs an output file and at least one image (see 'pellucid create --help')");
        return 2;
    }
    o->output = positional.front();
    o->images.assign(positional.begin() + 1, positional.end());
    if (!ReadInputLists(o->image.list_files, &o->images)) return 1;
    if (o->images.empty()) {
        Complain("create needs at least one image; the lists named none");
        return 2;
    }
    return FinishEngineModeOptions(&o->engine) ? -1 : 2;
}

}  // namespace

int RunCreate(const Args& args) {
    CreateOptions o;
    if (int status = ParseCreate(args, &o); status >= 0) return status;
    if (!o.overwrite && FileExists(o.output)) {
        Complain(o.output + " already exists (use --overwrite to replace it)");
        return 1;
    }
    // Documents of only the shapes the fifteen functions take are written by
    // them, byte for byte as before; page options, document texts and every
    // other image take the image-file route.
    const bool image_route = o.image.any_page_option || o.image.any_text || NeedsImageRoute(o.images);
    if (image_route && o.engine.mode != PELLUCID_MODE_PLAIN) {
        Complain("--mode takes JPEG and one-strip Group 3 fax TIFF pages only, without page options; other "
                 "images, page ranges, page options and document texts go with the plain and --encrypt documents");
        return 2;
    }
    if (image_route && o.password.encrypt && o.image.any_text) {
        Complain("--title, --author, --subject and --keywords do not apply with --encrypt: an encrypted document "
                 "carries no document information");
        return 2;
    }
    std::vector<ImageInfo> pages;
    std::vector<InputPage> image_pages;
    if (image_route) {
        if (!ExpandInputPages(o.images, o.dpi, o.image.page.page_width > 0, &image_pages)) return 1;
    } else if (!ProbePages(o.images, o.dpi, &pages)) {
        return 1;
    }

    Password password;
    const bool needs_password = o.password.encrypt || o.engine.mode == PELLUCID_MODE_SECURE;
    if (needs_password && !ReadPassword(o.password, o.output, &password)) return 1;

    const std::string temp = TemporaryNameBeside(o.output);
    if (PellucidOpenOverWrite(temp.c_str(), 0) != PELLUCID_OK) {
        PellucidClose();
        RemoveFile(temp);
        Complain("cannot create " + o.output + " (is its folder there and writable?)");
        return 1;
    }
    const DocumentDate* date = o.has_date ? &o.date : nullptr;
    int32_t setup;
    if (image_route) {
        const PellucidDocumentInfo info{o.image.title.c_str(), o.image.author.c_str(), o.image.subject.c_str(),
                                        o.image.keywords.c_str()};
        setup = o.password.encrypt ? PellucidSetupDocument(PELLUCID_MODE_ENCRYPTED, password.c_str(), date, nullptr)
                                   : PellucidSetupDocument(PELLUCID_MODE_PLAIN, nullptr, date, &info);
    } else {
        setup = o.password.encrypt
                    ? PellucidSetupId(PELLUCID_MODE_ENCRYPTED, password.c_str(), date, PELLUCID_CREATOR_DEFAULT)
                    : SetupForMode(o.engine, date, needs_password ? password.c_str() : nullptr);
    }
    password.Clear();  // the library has made its keys from it
    if (setup != PELLUCID_OK) {
        PellucidClose();
        RemoveFile(temp);
        Complain("cannot start " + o.output + ": writing failed (is the disk full? is the document text UTF-8?)");
        return 1;
    }
    PellucidPageOptions page_options = o.image.page;
    if (o.dpi > 0) {
        page_options.resolution_centi = o.dpi * 100;
        page_options.force_resolution = 1;
    }
    for (size_t i = 0; i < image_pages.size(); ++i) {
        const int32_t written = PellucidImageFileWrite(image_pages[i].path.c_str(), image_pages[i].page, &page_options);
        if (written != PELLUCID_OK) {
            PellucidClose();
            RemoveFile(temp);
            Complain(image_pages[i].path + " page " + std::to_string(image_pages[i].page + 1) +
                     " could not be added to " + o.output +
                     (written == PELLUCID_E_BAD_OPTIONS ? ": its page would be under a point or over 200 inches, or the border "
                                                          "leaves no room (see its resolution, --dpi, --pagesize)"
                                                        : ": reading it or writing failed") +
                     "; nothing was written");
            return 1;
        }
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (PellucidFileWrite(o.images[i].c_str(), &pages[i]) != PELLUCID_OK) {
            PellucidClose();
            RemoveFile(temp);
            Complain(o.images[i] + " could not be added to " + o.output + PageFailureReason(o.engine) +
                     "; nothing was written");
            return 1;
        }
    }
    if (PellucidClose() != PELLUCID_OK) {
        RemoveFile(temp);
        Complain("cannot finish " + o.output + ": writing failed (is the disk full?)");
        return 1;
    }
    std::string problem;
    if (!PublishOutput(temp, o.output, o.overwrite, &problem)) {
        RemoveFile(temp);
        Complain(o.output + " " + problem);
        return 1;
    }
    return 0;
}

}  // namespace pellucid_tool
