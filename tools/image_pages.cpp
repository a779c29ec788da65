// SPDX-License-Identifier: Apache-2.0
#include "image_pages.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "image_probe.h"

namespace pellucid_tool {

// The kinds and the page options, the document texts, the image lists:
// create takes all three, append all but the texts (an update keeps the
// file's document information).
#define PELLUCID_IMAGE_KINDS_HELP \
    "\n" \
    "Images of every kind: JPEG (turned upright by its EXIF orientation), TIFF\n" \
    "(fax, bilevel, grey, colour, palette, CMYK; several pages), PNG and\n" \
    "Netpbm (PBM, PGM, PPM). Coded data is copied where PDF carries it;\n" \
    "everything else is re-encoded without loss. IMAGE[N] takes page N of a\n" \
    "file, IMAGE[N-M] pages N to M; a file alone gives all its pages.\n" \
    "  --pagesize SIZE   A3, A4, A5, Letter or Legal, or WxH in points, or\n" \
    "                    with mm, cm or in after each number (210mmx297mm);\n" \
    "                    the page size follows the image's resolution without it\n" \
    "  --fit MODE        how the image meets --pagesize: into (default), fill,\n" \
    "                    exact, shrink or enlarge\n" \
    "  --border LENGTH   a margin on every side, in points or with mm, cm or in\n" \
    "  --rotate DEGREES  turn every page by 0, 90, 180 or 270 degrees clockwise\n"
#define PELLUCID_IMAGE_TEXTS_HELP \
    "  --title TEXT, --author TEXT, --subject TEXT, --keywords TEXT\n" \
    "                    the document's information, in UTF-8 (plain documents\n" \
    "                    only)\n"
#define PELLUCID_IMAGE_LISTS_HELP \
    "  --from-file LIST  read more image names from LIST, one a line (- for\n" \
    "                    standard input)\n" \
    "  -0, --null        the --from-file lists end each name with a NUL byte\n" \
    "                    instead (as find -print0 writes them)\n"

// Each macro is a run of string literals, so placing the names side by side lets the compiler join
// them into one help text; named char arrays could not be joined this way.
const char kImagePageHelp[] = PELLUCID_IMAGE_KINDS_HELP PELLUCID_IMAGE_TEXTS_HELP PELLUCID_IMAGE_LISTS_HELP;
const char kAppendImagePageHelp[] = PELLUCID_IMAGE_KINDS_HELP PELLUCID_IMAGE_LISTS_HELP;

namespace {

// A length in points: a number with an optional unit.
bool ParseLength(const std::string& text, double* points) {
    // strtod stops at the first character that is not part of the number, so whatever follows end
    // is the unit: "10mm" gives 10 and "mm". A space between the two stays in the unit and makes
    // it unknown.
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // An unmoved end means there was no number at all. !(v >= 0) is written that way round because
    // strtod accepts "nan", which fails every comparison; the upper bound also stops "inf". The
    // bound applies to the number before its unit, so callers set their own limit in points.
    if (end == text.c_str() || errno != 0 || !(v >= 0) || v > 1e5) return false;
    const std::string unit(end);
    double scale;
    // 210mm becomes 210 * 72 / 25.4, about 595.28 points. *points is written only once the unit is
    // known.
    if (unit.empty() || unit == "pt") scale = 1;
    else if (unit == "mm") scale = 72 / 25.4;
    else if (unit == "cm") scale = 72 / 2.54;
    else if (unit == "in") scale = 72;
    else return false;
    *points = v * scale;
    return true;
}

// Rounds to the nearest hundredth, so 595.2756 points become 59528. Callers limit their lengths
// first (14400 points for a page side, 7200 for a border), which keeps the result far inside 32
// bits.
int32_t Hundredths(double points) { return static_cast<int32_t>(std::lround(points * 100)); }

// Tries the named sizes first and reads the text as WxH otherwise. *w and *h are left alone on
// failure.
bool ParsePageSize(const std::string& text, int32_t* w, int32_t* h) {
    struct Named {
        const char* name;
        int32_t w, h;
    };
    // Portrait sizes in hundredths of a point, the unit Hundredths gives: A4 is 595.28 by 841.89
    // points.
    static const Named named[] = {{"a3", 84189, 119055}, {"a4", 59528, 84189}, {"a5", 41953, 59528},
                                  {"letter", 61200, 79200}, {"legal", 61200, 100800}};
    // Both readings use the lower-case copy, so "A4" and "210MMx297MM" work although ParseLength
    // knows its units in lower case only.
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Named& n : named)
        if (lower == n.name) {
            *w = n.w;
            *h = n.h;
            return true;
        }
    // The text is split at the first x and each half may have its own unit. Both sides must come
    // to between 1 and 14400 points (200 inches) after conversion, so the limit is the same
    // whatever the unit.
    const size_t x = lower.find('x');
    double pw, ph;
    if (x == std::string::npos || !ParseLength(lower.substr(0, x), &pw) || !ParseLength(lower.substr(x + 1), &ph) ||
        pw < 1 || ph < 1 || pw > 14400 || ph > 14400)
        return false;
    *w = Hundredths(pw);
    *h = Hundredths(ph);
    return true;
}

// "scan.tif[2-4]": the path and the 1-based range; no brackets: 0, 0.
bool SplitRange(const std::string& input, std::string* path, int32_t* first, int32_t* last) {
    *path = input;
    *first = *last = 0;
    // Anything that does not end in a bracketed part is a plain path; the zeros already stored in
    // first and last tell the callers that no range was given.
    if (input.empty() || input.back() != ']') return true;
    const size_t open = input.rfind('[');
    if (open == std::string::npos) return true;
    // A literal file name wins over the range: where a file called "scan[2]" exists, it is taken
    // whole and not as page 2 of "scan".
    struct stat st;
    if (::stat(input.c_str(), &st) == 0) return true;  // a file whose name ends so
    // The 2 taken off stands for both brackets. "scan.tif[2-4]" has 13 characters with the bracket
    // at 8, so 3 characters from 9 give "2-4". The closing bracket comes after open, so the
    // subtraction cannot wrap.
    const std::string range = input.substr(open + 1, input.size() - open - 2);
    const size_t dash = range.find('-');
    // Without a dash both ends are the same text, so [3] is read as 3 to 3.
    const std::string a = range.substr(0, dash), b = dash == std::string::npos ? a : range.substr(dash + 1);
    // A reversed range such as [4-2] is refused. The path is cut only after both numbers pass, so
    // on failure it still holds the whole input.
    if (!ParseWholeNumber(a, 1, 1000000, first) || !ParseWholeNumber(b, 1, 1000000, last) || *last < *first)
        return false;
    *path = input.substr(0, open);
    return true;
}

}  // namespace

