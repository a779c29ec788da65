// SPDX-License-Identifier: Apache-2.0
// Every result code the header defines, provoked through the public
// interface, with the code PellucidLastError answers and the words its
// message must hold (the file, the page, the value). Classic functions
// that answer only PELLUCID_FAILED are in the table too, each with the
// code of its cause. Writes, flushes, closes, moves and allocations are
// made to fail by the fault injector (faults/fault_shim.h) this program is
// linked with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "faults/fault_shim.h"
#include "pellucid.h"
#include "support/malformed_pdfs.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

using namespace pellucid_test;
using pellucid_faults::Op;

namespace {

const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};
// Width and height must equal the JPEG frame of rgb.jpg, because a page whose description
// disagrees with its frame is refused. The cases that want that refusal describe the same file as
// 120 x 160.
const ImageInfo kRgb{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};  // rgb.jpg
// Must exist on the machine that runs the tests. Cases() reads it while it builds the table, so
// both tests of this file touch it.
const char kRgbProfile[] = "/usr/share/color/icc/ghostscript/srgb.icc";

// The pointer is valid as long as the string is. W(Utf16Path(p)) written inside a call's arguments
// is fine, since the temporary lives until that call returns; storing the result of such an
// expression would leave it dangling.
const PellucidWChar* W(const std::u16string& w) { return reinterpret_cast<const PellucidWChar*>(w.c_str()); }

// text as a regular expression that matches it literally.
std::string Lit(const std::string& text) {
    // Puts a backslash before each character with a meaning in a regular expression: "a.pdf"
    // becomes "a\.pdf". Paths need this, as their dots would otherwise match any character. The
    // static keeps the expression from being compiled at each call.
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// One way of making a call fail.
struct CodeCase {
    const char* how;                 // how it is provoked
    // Runs long after Cases() has returned, so a lambda stored here must capture by value, or
    // refer only to things that outlive the table: statics, and the Files object the test holds.
    std::function<int32_t()> call;   // sets up and makes the call; answers its result
    int32_t answered;                // what the call answers (PELLUCID_FAILED for a bare 0)
    // Equals answered, except where the function answers a bare PELLUCID_FAILED; then this is the
    // sole place where the code of the cause shows.
    int32_t cause;                   // what PellucidLastError answers
    // Searched for within the message, so it may be a part of it; ^ and $ tie it to the ends where
    // a case wants that. Literal text with parentheses or dots has to be escaped, by hand or by
    // Lit.
    std::string words;               // a regular expression the message must match
};

// A code that no call through the interface can be made to answer, and why.
struct Unreachable {
    int32_t code;
    const char* why;
};
// Every code is reached.
const std::vector<Unreachable> kUnreachable = {};

// The PELLUCID_E_* codes the header defines, by value.
std::map<int32_t, std::string> HeaderCodes() {
    // If the header cannot be opened, the text is empty and so is the map. The test that uses it
    // therefore first asserts a minimum number of codes.
    std::ifstream in(PELLUCID_HEADER);
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    std::map<int32_t, std::string> codes;
    // Matches a define whose value is a plain decimal number: "#define PELLUCID_E_X 12" gives
    // codes[12] = "PELLUCID_E_X". A value written in parentheses or as an expression would be
    // passed over, and its code would then need no case.
    static const std::regex define(R"(#define\s+(PELLUCID_E_\w+)\s+(\d+))");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), define); it != std::sregex_iterator(); ++it)
        codes[std::stoi((*it)[2])] = (*it)[1];
    return codes;
}

// Whatever a case left open is ended, and the injector stopped.
void Reset() {
    // Disarmed first, so that a fault still waiting to strike does not hit the closes below.
    pellucid_faults::Disarm();
    PellucidClose();
    // Both closes are called without asking which kind is open, and their results are ignored.
    // Position -2 is the one that abandons an append. A close with nothing open is a failure of
    // its own and replaces the last error, so a case's message must be read before Reset runs.
    PellucidAppendClose(-2);
}

// f with the nth operation of kind op made to fail.
int32_t Failing(Op op, uint64_t n, const std::function<int32_t()>& f) {
    // n counts from 1 and starts here. Whatever a case needs beforehand, such as opening the file
    // or adding a page, is done before Failing is entered, or its operations would use up the
    // count.
    pellucid_faults::Arm(op, n);
    const int32_t r = pellucid_faults::Watched(f);
    // Disarmed at once, so that the frees and closes a case still makes after its failing call
    // work normally.
    pellucid_faults::Disarm();
    return r;
}

// The files the cases use, in the test's scratch folder.
struct Files {
    // Read when a Files object is made, so each test gets its own scratch folder. The lambdas of
    // the table may hold a reference to the object, which is why the tests declare it before the
    // cases.
    std::string dir = ScratchDir();
    std::string jpeg = Fixture("rgb.jpg");
    std::string Path(const std::string& name) const { return ScratchPath(name); }
    // Writes at once and answers the path, so that a case can capture the path by value and find
    // the file there when it runs.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = Path(name);
        WriteFile(path, bytes);
        return path;
    }
    // A one-page document of this library.
    std::string Library(const std::string& name) const {
        const std::string pdf = Path(name);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that answers a string. A failure here is reported, and the path is
        // answered all the same.
        EXPECT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), PELLUCID_OK);
        EXPECT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &kDate, 1), PELLUCID_OK);
        EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &kRgb), PELLUCID_OK);
        EXPECT_EQ(PellucidClose(), PELLUCID_OK);
        return pdf;
    }
    std::string Image(const std::string& name) const {
        const std::string copy = Path("image-" + name);
        // Copied once: a second case asking for the same image gets the copy that is there, as
        // copy_file would fail on an existing target.
        if (!std::filesystem::exists(copy))
            std::filesystem::copy_file(std::string(PELLUCID_FIXTURES) + "/images/" + name, copy);
        return copy;
    }
};

// A new plain document at pdf, set up.
void Plain(const std::string& pdf) {
    // A fatal failure leaves this function but not the lambda that called it. The case then goes
    // on without its document and fails a second time with another code; the first failure
    // reported is the one to look at.
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), PELLUCID_OK);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &kDate, 1), PELLUCID_OK);
}

// An append open of pdf with one page added.
void AppendedOne(const std::string& pdf, const std::string& jpeg) {
    // The append is left open with its page, since closing or committing it is what the calling
    // case wants to see fail. The page count is not needed.
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_APPEND_FAST);
    ASSERT_EQ(PellucidFileAppendWrite(jpeg.c_str(), &kRgb), PELLUCID_APPEND_FAST);
}

// A general-layout file (catalog 1, Pages 4, Info 5, page 7) whose page
// tree the structure reader refuses (Pages 4 is its own kid), so that the
// old walks' code is the one answered; edit changes the objects first.
std::string LoopingFirmware(const std::string& trailer,
                            const std::function<void(std::vector<PdfObject>&)>& edit = nullptr) {
    // The Pages object 4 lists itself as its kid. The objects come in the order catalog, Pages,
    // Info, page, so an edit reaches the Info object as element 2.
    std::vector<PdfObject> objects = FirmwareObjects("[4 0 R]");
    if (edit) edit(objects);
    return BuildPdf({{objects, trailer}});
}