// Keep these in step with the branches of ApplyImagePageOption: a name that has no branch there
// ends up in the last one and is stored as the keywords.
const char* const kImagePageOptionNames[9] = {"pagesize", "fit",     "border",   "rotate",   "title",
                                              "author",   "subject", "keywords", "from-file"};

namespace {

// Where text stops being well-formed UTF-8 (no overlong forms, surrogates
// or values past U+10FFFF); text.size() when it is UTF-8 throughout.
size_t FirstNonUtf8Byte(const std::string& text) {
    // i stands at the first byte of a character on every turn, so a faulty character is reported
    // by where it starts and not by the byte inside it that broke the rule.
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length in bytes. 0 marks a byte that cannot
        // start a character: a continuation byte (0x80 to 0xBF) or one from 0xF8 up.
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // The second test catches a character cut off by the end of the text, and keeps the loop
        // below from reading past it.
        if (n == 0 || i + n > text.size()) return i;
        // Drops the length bits and keeps the value bits; each continuation byte then adds six
        // more. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9, which is U+00E9.
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return i;
            cp = cp << 6 | (d & 0x3Fu);
        }
        // The byte patterns alone would let these through: C0 80 decodes to 0, which needs only
        // one byte, and ED A0 80 to the surrogate U+D800.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += n;
    }
    return text.size();
}

}  // namespace

// A value is checked before its flag is set. When an option is repeated the last value stands,
// except for --from-file, whose lists add up.
int ApplyImagePageOption(const std::string& option, const std::string& v, ImagePageOptions* o) {
    const std::string a = "--" + option;
    if (a == "--pagesize") {
        if (!ParsePageSize(v, &o->page.page_width, &o->page.page_height)) {
            Complain("--pagesize needs A3, A4, A5, Letter, Legal or WxH (such as 595x842 or 210mmx297mm), not '" + v +
                     "'");
            return 2;
        }
        // The flag records that the option was given, not that it changed anything:
        // TakesImageRoute looks at the flag, so --rotate 0 or --fit into also sends the job by the
        // image-file functions.
        o->any_page_option = true;
    } else if (a == "--fit") {
        // The position in this table is the number handed to the library as the fit, so the order
        // of the names matters.
        static const char* const kModes[] = {"into", "fill", "exact", "shrink", "enlarge"};
        int32_t mode = -1;
        for (int32_t m = 0; m < 5; ++m)
            if (v == kModes[m]) mode = m;
        if (mode < 0) {
            Complain("--fit needs into, fill, exact, shrink or enlarge, not '" + v + "'");
            return 2;
        }
        o->page.fit = mode;
        o->any_page_option = true;
    } else if (a == "--border") {
        double points;
        // The limit holds after the unit is applied: 100in is exactly 7200 points and passes. The
        // value is not lower-cased here, so 5MM is refused although --pagesize would take it.
        if (!ParseLength(v, &points) || points > 7200) {
            Complain("--border needs a length such as 10, 5mm or 0.5in, not '" + v + "'");
            return 2;
        }
        o->page.border = Hundredths(points);
        o->any_page_option = true;
    } else if (a == "--rotate") {
        // The range check alone would let 45 through; the remainder test leaves just the four
        // right angles.
        if (!ParseWholeNumber(v, 0, 270, &o->page.rotate) || o->page.rotate % 90 != 0) {
            Complain("--rotate needs 0, 90, 180 or 270, not '" + v + "'");
            return 2;
        }
        o->any_page_option = true;
    } else if (a == "--from-file") {
        o->list_files.push_back(v);
    } else {
        std::string* text = a == "--title" ? &o->title : a == "--author" ? &o->author : a == "--subject" ? &o->subject
                                                                                                      : &o->keywords;
        // The document information is UTF-8: other bytes are refused here,
        // before anything is written, rather than by the set-up.
        if (const size_t at = FirstNonUtf8Byte(v); at < v.size()) {
            // "0x", two digits and the closing NUL need five bytes. The cast to unsigned char
            // comes first, since a negative char would otherwise widen to 0xFFFFFFE9 where 0xE9 is
            // meant.
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(v[at])));
            Complain(a + " is not UTF-8 text: byte " + std::to_string(at + 1) + " is " + byte +
                     " (give the text in UTF-8)");
            return 2;
        }
        *text = v;
        // Set for an empty text too, so --title "" still counts as a document text when the route
        // is chosen.
        o->any_text = true;
    }
    return 1;
}

// Names go behind those already in paths, list after list. After a failure, the names read up to
// that point remain there.
bool ReadInputLists(const std::vector<std::string>& lists, bool null_separated, std::vector<std::string>* paths) {
    for (const std::string& list : lists) {
        std::ifstream file;
        if (list != "-") {
            file.open(list, std::ios::binary);
            if (!file) {
                Complain("the image list " + list + " cannot be read");
                return false;
            }
        }
        // For "-" the file stream above is left unopened and standard input is read in its place;
        // both then share the loops below.
        std::istream& in = list == "-" ? std::cin : file;
        const std::string named = list == "-" ? "the image list on standard input" : "the image list " + list;
        std::string name;
        if (null_separated) {
            // Names may hold any byte but NUL, line ends among them.
            while (std::getline(in, name, '\0'))
                if (!name.empty()) paths->push_back(name);
        } else {
            for (uint64_t line = 1; std::getline(in, name); ++line) {
                // A NUL would end the name where the system reads it: the
                // page would silently be another file's, or none.
                if (name.find('\0') != std::string::npos) {
                    Complain(named + " holds a NUL byte on line " + std::to_string(line) +
                             "; for names ended by NUL bytes (find -print0) give --null or -0");
                    return false;
                }
                // Lists written with CR LF line ends leave a CR on each name. Lists separated by
                // NUL keep it, as there it may belong to the name.
                if (!name.empty() && name.back() == '\r') name.pop_back();
                if (!name.empty()) paths->push_back(name);
            }
        }
        // getline stops in the same way at the end and at a read error. Without this test a list
        // that broke off halfway would pass as a shorter, complete one.
        if (in.bad()) {
            Complain(named + " could not be read to its end");
            return false;
        }
    }
    return true;
}