// Builds the table without making the calls under test. Its side effects are the input files,
// among them library.pdf, which it writes through the library itself; so nothing may be open when
// it is called. Paths and sizes that the expected messages contain are worked out here as well,
// from the same files.
std::vector<CodeCase> Cases(const Files& f) {
    std::vector<CodeCase> cases;
    const std::string jpeg = f.jpeg;
    // Shared by many cases, and several expect it to have exactly one page. The cases that append
    // to it end in a failure that leaves or cuts back the file, so a new case that lets an append
    // succeed would break those after it.
    const std::string library = f.Library("library.pdf");
    const std::string missing = f.Path("missing.pdf");
    const std::string text = f.Write("notes.txt", "not an image at all");
    const std::string& dir = f.dir;
    int32_t count = 0;
    // Static, so the page order case can use it without a capture and it still exists when that
    // case runs.
    static int32_t order[8];

    // Writes the file now and answers a call to be made later. The inner lambda holds its own copy
    // of the path, because name, bytes and open_append itself are gone by the time the case runs.
    auto open_append = [&](const std::string& name, const std::string& bytes) {
        const std::string path = f.Write(name, bytes);
        return [path] {
            int32_t n = 0;
            return PellucidAppendWriteOpen(path.c_str(), &n);
        };
    };

    // ---- The append functions, the queries, the probe -------------------
    cases.push_back({"append open of a null path", [] {
                         int32_t n = 0;
                         return PellucidAppendWriteOpen(nullptr, &n);
                     },
                     PELLUCID_E_NULL_PATH, PELLUCID_E_NULL_PATH, "^the path is null$"});
    // Relies on the Reset before each case: an append left open by the case before would let this
    // write through.
    cases.push_back({"append page write with nothing open", [jpeg] { return PellucidFileAppendWrite(jpeg.c_str(), &kRgb); },
                     PELLUCID_E_NOT_OPEN, PELLUCID_E_NOT_OPEN, "^no document is open for append$"});
    cases.push_back({"append open of a missing file", [missing] {
                         int32_t n = 0;
                         return PellucidAppendWriteOpen(missing.c_str(), &n);
                     },
                     PELLUCID_E_OPEN_FILE, PELLUCID_E_OPEN_FILE, Lit(missing) + ": the file does not exist"});
    // The path goes in as UTF-16 and must come out in the message in the same narrow form as for
    // the call above.
    cases.push_back({"page count of a missing file (UTF-16 path)", [missing] {
                         int32_t n = 0;
                         return PellucidGetPageCount(W(Utf16Path(missing)), &n);
                     },
                     PELLUCID_E_OPEN_FILE, PELLUCID_E_OPEN_FILE, Lit(missing) + ": the file does not exist"});
    // The message names the document that is in the way, busy.pdf, and not the file the refused
    // call asked for.
    cases.push_back({"append open while a new document is open", [&f, library] {
                         Plain(f.Path("busy.pdf"));
                         int32_t n = 0;
                         return PellucidAppendWriteOpen(library.c_str(), &n);
                     },
                     PELLUCID_E_BUSY, PELLUCID_E_BUSY, "a document is already open \\(.*busy\\.pdf\\); close it first"});
    cases.push_back({"append open with a null page count", [library] { return PellucidAppendWriteOpen(library.c_str(), nullptr); },
                     PELLUCID_E_NULL_OUT, PELLUCID_E_NULL_OUT, "the pointer for the page count is null"});
    // The length is judged before the contents: these 4 bytes are the beginning of a proper
    // header, and the answer is still that the file is too short.
    cases.push_back({"append open of a 4-byte file", open_append("short.pdf", "%PDF"), PELLUCID_E_TOO_SHORT,
                     PELLUCID_E_TOO_SHORT, "the file is 4 bytes long: one of 8 bytes or fewer is no PDF"});
    // The bytes contain %%EOF and are long enough, so the header is the one thing left to refuse.
    cases.push_back({"append open of a GIF", open_append("gif.pdf", "GIF89a and then some bytes %%EOF"),
                     PELLUCID_E_NOT_PDF, PELLUCID_E_NOT_PDF, "does not begin with %PDF-1\\."});
    {
        // The %%EOF stands at the end of the file, so the first half has a good header and no end.
        // The message gives the length of the cut file, which is computed from the same division
        // as the cut.
        const std::string whole = ReadFile(library);
        cases.push_back({"append open of a file cut in half", open_append("half.pdf", whole.substr(0, whole.size() / 2)),
                         PELLUCID_E_NO_EOF, PELLUCID_E_NO_EOF,
                         "the file \\(" + std::to_string(whole.size() / 2) + " bytes\\) has no %%EOF"});
    }
    cases.push_back({"append open of a file with no startxref line",
                     open_append("no-startxref.pdf", "%PDF-1.4\r\n1 0 obj\r\n<< >>\r\nendobj\r\n%%EOF\r\n"),
                     PELLUCID_E_NO_STARTXREF, PELLUCID_E_NO_STARTXREF, "no startxref line ending in CR LF"});
    cases.push_back({"append open of a file with no trailer",
                     open_append("no-trailer.pdf", "%PDF-1.4\r\nstartxref\r\n10\r\n%%EOF\r\n"), PELLUCID_E_NO_TRAILER,
                     PELLUCID_E_NO_TRAILER, "the file has no trailer before its last %%EOF"});
    // The objects are sound and /Root and /Info are there, so the missing /Size alone causes the
    // refusal.
    cases.push_back({"append open of a trailer without /Size",
                     open_append("no-size.pdf", BuildPdf({{FirmwareObjects(), "<< /Root 1 0 R /Info 5 0 R >>"}})),
                     PELLUCID_E_NO_SIZE, PELLUCID_E_NO_SIZE, "the last trailer has no /Size number"});
    // The file has the objects 1, 4, 5 and 7, so /Info 9 leads nowhere. Without the looping page
    // tree this code would not be the one answered.
    cases.push_back({"append open of an /Info object that is in no section (and a looping tree)",
                     open_append("info-nowhere.pdf", LoopingFirmware("<< /Size 10 /Root 1 0 R /Info 9 0 R >>")),
                     PELLUCID_E_INFO_NOT_IN_XREF, PELLUCID_E_INFO_NOT_IN_XREF,
                     "the Info object 9 \\(the trailer's /Info\\) is not in the last cross-reference section"});
    {
        std::vector<PdfObject> objects = FirmwareObjects();
        // Element 0 is the catalog. It now points to object 6, which the file does not define; the
        // Pages object 4 is still there, but nothing leads to it.
        objects[0].body = "<< /Type /Catalog /Pages 6 0 R >>";
        cases.push_back({"append open of a catalog whose /Pages is in no section",
                         open_append("pages-nowhere.pdf", BuildPdf({{objects, kFirmwareTrailer}})),
                         PELLUCID_E_PAGES_NOT_IN_XREF, PELLUCID_E_PAGES_NOT_IN_XREF,
                         "the Pages object 6 \\(the catalog's /Pages\\) is not in the last cross-reference section"});
    }
    cases.push_back({"append open of an Info without its three texts (and a looping tree)",
                     open_append("info-texts.pdf", LoopingFirmware(kFirmwareTrailer,
                                                                   [](std::vector<PdfObject>& o) {
                                                                       // Element 2 is the Info object 5. One of the three
                                                                       // texts stays, which shows that having just some of
                                                                       // them is not enough.
                                                                       o[2].body = "<< /Creator (Firmware) >>";
                                                                   })),
                     PELLUCID_E_INFO_TEXTS, PELLUCID_E_INFO_TEXTS,
                     "the Info object 5 lacks /CreationDate, /Creator or /Producer"});
    cases.push_back({"append open of an empty /Kids",
                     open_append("empty-kids.pdf", BuildPdf({{FirmwareObjects("[]"), kFirmwareTrailer}})),
                     PELLUCID_E_KIDS, PELLUCID_E_KIDS, "the /Kids of the Pages object 4 is missing, malformed or empty"});
    // The message has no file name, unlike that of the failing read below, hence the anchors at
    // both ends.
    cases.push_back({"append open whose first allocation fails", [library] {
                         return Failing(Op::kAlloc, 1, [&] {
                             int32_t n = 0;
                             return PellucidAppendWriteOpen(library.c_str(), &n);
                         });
                     },
                     PELLUCID_E_NO_MEMORY, PELLUCID_E_NO_MEMORY, "^memory ran out$"});
    cases.push_back({"append open whose first read fails", [library] {
                         return Failing(Op::kRead, 1, [&] {
                             int32_t n = 0;
                             return PellucidAppendWriteOpen(library.c_str(), &n);
                         });
                     },
                     PELLUCID_E_READ, PELLUCID_E_READ, "reading the file failed"});
    // The open is part of the set-up and its result is not checked. If it failed, the close would
    // answer that nothing is open, and the case would fail on its code.
    cases.push_back({"append close with no page", [library] {
                         int32_t n = 0;
                         PellucidAppendWriteOpen(library.c_str(), &n);
                         return PellucidAppendClose(-1);
                     },
                     PELLUCID_E_NOTHING_APPENDED, PELLUCID_E_NOTHING_APPENDED,
                     Lit(library) + ": no page was appended; the file is left as it was"});
    // The file has one page before the append, so the positions taken are -1, 0 and 1. The refusal
    // has the code of the Pages object's write, although nothing was written.
    cases.push_back({"append close at a position past the pages", [library, jpeg] {
                         AppendedOne(library, jpeg);
                         return PellucidAppendClose(5);
                     },
                     PELLUCID_E_WRITE_PAGES, PELLUCID_E_WRITE_PAGES,
                     "position 5 is not one of -1 or 0 to the file's page count, 1"});
    // In the order in which the close writes them, since the loop takes the n-th entry for the
    // n-th write: with n = 3 the Pages and Info objects get through and the cross-reference
    // section fails. If the close wrote its pieces in another order, this table would have to
    // follow.
    const struct {
        int32_t code;
        const char* piece;
    } update_pieces[] = {{PELLUCID_E_WRITE_PAGES, "the Pages object"},
                         {PELLUCID_E_WRITE_INFO, "the Info object"},
                         {PELLUCID_E_WRITE_XREF, "the cross-reference section"},
                         {PELLUCID_E_WRITE_TRAILER, "the trailer"}};
    for (uint64_t n = 1; n <= 4; ++n) {
        // A reference into a local array, which is gone when the case runs. It is therefore used
        // for the expected values alone, and the lambda captures n.
        const auto& piece = update_pieces[n - 1];
        cases.push_back({"append close whose write of its piece finds the disk full", [library, jpeg, n] {
                             // Outside Failing, so the writes of the page itself do not count. The
                             // failed close cuts the file back, which leaves library.pdf with its
                             // one page for the next round.
                             AppendedOne(library, jpeg);
                             return Failing(Op::kWrite, n, [] { return PellucidAppendClose(-1); });
                         },
                         piece.code, piece.code,
                         Lit(library) + ": No space left on device \\(" + piece.piece + "; the file is cut back"});
    }
    // Again in writing order: image, content stream, Page object. The first message ends after the
    // system's text, and its $ makes sure no piece is named there; the other two name theirs in
    // parentheses. The page is "page 1" although the file has one already, because an append
    // counts the pages it was given.
    const struct {
        int32_t code;
        const char* words;
    } page_pieces[] = {{PELLUCID_E_WRITE_IMAGE, "page 1 \\(.*rgb\\.jpg\\): .*library\\.pdf: No space left on device$"},
                       {PELLUCID_E_WRITE_CONTENT, "page 1 \\(.*rgb\\.jpg\\): .*library\\.pdf: No space left on device "
                                                  "\\(its content stream\\)"},
                       {PELLUCID_E_WRITE_PAGE, "page 1 \\(.*rgb\\.jpg\\): .*library\\.pdf: No space left on device "
                                               "\\(its Page object\\)"}};
    for (uint64_t n = 1; n <= 3; ++n) {
        const auto& piece = page_pieces[n - 1];
        cases.push_back({"append page write whose write of its object finds the disk full", [library, jpeg, n] {
                             // The open comes before Failing, so write 1 is the image's. The
                             // append stays open after the failure and is abandoned by the next
                             // Reset.
                             int32_t c = 0;
                             PellucidAppendWriteOpen(library.c_str(), &c);
                             return Failing(Op::kWrite, n, [&] { return PellucidFileAppendWrite(jpeg.c_str(), &kRgb); });
                         },
                         piece.code, piece.code, piece.words});
    }
    // library.pdf has the library's own layout and so opens by the fast route. A page write of the
    // other route must refuse instead of mixing the two in one file.
    cases.push_back({"firmware page write after a fast-route open", [library, jpeg] {
                         int32_t c = 0;
                         PellucidAppendWriteOpen(library.c_str(), &c);
                         return PellucidFileAppendWriteForKestrelFirmRoute(jpeg.c_str(), &kRgb);
                     },
                     PELLUCID_E_WRITE_PAGE, PELLUCID_E_WRITE_PAGE, "page 1 \\(.*\\): the file was opened by the fast route"});
    cases.push_back({"append page write with a null ImageInfo", [library, jpeg] {
                         int32_t c = 0;
                         PellucidAppendWriteOpen(library.c_str(), &c);
                         return PellucidFileAppendWrite(jpeg.c_str(), nullptr);
                     },
                     PELLUCID_E_BAD_PAGE, PELLUCID_E_BAD_PAGE, "page 1: the page's ImageInfo is null"});
    // The same contradiction has a different code by entry point: PELLUCID_E_WRITE_IMAGE here,
    // PELLUCID_E_IMAGE_REFUSED from PellucidDocumentAddFile and from PellucidFileWrite. The
    // wording is the same for the three.
    cases.push_back({"append page write of a JPEG of another pixel size", [library, jpeg] {
                         int32_t c = 0;
                         PellucidAppendWriteOpen(library.c_str(), &c);
                         const ImageInfo other{PELLUCID_IMAGE_JPEG, 120, 160, 100, 100};
                         return PellucidFileAppendWrite(jpeg.c_str(), &other);
                     },
                     PELLUCID_E_WRITE_IMAGE, PELLUCID_E_WRITE_IMAGE,
                     "page 1 \\(.*rgb\\.jpg\\): the JPEG frame says 240 x 320 pixels, the caller says 120 x 160"});
    // The count is compared with the file's one page and not taken as the room in order, which has
    // 8 places.
    cases.push_back({"page order with a count that is not the page count", [library] {
                         return PellucidGetPageOrderReadOnly(W(Utf16Path(library)), 5, order);
                     },
                     PELLUCID_E_COUNT_MISMATCH, PELLUCID_E_COUNT_MISMATCH, "count is 5, but the file has 1 pages"});
    cases.push_back({"append open of a trailer without /Info (and a looping tree)",
                     open_append("no-info.pdf", LoopingFirmware("<< /Size 8 /Root 1 0 R >>")), PELLUCID_E_NO_INFO_KEY,
                     PELLUCID_E_NO_INFO_KEY, "the last trailer has no /Info number"});
    cases.push_back({"append open of a trailer without /Root",
                     open_append("no-root.pdf", BuildPdf({{FirmwareObjects(), "<< /Size 8 /Info 5 0 R >>"}})),
                     PELLUCID_E_NO_ROOT, PELLUCID_E_NO_ROOT, "the last trailer has no /Root number"});
    {
        // Elements 1 to 3 are the Pages object, the Info and the page; the catalog is replaced by
        // one without /Pages and put last. The reader finds objects by number, so their order in
        // the file does not matter.
        const std::vector<PdfObject> good = FirmwareObjects();
        cases.push_back({"append open of a catalog without /Pages",
                         open_append("no-pages-key.pdf", BuildPdf({{{good[1], good[2], good[3], {1, "<< /Type /Catalog >>"}},
                                                                    kFirmwareTrailer}})),
                         PELLUCID_E_NO_PAGES_KEY, PELLUCID_E_NO_PAGES_KEY, "the catalog, object 1, has no /Pages"});
    }
    cases.push_back({"append open of a /Root in no section",
                     open_append("catalog-nowhere.pdf",
                                 BuildPdf({{FirmwareObjects(), "<< /Size 10 /Root 9 0 R /Info 5 0 R >>"}})),
                     PELLUCID_E_CATALOG_NOT_FOUND, PELLUCID_E_CATALOG_NOT_FOUND,
                     "the catalog, object 9 \\(the trailer's /Root\\), is in no cross-reference section"});
    // There is no object 8 in the file. The /Encrypt key in the trailer is enough for the refusal,
    // and the dictionary it points to is not needed.
    cases.push_back({"append open of an encrypted file without a password",
                     open_append("encrypted.pdf",
                                 BuildPdf({{FirmwareObjects(), "<< /Size 9 /Root 1 0 R /Info 5 0 R /Encrypt 8 0 R >>"}})),
                     PELLUCID_E_ENCRYPTED, PELLUCID_E_ENCRYPTED, "the file is encrypted \\(its last trailer names /Encrypt\\)"});
    cases.push_back({"append open of a sparse file of 4 GiB and more", [&f] {
                         const std::string pdf = f.Write("huge.pdf", "%PDF-1.4\r\n");
                         // Growing the file by truncate leaves a hole, so it takes almost no disk
                         // space where the file system has sparse files. The size is 4294967296 +
                         // 10 = 4294967306 bytes, the number the message must give.
                         EXPECT_EQ(::truncate(pdf.c_str(), (int64_t{1} << 32) + 10), 0);
                         int32_t n = 0;
                         const int32_t r = PellucidAppendWriteOpen(pdf.c_str(), &n);
                         ::unlink(pdf.c_str());
                         // The file is removed first, since a tool that copies the scratch folder
                         // could write out the hole in full.
                         return r;
                     },
                     PELLUCID_E_TOO_LARGE, PELLUCID_E_TOO_LARGE, "4 GiB or larger \\(4294967306 bytes\\)"});
    // The probe counts the pages of an image file from 0, while the messages about a document
    // count its pages from 1. Both numbers appear in this table, so "page 0" here is no slip.
    cases.push_back({"probe of a text file", [text] {
                         PellucidImageFacts facts;
                         return PellucidProbeImageFile(text.c_str(), 0, &facts);
                     },
                     PELLUCID_E_IMAGE_REFUSED, PELLUCID_E_IMAGE_REFUSED, Lit(text) + " \\(page 0\\): .+"});
    cases.push_back({"probe of page -1", [jpeg] {
                         PellucidImageFacts facts;
                         return PellucidProbeImageFile(jpeg.c_str(), -1, &facts);
                     },
                     PELLUCID_E_BAD_OPTIONS, PELLUCID_E_BAD_OPTIONS, Lit(jpeg) + ": page -1: pages are counted from 0"});
    cases.push_back({"image-file page with a fit mode out of range", [&f, jpeg] {
                         Plain(f.Path("fit.pdf"));
                         // The braces set the other fields to zero, so fit is the one value out of
                         // its range.
                         PellucidPageOptions options{};
                         options.fit = 9;
                         return PellucidImageFileWrite(jpeg.c_str(), 0, &options);
                     },
                     PELLUCID_E_BAD_OPTIONS, PELLUCID_E_BAD_OPTIONS, "page 1 \\(.*rgb\\.jpg\\): fit 9 is not one of 0 to 4"});
    cases.push_back({"image-file page of a text file", [&f, text] {
                         Plain(f.Path("text-page.pdf"));
                         return PellucidImageFileWrite(text.c_str(), 0, nullptr);
                     },
                     PELLUCID_E_IMAGE_REFUSED, PELLUCID_E_IMAGE_REFUSED, "page 1 \\(" + Lit(text) + "\\): .+"});
    // The code is PELLUCID_E_MODE, while PellucidFileWrite with nothing open reports
    // PELLUCID_E_NOT_OPEN under the same message.
    cases.push_back({"image-file page with nothing open", [jpeg] { return PellucidImageFileWrite(jpeg.c_str(), 0, nullptr); },
                     PELLUCID_E_MODE, PELLUCID_E_MODE, "^no document is open for a page$"});
    {
        const std::string encrypted = f.Path("rc4.pdf");
        cases.push_back({"append open of an RC4 file with a wrong password", [encrypted, jpeg] {
                             // The file is made when the case runs, with the library's own
                             // encrypted mode. The checks are EXPECTs because the lambda has to
                             // answer a value.
                             EXPECT_EQ(PellucidOpenOverWrite(encrypted.c_str(), 1), PELLUCID_OK);
                             EXPECT_EQ(PellucidSetupId(PELLUCID_MODE_ENCRYPTED, "secret", nullptr, 1), PELLUCID_OK);
                             EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &kRgb), PELLUCID_OK);
                             EXPECT_EQ(PellucidClose(), PELLUCID_OK);
                             int32_t n = 0;
                             return PellucidAppendWriteOpenWithPassword(encrypted.c_str(), "wrong", &n);
                         },
                         PELLUCID_E_BAD_PASSWORD, PELLUCID_E_BAD_PASSWORD,
                         "the password is neither the file's user nor its owner password \\(standard security "
                         "handler, revision 2\\)"});
    }
    {
        const std::string aes = f.Path("aes128.pdf");
        cases.push_back({"append open of an AES-128 file (revision 4)", [library, aes] {
                             std::string out;
                             // Needs qpdf on the machine. It is given the user password u and the
                             // owner password o, and library.pdf as its input, which must
                             // therefore still be sound at this point.
                             const int made =
                                 Run("qpdf --encrypt u o 128 --use-aes=y -- " + Quote(library) + " " + Quote(aes), &out);
                             // qpdf ends with 3 when it wrote its output but had warnings, so both
                             // results mean the file is there.
                             EXPECT_TRUE(made == 0 || made == 3) << out;
                             int32_t n = 0;
                             // The password is the right one, so the refusal can only be about the
                             // kind of encryption.
                             return PellucidAppendWriteOpenWithPassword(aes.c_str(), "u", &n);
                         },
                         PELLUCID_E_ENCRYPTION_UNSUPPORTED, PELLUCID_E_ENCRYPTION_UNSUPPORTED,
                         "the file's encryption \\(/Filter /Standard, /V 4, /R 4\\) is not one this library reads"});
    }
    cases.push_back({"append open with a null password", [library] {
                         int32_t n = 0;
                         return PellucidAppendWriteOpenWithPassword(library.c_str(), nullptr, &n);
                     },
                     PELLUCID_E_NULL_PASSWORD, PELLUCID_E_NULL_PASSWORD, "^the password is null$"});
    // The page had been accepted. Position -2 gives it up, and that is answered with a code of its
    // own kind, not with PELLUCID_OK.
    cases.push_back({"append commit at position -2", [library, jpeg] {
                         AppendedOne(library, jpeg);
                         return PellucidAppendCommit(-2, nullptr);
                     },
                     PELLUCID_E_CANCELLED, PELLUCID_E_CANCELLED, "abandoned or cancelled; the file is as it was"});
    cases.push_back({"append commit with its cancel flag set", [library, jpeg] {
                         AppendedOne(library, jpeg);
                         // Set before the commit begins, so no second thread is needed: the commit
                         // finds it at its first look and must answer before it writes its update.
                         static const volatile int32_t cancel = 1;
                         return PellucidAppendCommit(-1, &cancel);
                     },
                     PELLUCID_E_CANCELLED, PELLUCID_E_CANCELLED,
                     Lit(library) + ": the append was cancelled before its update was written"});
    // The update has been written when the flush fails, so it has to be taken back. The message
    // says so, and the later cases count on library.pdf having one page again.
    cases.push_back({"append commit whose flush fails", [library, jpeg] {
                         AppendedOne(library, jpeg);
                         return Failing(Op::kFlush, 1, [] { return PellucidAppendCommit(-1, nullptr); });
                     },
                     PELLUCID_E_FLUSH, PELLUCID_E_FLUSH,
                     Lit(library) + ": the update could not be put on disk \\(Input/output error\\); it is cut back"});
    {
        // One file per structure code (50 to 57), the first of each.
        std::set<int32_t> seen;
        for (const MalformedPdf& m : MalformedPdfs()) {
            // insert says whether the code was new. A second file with the same code is passed
            // over, as one case for each code is enough here; the other files are tried in
            // refusal_messages_test.cpp.
            if (!seen.insert(m.code).second) continue;
            // Named by its code, which is unique after the check above, so no two cases share a
            // file.
            const std::string path = f.Write(std::string("malformed-") + std::to_string(m.code) + ".pdf", m.bytes);
            cases.push_back({"page count of a malformed structure", [path] {
                                 int32_t n = 0;
                                 return PellucidGetPageCount(W(Utf16Path(path)), &n);
                             },
                             m.code, m.code, Lit(m.message)});
        }
    }
    {
        // A cross-reference stream said to be deflated whose data is not.
        LfPdf tree;
        // A complete and sound page tree of one page. Were it broken, the count could fail for
        // that reason and not for the stream.
        tree.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        tree.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        tree.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
        const std::string path =
            f.Write("not-deflated.pdf", tree.WithStream(4, "/Size 5 /Root 1 0 R /W [1 4 2] /Filter /FlateDecode"));
        // The words name the stream by its object number, 4, the one it was given above.
        cases.push_back({"page count of a cross-reference stream whose data does not inflate", [path] {
                             int32_t n = 0;
                             return PellucidGetPageCount(W(Utf16Path(path)), &n);
                         },
                         PELLUCID_E_BAD_STREAM, PELLUCID_E_BAD_STREAM, "cross-reference stream 4"});
    }
    cases.push_back({"set-up with a title that is not UTF-8", [&f] {
                         EXPECT_EQ(PellucidOpenOverWrite(f.Path("title.pdf").c_str(), 1), PELLUCID_OK);
                         // The array holds a, b and 0xFF; the message counts bytes from 1, so the
                         // bad one is byte 3.
                         const PellucidDocumentInfo info{"ab\xff", nullptr, nullptr, nullptr};
                         return PellucidSetupDocument(PELLUCID_MODE_PLAIN, nullptr, nullptr, &info);
                     },
                     PELLUCID_E_BAD_TEXT, PELLUCID_E_BAD_TEXT, "the title text is not UTF-8 \\(byte 3 is 0xFF\\)"});

    // ---- The document functions ------------------------------------------
    cases.push_back({"document create with a date that is not a calendar date", [&f] {
                         // Each field is within its own range; it is the day and month together
                         // that make no date. The message writes the whole date out, so the caller
                         // sees which one was meant.
                         const DocumentDate date{2026, 2, 30, 12, 0, 0, 0};
                         PellucidCreateOptions options{};
                         // The record tells its own size, and one left at 0 would be refused for
                         // that before the date is looked at.
                         options.size = sizeof options;
                         options.date = &date;
                         // A create that fails hands out no document here, so there is nothing to
                         // free in this case.
                         PellucidDocument* d = nullptr;
                         return PellucidDocumentCreate(f.Path("date.pdf").c_str(), &options, &d);
                     },
                     PELLUCID_E_BAD_DATE, PELLUCID_E_BAD_DATE,
                     "the date 2026-02-30 12:00:00 \\(UTC offset 0 s\\) cannot be written: it is not a calendar date"});
    cases.push_back({"page added to a null document", [jpeg] { return PellucidDocumentAddFile(nullptr, jpeg.c_str(), nullptr); },
                     PELLUCID_E_NULL_DOCUMENT, PELLUCID_E_NULL_DOCUMENT, "^the document is null$"});
    cases.push_back({"page added to a closed document", [&f, jpeg] {
                         PellucidDocument* d = nullptr;
                         EXPECT_EQ(PellucidDocumentCreate(f.Path("closed.pdf").c_str(), nullptr, &d), PELLUCID_OK);
                         EXPECT_EQ(PellucidDocumentAddFile(d, jpeg.c_str(), nullptr), PELLUCID_OK);
                         EXPECT_EQ(PellucidDocumentClose(d, nullptr), PELLUCID_OK);
                         // A closed document is still a valid handle until PellucidDocumentFree.
                         // That is what lets the library answer PELLUCID_E_CLOSED, and why the
                         // free comes after this call.
                         const int32_t r = PellucidDocumentAddFile(d, jpeg.c_str(), nullptr);
                         PellucidDocumentFree(d);
                         return r;
                     },
                     PELLUCID_E_CLOSED, PELLUCID_E_CLOSED, ".*closed\\.pdf: the document is closed"});
    // No options are given, and without PELLUCID_CREATE_REPLACE an existing file is refused. The
    // library.pdf that other cases use is left alone.
    cases.push_back({"document create of an existing file", [library] {
                         PellucidDocument* d = nullptr;
                         return PellucidDocumentCreate(library.c_str(), nullptr, &d);
                     },
                     PELLUCID_E_EXISTS, PELLUCID_E_EXISTS, Lit(library) + ": the file exists"});
    cases.push_back({"document close whose move into place fails", [&f, jpeg] {
                         PellucidCreateOptions options{};
                         options.size = sizeof options;
                         options.flags = PELLUCID_CREATE_REPLACE;
                         PellucidDocument* d = nullptr;
                         EXPECT_EQ(PellucidDocumentCreate(f.Path("moved.pdf").c_str(), &options, &d), PELLUCID_OK);
                         EXPECT_EQ(PellucidDocumentAddFile(d, jpeg.c_str(), nullptr), PELLUCID_OK);
                         // The document is written under another name and moved to its own at the
                         // close, so the close is where a rename can fail. Creating the document
                         // and adding its page stay outside Failing.
                         const int32_t r = Failing(Op::kRename, 1, [&] { return PellucidDocumentClose(d, nullptr); });
                         PellucidDocumentFree(d);
                         return r;
                     },
                     PELLUCID_E_PUBLISH, PELLUCID_E_PUBLISH,
                     ".*moved\\.pdf: the document could not be moved to its name \\(Input/output error\\)"});
    cases.push_back({"document create with a record smaller than its first version", [&f] {
                         PellucidCreateOptions options{};
                         // Smaller than the record has ever been, so the library cannot read its
                         // fields. The message gives the least size as a number, which the
                         // expression leaves open with \d+, so that the record may change.
                         options.size = 4;
                         PellucidDocument* d = nullptr;
                         return PellucidDocumentCreate(f.Path("small-record.pdf").c_str(), &options, &d);
                     },
                     PELLUCID_E_BAD_OPTIONS, PELLUCID_E_BAD_OPTIONS,
                     "PellucidCreateOptions\\.size is 4, less than the \\d+ bytes of its first version"});
    cases.push_back({"document add with a newer record whose unknown bytes are set", [&f, jpeg] {
                         PellucidDocument* d = nullptr;
                         EXPECT_EQ(PellucidDocumentCreate(f.Path("newer-record.pdf").c_str(), nullptr, &d), PELLUCID_OK);
                         // Stands for a caller built with a later header: 8 bytes longer than the
                         // record known here, and zeroed, so that the known fields have their
                         // defaults.
                         unsigned char record[sizeof(PellucidAddOptions) + 8] = {};
                         const uint32_t size = sizeof record;
                         // The size is the first field of the record. It is copied in bytewise,
                         // because record is a plain byte array.
                         std::memcpy(record, &size, sizeof size);
                         // A byte the library does not know must be 0, or a wish of the caller
                         // would be silently ignored. Were the known record 40 bytes long, the
                         // size would be 48 and the byte set number 43, counted from 0, as in the
                         // message.
                         record[sizeof(PellucidAddOptions) + 3] = 1;
                         const int32_t r = PellucidDocumentAddFile(d, jpeg.c_str(),
                                                                   reinterpret_cast<const PellucidAddOptions*>(record));
                         PellucidDocumentFree(d);
                         return r;
                     },
                     PELLUCID_E_BAD_OPTIONS, PELLUCID_E_BAD_OPTIONS,
                     "PellucidAddOptions has " + std::to_string(sizeof(PellucidAddOptions) + 8) + " bytes, and byte " +
                         std::to_string(sizeof(PellucidAddOptions) + 3) + ", beyond the"});
    cases.push_back({"page added to a cancelled document", [&f, jpeg] {
                         PellucidDocument* d = nullptr;
                         EXPECT_EQ(PellucidDocumentCreate(f.Path("cancelled.pdf").c_str(), nullptr, &d), PELLUCID_OK);
                         // Cancelling does not free the document: it can still be asked, and it
                         // answers each further page with the cancellation. The free is still due.
                         PellucidDocumentCancel(d);
                         const int32_t r = PellucidDocumentAddFile(d, jpeg.c_str(), nullptr);
                         PellucidDocumentFree(d);
                         return r;
                     },
                     PELLUCID_E_CANCELLED, PELLUCID_E_CANCELLED,
                     ".*cancelled\\.pdf: the document was cancelled; nothing is left at its name"});
    cases.push_back({"document close whose flush fails", [&f, jpeg] {
                         PellucidDocument* d = nullptr;
                         EXPECT_EQ(PellucidDocumentCreate(f.Path("unflushed.pdf").c_str(), nullptr, &d), PELLUCID_OK);
                         EXPECT_EQ(PellucidDocumentAddFile(d, jpeg.c_str(), nullptr), PELLUCID_OK);
                         // The failing flush belongs to the close, which puts the document on disk
                         // before it is done. The page was accepted earlier without an error.
                         const int32_t r = Failing(Op::kFlush, 1, [&] { return PellucidDocumentClose(d, nullptr); });
                         PellucidDocumentFree(d);
                         return r;
                     },
                     PELLUCID_E_FLUSH, PELLUCID_E_FLUSH,
                     ".*unflushed\\.pdf: the document could not be put on disk \\(Input/output error\\)"});
    cases.push_back({"appended page whose JPEG contradicts its description", [library, jpeg] {
                         PellucidDocument* d = nullptr;
                         EXPECT_EQ(PellucidDocumentAppend(library.c_str(), nullptr, &d), PELLUCID_OK);
                         const ImageInfo other{PELLUCID_IMAGE_JPEG, 120, 160, 100, 100};
                         PellucidAddOptions options{};
                         options.size = sizeof options;
                         // Gives the caller's own description of the image. Without it the library
                         // would go by the file itself, and there would be nothing to contradict.
                         options.described = &other;
                         const int32_t r = PellucidDocumentAddFile(d, jpeg.c_str(), &options);
                         // Freed without a close, so the append is dropped and library.pdf keeps
                         // its one page.
                         PellucidDocumentFree(d);
                         return r;
                     },
                     PELLUCID_E_IMAGE_REFUSED, PELLUCID_E_IMAGE_REFUSED,
                     "page 1 \\(.*rgb\\.jpg\\): the JPEG frame says 240 x 320 pixels, the caller says 120 x 160"});

    cases.push_back({"image file added to a new document that is no image", [&f, text] {
                         PellucidDocument* d = nullptr;
                         EXPECT_EQ(PellucidDocumentCreate(f.Path("text-doc.pdf").c_str(), nullptr, &d), PELLUCID_OK);
                         // One page is accepted first, so the message must count the text file as
                         // page 2.
                         EXPECT_EQ(PellucidDocumentAddFile(d, f.jpeg.c_str(), nullptr), PELLUCID_OK);
                         const int32_t r = PellucidDocumentAddFile(d, text.c_str(), nullptr);
                         PellucidDocumentFree(d);
                         return r;
                     },
                     PELLUCID_E_IMAGE_REFUSED, PELLUCID_E_IMAGE_REFUSED,
                     "page 2 \\(" + Lit(text) + "\\): file of an unknown kind"});
    // The border is given in hundredths of a point, and the message states the whole range. The
    // refusal comes before anything is added to library.pdf.
    cases.push_back({"appended image-file page with a border out of range", [library, jpeg] {
                         int32_t c = 0;
                         PellucidAppendWriteOpen(library.c_str(), &c);
                         PellucidPageOptions options{};
                         options.border = -5;
                         return PellucidImageFileAppendWrite(jpeg.c_str(), 0, &options);
                     },
                     PELLUCID_E_BAD_OPTIONS, PELLUCID_E_BAD_OPTIONS,
                     "page 1 \\(.*rgb\\.jpg\\): the border -5 is not one of 0 to 1440000 hundredths of a point"});

    // ---- Classic functions that answer a bare 0 ----------------------------
    const std::string out = f.Path("out.pdf");
    // The cases from here on that need a new document use the one path out and open it with the
    // overwrite flag set, so what an earlier case left there does no harm.
    cases.push_back({"open of a null path", [] { return PellucidOpen(nullptr); }, PELLUCID_FAILED, PELLUCID_E_NULL_PATH,
                     "the path is null or empty"});
    // PellucidOpen takes no overwrite flag and never replaces a file, so library.pdf is not at
    // risk.
    cases.push_back({"open of an existing file without overwrite", [library] { return PellucidOpen(library.c_str()); },
                     PELLUCID_FAILED, PELLUCID_E_EXISTS, Lit(library) + ": the file exists"});
    cases.push_back({"open in a folder that does not exist", [dir] {
                         return PellucidOpenOverWrite((dir + "/no-folder/a.pdf").c_str(), 1);
                     },
                     PELLUCID_FAILED, PELLUCID_E_OPEN_FILE, "no-folder/a\\.pdf: its folder does not exist"});
    cases.push_back({"open of a folder", [dir] { return PellucidOpenOverWrite(dir.c_str(), 1); }, PELLUCID_FAILED,
                     PELLUCID_E_OPEN_FILE, Lit(dir) + ": is a folder, not a file"});
    // The message names the document already open, out, and not second.pdf.
    cases.push_back({"second open", [out, &f] {
                         Plain(out);
                         return PellucidOpen(f.Path("second.pdf").c_str());
                     },
                     PELLUCID_FAILED, PELLUCID_E_BUSY, "a document is already open \\(" + Lit(out) + "\\); close it first"});
    cases.push_back({"set-up with nothing open", [] { return PellucidSetup(PELLUCID_MODE_PLAIN, nullptr); }, PELLUCID_FAILED,
                     PELLUCID_E_NOT_OPEN, "no document is open: a set-up needs a new document"});
    // The set-up decides how pages are written, so it is refused once a page is in. The message
    // says how many there are.
    cases.push_back({"set-up after a page", [out, jpeg] {
                         Plain(out);
                         EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &kRgb), PELLUCID_OK);
                         return PellucidSetup(PELLUCID_MODE_PLAIN, nullptr);
                     },
                     PELLUCID_FAILED, PELLUCID_E_CALL_ORDER,
                     Lit(out) + ": 1 page\\(s\\) were given already; the set-up comes before the first page"});
    cases.push_back({"set-up while an engine runs", [out] {
                         EXPECT_EQ(PellucidOpenOverWrite(out.c_str(), 1), PELLUCID_OK);
                         // This set-up already starts the engine, before a page is given. A second
                         // one would need a second engine for the same document.
                         EXPECT_EQ(PellucidSetup(PELLUCID_MODE_HIGH_COMPRESSION, nullptr), PELLUCID_OK);
                         return PellucidSetup(PELLUCID_MODE_HIGH_COMPRESSION, nullptr);
                     },
                     PELLUCID_FAILED, PELLUCID_E_CALL_ORDER, "a conversion engine runs for this document already \\(mode 2\\)"});
    cases.push_back({"set-up while an append is open", [library] {
                         int32_t n = 0;
                         PellucidAppendWriteOpen(library.c_str(), &n);
                         return PellucidSetup(PELLUCID_MODE_PLAIN, nullptr);
                     },
                     PELLUCID_FAILED, PELLUCID_E_CALL_ORDER, Lit(library) + ": an append is open, not a new document"});
    cases.push_back({"set-up with a date that is not a calendar date", [out] {
                         EXPECT_EQ(PellucidOpenOverWrite(out.c_str(), 1), PELLUCID_OK);
                         const DocumentDate date{2026, 2, 30, 0, 0, 0, 0};
                         return PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &date, 1);
                     },
                     PELLUCID_FAILED, PELLUCID_E_BAD_DATE, "the date 2026-02-30 .* it is not a calendar date"});
    cases.push_back({"set-up whose write finds the disk full", [out] {
                         EXPECT_EQ(PellucidOpenOverWrite(out.c_str(), 1), PELLUCID_OK);
                         // The set-up itself writes the document information, so the disk can be
                         // full before the first page. The library closes the document on this
                         // failure; the PellucidClose in the next Reset then finds nothing open.
                         return Failing(Op::kWrite, 1, [] { return PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &kDate, 1); });
                     },
                     PELLUCID_FAILED, PELLUCID_E_WRITE_INFO,
                     Lit(out) + ": No space left on device \\(the document information; the document is closed\\)"});
    cases.push_back({"colour profile before a set-up", [out] {
                         EXPECT_EQ(PellucidOpenOverWrite(out.c_str(), 1), PELLUCID_OK);
                         // These 4 bytes are no colour profile. The document's state is checked
                         // before the bytes are, so the answer is about the missing set-up.
                         const ColorProfileInfo profile{2, 4, "icc!"};
                         return PellucidSetColorProfile(&profile);
                     },
                     PELLUCID_FAILED, PELLUCID_E_MODE, Lit(out) + ": the document is not set up"});
    // Differs from the case before in that the document is set up, but in a mode that has no use
    // for a profile. That is a call out of order and not a missing step, and it has another code.
    cases.push_back({"colour profile in mode 0", [out] {
                         Plain(out);
                         const ColorProfileInfo profile{2, 4, "icc!"};
                         return PellucidSetColorProfile(&profile);
                     },
                     PELLUCID_FAILED, PELLUCID_E_CALL_ORDER, Lit(out) + ": the document is set up in mode 0, which takes no colour profile"});
    cases.push_back({"a null colour profile", [out] {
                         EXPECT_EQ(PellucidOpenOverWrite(out.c_str(), 1), PELLUCID_OK);
                         EXPECT_EQ(PellucidSetupId(PELLUCID_MODE_PDFA, nullptr, &kDate, 1), PELLUCID_OK);
                         return PellucidSetColorProfile(nullptr);
                     },
                     PELLUCID_FAILED, PELLUCID_E_BAD_OPTIONS, Lit(out) + ": the colour profile is null"});
    cases.push_back({"page write with nothing open", [jpeg] { return PellucidFileWrite(jpeg.c_str(), &kRgb); }, PELLUCID_FAILED,
                     PELLUCID_E_NOT_OPEN, "^no document is open for a page$"});
    cases.push_back({"page write before the set-up", [out, jpeg] {
                         EXPECT_EQ(PellucidOpenOverWrite(out.c_str(), 1), PELLUCID_OK);
                         return PellucidFileWrite(jpeg.c_str(), &kRgb);
                     },
                     PELLUCID_FAILED, PELLUCID_E_MODE, "page 1: the document is not set up"});
    // A set-up in the PDF/A mode is not enough for a page: the order is set-up, colour profile,
    // pages.
    cases.push_back({"page write in mode 4 before the colour profile", [out, jpeg] {
                         EXPECT_EQ(PellucidOpenOverWrite(out.c_str(), 1), PELLUCID_OK);
                         EXPECT_EQ(PellucidSetupId(PELLUCID_MODE_PDFA, nullptr, &kDate, 1), PELLUCID_OK);
                         return PellucidFileWrite(jpeg.c_str(), &kRgb);
                     },
                     PELLUCID_FAILED, PELLUCID_E_MODE, "page 1 \\(.*rgb\\.jpg\\): the PDF/A document has no colour profile yet"});
    cases.push_back({"page write of a null path", [out] {
                         Plain(out);
                         return PellucidFileWrite(nullptr, &kRgb);
                     },
                     PELLUCID_FAILED, PELLUCID_E_NULL_PATH, "page 1: no image file was named"});
    // Null bytes with a size of 10 contradict each other. The refusal has the code of a null path,
    // since the image was not given in either case.
    cases.push_back({"page write of null bytes of some size", [out] {
                         Plain(out);
                         return PellucidMemoryWrite(nullptr, 10, &kRgb);
                     },
                     PELLUCID_FAILED, PELLUCID_E_NULL_PATH, "page 1: the page's bytes are null, but their size is 10"});
    cases.push_back({"page write with a null ImageInfo", [out, jpeg] {
                         Plain(out);
                         return PellucidFileWrite(jpeg.c_str(), nullptr);
                     },
                     PELLUCID_FAILED, PELLUCID_E_BAD_PAGE, "page 1: the page's ImageInfo is null"});
    // The page size is pixels divided by resolution, so 0 in one direction leaves no width or
    // height to write. It is refused before the image file is opened, which is why no file name
    // follows "page 1".
    cases.push_back({"page write at a resolution of 0", [out, jpeg] {
                         Plain(out);
                         const ImageInfo zero{PELLUCID_IMAGE_JPEG, 240, 320, 0, 100};
                         return PellucidFileWrite(jpeg.c_str(), &zero);
                     },
                     PELLUCID_FAILED, PELLUCID_E_BAD_PAGE,
                     "page 1: 240 x 320 pixels at 0 x 100 pixels per inch give no page size"});
    cases.push_back({"page write of a missing image", [out, &f] {
                         Plain(out);
                         return PellucidFileWrite(f.Path("none.jpg").c_str(), &kRgb);
                     },
                     PELLUCID_FAILED, PELLUCID_E_OPEN_FILE, "page 1 \\(.*none\\.jpg\\): the image file cannot be opened: it does not exist"});
    cases.push_back({"page write of a folder", [out, dir] {
                         Plain(out);
                         return PellucidFileWrite(dir.c_str(), &kRgb);
                     },
                     PELLUCID_FAILED, PELLUCID_E_OPEN_FILE, "page 1 \\(" + Lit(dir) + "\\): the image file cannot be opened: it is a folder"});
    cases.push_back({"page write of an image another program holds", [out, &f] {
                         // A copy in the scratch folder, so that the lock does not touch the
                         // fixture other tests may be reading.
                         const std::string held = f.Write("held.jpg", ReadFile(f.jpeg));
                         Plain(out);
                         const int fd = ::open(held.c_str(), O_RDONLY);
                         // A flock belongs to the open file and not to the process, so this lock
                         // stops the library although both run in one program. LOCK_NB makes a
                         // lock that cannot be had fail the test instead of hanging it.
                         EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
                         const int32_t r = PellucidFileWrite(held.c_str(), &kRgb);
                         ::close(fd);
                         // The descriptor has been closed by now, which also ends the lock, and r
                         // was taken while the lock was still held.
                         return r;
                     },
                     PELLUCID_FAILED, PELLUCID_E_OPEN_FILE,
                     "page 1 \\(.*held\\.jpg\\): the image file cannot be opened: it is in use by another program"});
    cases.push_back({"page write of a JPEG of another pixel size", [out, jpeg] {
                         Plain(out);
                         // The same file with the right description is accepted as page 1, so the
                         // second call is refused for its description alone, and as page 2.
                         EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &kRgb), PELLUCID_OK);
                         const ImageInfo other{PELLUCID_IMAGE_JPEG, 120, 160, 100, 100};
                         return PellucidFileWrite(jpeg.c_str(), &other);
                     },
                     PELLUCID_FAILED, PELLUCID_E_IMAGE_REFUSED,
                     "page 2 \\(.*rgb\\.jpg\\): the JPEG frame says 240 x 320 pixels, the caller says 120 x 160"});
    cases.push_back({"page write of a Group 4 TIFF as a fax page", [out, &f] {
                         Plain(out);
                         const ImageInfo fax{PELLUCID_IMAGE_FAX, 300, 212, 200, 200};
                         return PellucidFileWrite(Fixture("fax-g4.tif").c_str(), &fax);
                     },
                     PELLUCID_FAILED, PELLUCID_E_IMAGE_REFUSED,
                     "page 1 \\(.*fax-g4\\.tif\\): not a single-strip Group 3 one-dimensional fax TIFF that this library "
                     "copies \\(tag 259 has type 3, count 1 and value 4, which are not taken\\)"});
    cases.push_back({"page write whose write finds the disk full", [out, jpeg] {
                         Plain(out);
                         // The set-up has already written its part in Plain, so the first write
                         // counted here is the image's.
                         return Failing(Op::kWrite, 1, [&] { return PellucidFileWrite(jpeg.c_str(), &kRgb); });
                     },
                     PELLUCID_FAILED, PELLUCID_E_WRITE_IMAGE,
                     "page 1 \\(.*rgb\\.jpg\\): " + Lit(out) + ": No space left on device"});
    cases.push_back({"page write while an append is open", [library, jpeg] {
                         int32_t n = 0;
                         PellucidAppendWriteOpen(library.c_str(), &n);
                         return PellucidFileWrite(jpeg.c_str(), &kRgb);
                     },
                     PELLUCID_FAILED, PELLUCID_E_CALL_ORDER, "page 1: the open document is an append's, not a new one"});
    {
        // Read while the table is built and captured by value: the lambda owns the bytes that
        // info.data points to during the call.
        const std::string profile = ReadFile(kRgbProfile);
        cases.push_back({"image-file page of 16-bit samples, which the PDF/A engine refuses", [out, profile, &f] {
                             EXPECT_EQ(PellucidOpenOverWrite(out.c_str(), 1), PELLUCID_OK);
                             EXPECT_EQ(PellucidSetupId(PELLUCID_MODE_PDFA, nullptr, &kDate, 1), PELLUCID_OK);
                             const ColorProfileInfo info{2, static_cast<uint32_t>(profile.size()), profile.data()};
                             EXPECT_EQ(PellucidSetColorProfile(&info), PELLUCID_OK);
                             // The profile has been accepted by now, so the image's 16-bit samples
                             // are what the engine refuses. The pixel sizes in the message are
                             // left open with \d+, because they depend on the image.
                             return PellucidImageFileWrite(f.Image("rgb16.png").c_str(), 0, nullptr);
                         },
                         PELLUCID_FAILED, PELLUCID_E_ENGINE,
                         "page 1 \\(.*rgb16\\.png\\): the conversion engine refused the page \\(a ready PDF image, "
                         "\\d+ x \\d+ pixels of 16 bits\\) at its start; the document goes on without it"});
    }
    cases.push_back({"close with nothing open", [] { return PellucidClose(); }, PELLUCID_FAILED, PELLUCID_E_NOT_OPEN,
                     "^no document is open to be closed$"});
    // Shares PELLUCID_E_NOTHING_APPENDED with the append close, though nothing is being appended:
    // the code means that no page was given.
    cases.push_back({"close with no page", [out] {
                         Plain(out);
                         return PellucidClose();
                     },
                     PELLUCID_FAILED, PELLUCID_E_NOTHING_APPENDED, Lit(out) + ": no page was given, so the document was not finished"});
    // Each kind of open has its own close. Reset depends on this refusal: its PellucidClose leaves
    // an open append alone, and PellucidAppendClose then ends it.
    cases.push_back({"close while an append is open", [library] {
                         int32_t n = 0;
                         PellucidAppendWriteOpen(library.c_str(), &n);
                         return PellucidClose();
                     },
                     PELLUCID_FAILED, PELLUCID_E_CALL_ORDER, Lit(library) + ": an append is open, not a new document"});
    cases.push_back({"close whose write finds the disk full", [out, jpeg] {
                         Plain(out);
                         EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &kRgb), PELLUCID_OK);
                         // The set-up and the page are written before the count starts, so the
                         // fault strikes the pieces that are written at the close.
                         return Failing(Op::kWrite, 1, [] { return PellucidClose(); });
                     },
                     PELLUCID_FAILED, PELLUCID_E_WRITE_TRAILER,
                     Lit(out) + ": No space left on device \\(the document's closing pieces, its trailer with them\\)"});
    cases.push_back({"close whose closing of the file fails", [out, jpeg] {
                         Plain(out);
                         EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &kRgb), PELLUCID_OK);
                         // All the writes succeed here, and the system reports the error when the
                         // file is closed. That must not pass for success, since the data may not
                         // have arrived.
                         return Failing(Op::kClose, 1, [] { return PellucidClose(); });
                     },
                     PELLUCID_FAILED, PELLUCID_E_WRITE_TRAILER,
                     Lit(out) + ": Input/output error \\(closing the file: what was written may not all be in it\\)"});
    // The document has no page either, but the missing profile is reported first, so the code is
    // PELLUCID_E_MODE and not PELLUCID_E_NOTHING_APPENDED.
    cases.push_back({"close in mode 4 without a colour profile", [out] {
                         EXPECT_EQ(PellucidOpenOverWrite(out.c_str(), 1), PELLUCID_OK);
                         EXPECT_EQ(PellucidSetupId(PELLUCID_MODE_PDFA, nullptr, &kDate, 1), PELLUCID_OK);
                         return PellucidClose();
                     },
                     PELLUCID_FAILED, PELLUCID_E_MODE, Lit(out) + ": the PDF/A document never got its colour profile"});
    cases.push_back({"open whose first allocation fails", [out] {
                         return Failing(Op::kAlloc, 1, [&] { return PellucidOpenOverWrite(out.c_str(), 1); });
                     },
                     PELLUCID_FAILED, PELLUCID_E_NO_MEMORY, "memory ran out"});
    (void)count;
    return cases;
}

class ResultCodes : public ::testing::Test {
protected:
    // Also run before the test, so that Cases() can write library.pdf with nothing open and no
    // fault armed. A test that stopped early is cleaned up in TearDown.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
};

}  // namespace

TEST_F(ResultCodes, EachCaseAnswersItsCodeAndNamesItsCause) {
    // Declared before the cases, because some of their lambdas refer to it.
    const Files files;
    const std::vector<CodeCase> cases = Cases(files);
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.how);
        // Ends what the case before left open, so that each one starts with nothing open. Its
        // closes usually fail and set the last error, which the call below then has to replace
        // with its own.
        Reset();
        const int32_t answered = c.call();
        char message[1024];
        // Asked for directly after the call, before another call into the library can fail and
        // take its place.
        const int32_t cause = PellucidLastError(message, sizeof message);
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(cause, c.cause) << message;
        // A search and not a full match, so the words may be a part of the message. Both texts are
        // printed, as a wrong expression and a wrong message look the same otherwise.
        EXPECT_TRUE(std::regex_search(message, std::regex(c.words))) << "message: " << message << "\nwanted: " << c.words;
        // The message is the one PellucidLastErrorMessage gives.
        EXPECT_STREQ(PellucidLastErrorMessage(), message);
    }
}

// Every code of the header has a case, or is listed as one no call can be
// made to answer; and the list holds exactly those.
TEST_F(ResultCodes, EveryCodeOfTheHeaderHasACase) {
    const std::map<int32_t, std::string> codes = HeaderCodes();
    // A floor and not an exact number, so new codes may be added. It catches a header that was not
    // found or defines the expression no longer matches; with an empty map the loops below would
    // have little to check.
    ASSERT_GE(codes.size(), 57u);
    const Files files;
    std::set<int32_t> reached;
    // Builds the table without making its calls. Whether a case really gets its code is for the
    // test above; this one compares the table with the header.
    for (const CodeCase& c : Cases(files)) {
        reached.insert(c.cause);
        // A bare 0 says nothing about the cause, so it is let off. A function that answers a code
        // of its own must answer the one PellucidLastError gives.
        if (c.answered != PELLUCID_FAILED) {
            EXPECT_EQ(c.answered, c.cause) << c.how;
        }
        EXPECT_TRUE(codes.count(c.cause)) << c.how << ": " << c.cause << " is no code of the header";
    }
    std::set<int32_t> unreachable;
    for (const Unreachable& u : kUnreachable) {
        unreachable.insert(u.code);
        // An entry that has gained a case must leave the list. codes.at is reached only when this
        // check fails, and reached holds codes of the header unless the check above has already
        // complained.
        EXPECT_FALSE(reached.count(u.code)) << codes.at(u.code) << " is listed as unreachable but has a case";
        EXPECT_STRNE(u.why, "");
    }
    // With the list of unreachable codes empty, this asks for a case for each code. A code added
    // to the header fails here by name until a case is written for it.
    for (const auto& [code, name] : codes)
        EXPECT_TRUE(reached.count(code) || unreachable.count(code)) << name << " (" << code << ") has no case";
}