bool StandardInputReadOnce(const std::vector<std::string>& lists, bool password_from_stdin) {
    if (!password_from_stdin) return true;
    for (const std::string& list : lists) {
        if (list == "-") {
            Complain("--password-stdin and --from-file - cannot both read standard input");
            return false;
        }
    }
    return true;
}

// Each input passes its checks in turn (range, existence, size, probe, page count) before its
// pages are added. The first failure ends the work, with the pages of earlier inputs still in
// *pages.
bool ExpandInputPages(const std::vector<std::string>& inputs, int32_t dpi, int32_t default_dpi, bool quiet,
                      bool page_size_given, std::vector<InputPage>* pages) {
    for (const std::string& input : inputs) {
        std::string path;
        int32_t first = 0, last = 0;
        if (!SplitRange(input, &path, &first, &last)) {
            Complain(input + ": a page range reads [N] or [N-M], counted from 1");
            return false;
        }
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            Complain(path + (errno == ENOENT ? " does not exist" : std::string(" cannot be read: ") + std::strerror(errno)));
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            Complain(path + " is a directory, not an image file");
            return false;
        }
        // A file of exactly 4,294,967,295 bytes still passes, the most a 32-bit length can state.
        if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull) {
            Complain(path + " is larger than 4 GiB (4,294,967,295 bytes), more than one page of a document can hold");
            return false;
        }
        PellucidImageFacts facts;
        // The probe counts pages from 0: [3] asks for page 2, and an input without a range for
        // page 0. Only this one page is probed, however long the range.
        const int32_t probed = PellucidProbeImageFile(path.c_str(), first > 0 ? first - 1 : 0, &facts);
        if (probed == PELLUCID_E_OPEN_FILE) {
            Complain(path + " cannot be opened (is it in use or unreadable?)");
            return false;
        }
        // When ProbeImage finds nothing to object to, control goes on to the next block, which
        // refuses the file in the library's own words.
        if (probed != PELLUCID_OK && facts.kind == PELLUCID_FILE_TIFF && std::strstr(facts.action, "no TIFF decoder")) {
            // A build without the TIFF decoder takes the one fax shape: say
            // what keeps this file from it.
            ProbedImage old;
            std::string problem;
            if (!ProbeImage(path, &old, &problem)) {
                Complain(path + " " + problem + " (this build reads no other TIFF)");
                return false;
            }
        }
        // The special cases are recognised by phrases in the library's text. If its wording
        // changes, they fall through to the general form, the path followed by that text.
        if (probed != PELLUCID_OK) {
            if (facts.kind == PELLUCID_FILE_UNKNOWN && facts.page_count == 0 && std::strstr(facts.action, "unknown kind"))
                Complain(path + " is neither a JPEG nor a TIFF file, nor a PNG or Netpbm image");
            else if (facts.kind == PELLUCID_FILE_JPEG && std::strstr(facts.action, "truncated JPEG"))
                Complain(path + " is a truncated JPEG (no end-of-image marker)");
            else
                Complain(path + ": " + facts.action);
            return false;
        }
        // SplitRange guarantees first <= last, so testing last covers the range. Without a range
        // last is 0 and the test cannot hold.
        if (last > facts.page_count) {
            Complain(input + ": " + path + " has " + std::to_string(facts.page_count) + " page" +
                     (facts.page_count == 1 ? "" : "s"));
            return false;
        }
        // The page size follows the resolution: a file that states none
        // takes the default, with a note.
        if (dpi == 0 && !page_size_given && !quiet && (facts.x_resolution_centi == 0 || facts.y_resolution_centi == 0))
            Complain("note: " + path + " states no resolution; its page takes " +
                     std::to_string(default_dpi > 0 ? default_dpi : 96) +
                     " pixels per inch (--dpi or --default-dpi N to choose)");
        // The first page speaks for the file; a later page that cannot be
        // written is refused by the page write, and WhyPageRefused says why.
        const int32_t from = first > 0 ? first - 1 : 0, to = last > 0 ? last - 1 : facts.page_count - 1;
        // The range becomes 0-based with both ends included: [2-4] adds pages 1, 2 and 3, while a
        // file of five pages without a range adds 0 to 4.
        for (int32_t p = from; p <= to; ++p) pages->push_back({path, p});
    }
    return true;
}

// The reason is not passed along from the failed write; it is found by probing the same page
// again. The stored page is 0-based, so the words add 1.
std::string WhyPageRefused(const InputPage& page) {
    PellucidImageFacts facts;
    const int32_t probed = PellucidProbeImageFile(page.path.c_str(), page.page, &facts);
    if (probed == PELLUCID_E_IMAGE_REFUSED) return page.path + " page " + std::to_string(page.page + 1) + ": " + facts.action;
    if (probed == PELLUCID_E_OPEN_FILE) return page.path + " cannot be opened (is it in use or unreadable?)";
    // Also reached when the second probe accepts the page, which is why the words suggest that the
    // file has changed.
    return page.path + " page " + std::to_string(page.page + 1) + " could not be read (has the file changed?)";
}

bool TakesImageRoute(const ImagePageOptions& options, const std::vector<std::string>& inputs,
                     std::vector<InputProbe>* probes) {
    probes->clear();
    // Evaluated from left to right: when an option decides, no input is opened and probes stays
    // empty, so a caller cannot count on one entry per input.
    return options.any_page_option || options.any_text || NeedsImageRoute(inputs, probes);
}

bool TakesImageRoute(const ImagePageOptions& options, const std::vector<std::string>& inputs) {
    std::vector<InputProbe> probes;
    return TakesImageRoute(options, inputs, &probes);
}

PellucidPageOptions LibraryPageOptions(const ImagePageOptions& options, int32_t dpi, int32_t default_dpi) {
    // Works on a copy, so the options from the command line stay as given.
    PellucidPageOptions page = options.page;
    if (dpi > 0) {
        // Hundredths of a pixel per inch: 300 becomes 30000. Only --dpi sets the force flag; the
        // default below is passed without it, so the two cases stay distinct for the library.
        page.resolution_centi = dpi * 100;
        page.force_resolution = 1;
    } else {
        page.resolution_centi = (default_dpi > 0 ? default_dpi : kAssumedDpi) * 100;
    }
    return page;
}

bool NeedsImageRoute(const std::vector<std::string>& inputs) {
    std::vector<InputProbe> probes;
    return NeedsImageRoute(inputs, &probes);
}

// One input that needs the image-file functions decides for the whole job, so the loop stops there
// and later inputs are not probed.
bool NeedsImageRoute(const std::vector<std::string>& inputs, std::vector<InputProbe>* probes) {
    probes->clear();
    uint64_t kept = 0;  // bytes of small files kept for their pages
    for (const std::string& input : inputs) {
        std::string path;
        int32_t first = 0, last = 0;
        // Returns before an entry is added, so probes[i] belongs to inputs[i] for as many entries
        // as there are; ProbePages relies on that match.
        if (!SplitRange(input, &path, &first, &last) || first > 0) return true;
        probes->emplace_back();
        InputProbe& probe = probes->back();
        // The budget is tested before the file is read, so the total can pass it by one file's
        // bytes, at most the 16 KiB a head holds.
        ProbeInput(path, &probe, kept < kMostKeptProbeBytes);
        kept += probe.bytes.size();
        if (!probe.ok) {
            // Files that cannot be had (missing, not a regular file, a failed
            // open or read) are reported by the first route; only a file
            // read whole and refused for its kind or shape takes the other.
            if (!probe.had_file) continue;
            // had_file is already true when an open or a read fails, so these are told apart by
            // how the message begins. ReadInput writes the "could not be read" text; changing it
            // there would send such files the other way.
            if (probe.problem.rfind("cannot be opened", 0) == 0 || probe.problem.rfind("could not be read", 0) == 0)
                continue;
            return true;
        }
        // Orientation 1 means the picture is stored upright, so its data needs no turning.
        if (probe.image.info.kind == PELLUCID_IMAGE_JPEG && probe.image.orientation != 1) return true;
    }
    return false;
}

}  // namespace pellucid_tool
