// SPDX-License-Identifier: Apache-2.0
// pellucid create with image files of every kind, run as a user would:
// multi-page faxes in one command, page ranges, page options, document
// texts and image lists, checked by qpdf, pdfinfo and MuPDF.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;
namespace fs = std::filesystem;

namespace {

// Runs the command line tool's create and append through the shell and judges them by exit status,
// printed words and the resulting PDF. Accepted runs are inspected with pdfinfo and, in many
// cases, qpdf, and selected pages are rendered and compared with ImageMagick's decoding of the
// same source. Fixtures are first copied into scratch space, and their paths are quoted into the
// command. Refused runs must give the expected status and words, and must leave no new file or an
// existing one unchanged.
struct ToolRun {
    int status;
    std::string output;
};

// The arguments are shell text, which lets a test add a redirection such as "< list". Paths
// therefore have to be quoted by the caller.
ToolRun Tool(const std::string& arguments) {
    ToolRun r;
    r.status = pellucid_test::Run(ProgramCommand(PELLUCID_TOOL) + " " + arguments, &r.output);
    return r;
}

// The copy is made on the first request and reused afterwards, since copy_file without options
// fails when its target exists. The name is a bare file name; a page range is added to the
// returned path.
std::string Image(const std::string& name) {
    const std::string copy = ScratchPath("image-" + name);
    if (!fs::exists(copy)) fs::copy_file(std::string(PELLUCID_FIXTURES) + "/images/" + name, copy);
    return copy;
}

// Counts pages from 0 as ImageMagick does, while the tool's ranges and the renderers count from 1:
// Page(fax, 1) is the tool's "[2]". A failed conversion gives an empty raster. The output name
// holds the page number but not the source, so the file is read back before another call can
// overwrite it.
Raster Page(const std::string& path, int page) {
    const std::string out = ScratchPath("page-" + std::to_string(page) + ".ppm");
    if (pellucid_test::Run("convert " + Quote(path + "[" + std::to_string(page) + "]") + " -depth 8 ppm:" + Quote(out)) != 0)
        return Raster{};
    return ReadPpm(out);
}

}  // namespace

TEST(ToolImages, AThreePageGroup4FaxInOneCommand) {
    const std::string fax = Image("im-g4-3pages.tif"), pdf = ScratchPath("fax.pdf");
    const ToolRun r = Tool("create --date 2026-12-24 " + Quote(pdf) + " " + Quote(fax));
    ASSERT_EQ(r.status, 0) << r.output;
    // The command has no -q, so empty output means that not even a note was printed.
    EXPECT_EQ(r.output, "");
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    std::map<std::string, std::string> info = PdfInfo(pdf);
    EXPECT_EQ(info["Pages"], "3");
    EXPECT_EQ(info["Creator"], "pellucid " PELLUCID_VERSION);
    // Each page keeps its Group 4 data: no page grows past its strip.
    EXPECT_NE(ReadFile(pdf).find("/CCITTFaxDecode"), std::string::npos);
    // Allows 1200 bytes a page, 3600 in all, for the PDF's own objects around the fax data. Pages
    // stored in a bulkier form would go past it.
    EXPECT_LT(fs::file_size(pdf), fs::file_size(fax) + 3 * 1200);
    for (int p = 0; p < 3; ++p) {
        const Raster source = Page(fax, p);
        // The fax is black and white, so a threshold of 128, half the sample range, ignores the
        // grey of smoothed edges and catches pixels that changed colour.
        const RasterDifference d = Compare(RenderPage(Renderer::kMuPdf, pdf, p + 1, source.width, source.height), source, 128);
        EXPECT_TRUE(d.same_size);
        EXPECT_LT(d.share_over, 0.002) << "page " << p + 1;
    }
}

TEST(ToolImages, PageRangesListsAndMixedKinds) {
    const std::string fax = Image("im-g4-3pages.tif");
    const std::string pdf = ScratchPath("range.pdf");
    // Pages 2 and 3 of the fax, then a PNG, a Netpbm scan and a phone photo.
    ToolRun r = Tool("create --dpi 200 " + Quote(pdf) + " " + Quote(fax + "[2-3]") + " " + Quote(Image("rgba.png")) +
                     " " + Quote(Image("scan.pbm")) + " " + Quote(Image("orient-6.jpg")));
    ASSERT_EQ(r.status, 0) << r.output;
    // Two fax pages and one page from each of the three other files make five.
    EXPECT_EQ(PdfInfo(pdf)["Pages"], "5");
    // The range starts at the fax's second page, which must therefore be page 1 of the PDF.
    // ImageMagick calls it page 1 too, counting from 0.
    const Raster second = Page(fax, 1);
    const RasterDifference d = Compare(RenderPage(Renderer::kMuPdf, pdf, 1, second.width, second.height), second, 128);
    EXPECT_LT(d.share_over, 0.002);

    // The same pages from a list file and from standard input.
    const std::string list = ScratchPath("list.txt");
    // The blank line must add no page, and the carriage return must not become part of a file
    // name. Names stand unquoted because the tool reads this file, not the shell.
    WriteFile(list, fax + "[2-3]\n\n" + Image("rgba.png") + "\r\n" + Image("scan.pbm") + "\n");
    const std::string from_list = ScratchPath("list.pdf"), from_stdin = ScratchPath("stdin.pdf");
    // The list supplies four pages and the image on the command line a fifth.
    r = Tool("create --dpi 200 --from-file " + Quote(list) + " " + Quote(from_list) + " " + Quote(Image("orient-6.jpg")));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(PdfInfo(from_list)["Pages"], "5");
    // Here "-" makes standard input the list, and no image is named on the command line, so four
    // pages are expected.
    r = Tool("create --dpi 200 --from-file - " + Quote(from_stdin) + " < " + Quote(list));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(PdfInfo(from_stdin)["Pages"], "4");
}

TEST(ToolImages, PageSizeFitBorderRotationAndTexts) {
    const std::string pdf = ScratchPath("a4.pdf");
    // The ë puts a character outside ASCII into the document texts, and pdfinfo must give it back
    // unchanged.
    const ToolRun r = Tool("create --pagesize A4 --fit into --border 10mm --rotate 90 --title 'Scans' --author 'Zoë' "
                           "--subject Fax --keywords 'a, b' " +
                           Quote(pdf) + " " + Quote(Image("rgb.png")));
    ASSERT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::string> info = PdfInfo(pdf);
    EXPECT_EQ(info["Page size"], "841.89 x 595.28 pts (A4)");  // stored landscape, shown turned
    EXPECT_EQ(info["Page rot"], "90");
    EXPECT_EQ(info["Title"], "Scans");
    EXPECT_EQ(info["Author"], "Zoë");
    EXPECT_EQ(info["Subject"], "Fax");
    EXPECT_EQ(info["Keywords"], "a, b");
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    // A file that states no resolution takes 96 pixels per inch, with a note.
    const ToolRun assumed = Tool("create " + Quote(ScratchPath("assumed.pdf")) + " " + Quote(Image("gray.png")));
    ASSERT_EQ(assumed.status, 0) << assumed.output;
    EXPECT_NE(assumed.output.find("states no resolution; its page takes 96 pixels per inch"), std::string::npos)
        << assumed.output;
    // 180 x 120 points at 96 pixels per inch answers to an image of 240 x 160 pixels: 240 / 96 *
    // 72 = 180 and 160 / 96 * 72 = 120.
    EXPECT_EQ(PdfInfo(ScratchPath("assumed.pdf"))["Page size"], "180 x 120 pts");
    const ToolRun custom = Tool("create --pagesize 100mmx50mm --fit exact " + Quote(ScratchPath("custom.pdf")) + " " +
                                Quote(Image("rgb.png")));
    ASSERT_EQ(custom.status, 0) << custom.output;
    // Millimetres become points by 72 / 25.4, so 100 mm is 283.46 and 50 mm is 141.73.
    EXPECT_EQ(PdfInfo(ScratchPath("custom.pdf"))["Page size"], "283.46 x 141.73 pts");
}

TEST(ToolImages, RefusalsInPlainWordsWriteNothing) {
    struct Case {
        std::string arguments;
        int status;
        const char* says;
    };
    // The cases share this output name, so a file left behind by one would also fail those after
    // it.
    const std::string pdf = ScratchPath("never.pdf");
    // A fax whose second page cannot be written: found when that page's
    // turn comes, and worded as a refusal of the first page is.
    const std::string mixed = ScratchPath("fax-then-12-bit.tif");
    // tiffcp joins the two files into one TIFF with a good fax page first and the 12-bit page
    // second. The first two cases depend on it, hence the ASSERT.
    ASSERT_EQ(pellucid_test::Run("tiffcp " + Quote(Image("im-g4.tif")) + " " + Quote(Image("rgb12.tif")) + " " +
                                 Quote(mixed)),
              0);
    // Status 2 goes with a wrong option value or options that exclude each other, status 1 with an
    // image, page range or list that cannot be used. The cases reading /dev/null supply no
    // password, so their expected words also require the clash of options to be reported rather
    // than the missing password.
    const Case cases[] = {
        {Quote(pdf) + " " + Quote(mixed), 1, "fax-then-12-bit.tif page 2: colour TIFF with 12-bit samples"},
        {Quote(pdf) + " " + Quote(Image("im-g4.tif")) + " " + Quote(mixed + "[2]"), 1,
         "fax-then-12-bit.tif: colour TIFF with 12-bit samples"},
        {Quote(pdf) + " " + Quote(Image("rgb12.tif")), 1, "colour TIFF with 12-bit samples"},
        {Quote(pdf) + " " + Quote(Image("im-g4-3pages.tif") + "[2-5]"), 1, "has 3 pages"},
        {Quote(pdf) + " " + Quote(Image("im-g4-3pages.tif") + "[0]"), 1, "a page range reads [N] or [N-M]"},
        {"--mode compact --title T " + Quote(pdf) + " " + Quote(Image("rgb.png")), 2, "go with plain documents only"},
        {"--encrypt --password-stdin --author A " + Quote(pdf) + " " + Quote(Image("rgb.png")) + " < /dev/null", 2,
         "go with plain documents only"},
        {"--mode pdfa " + Quote(pdf) + " " + Quote(Image("rgb.png")) + " " + Quote(Image("rgba.png")), 1,
         "rgba.png page 1 could not be added"},
        {"--mode pdfa " + Quote(pdf) + " " + Quote(Image("rgba.png")), 1, "PDF/A-1 has no transparency"},
        {"--pagesize B7 " + Quote(pdf) + " " + Quote(Image("rgb.png")), 2, "--pagesize needs"},
        {"--fit stretch " + Quote(pdf) + " " + Quote(Image("rgb.png")), 2, "--fit needs"},
        {"--rotate 45 " + Quote(pdf) + " " + Quote(Image("rgb.png")), 2, "--rotate needs"},
        {"--encrypt=rc4-40 --password-stdin --title T " + Quote(pdf) + " " + Quote(Image("rgb.png")) + " < /dev/null",
         2, "do not apply with --encrypt=rc4-40"},
        {"--from-file " + Quote(ScratchPath("no-list.txt")) + " " + Quote(pdf), 1, "no-list.txt cannot be read"},
        {"--encrypt --password-stdin --from-file - " + Quote(pdf) + " < /dev/null", 2,
         "--password-stdin and --from-file - cannot both read standard input"},
    };
    for (const Case& c : cases) {
        const ToolRun r = Tool("create " + c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.arguments << ": " << r.output;
        // Matters most where a good page comes before the refused one, as in the two cases with
        // the joined TIFF: a document already begun must not remain on disk.
        EXPECT_FALSE(Exists(pdf)) << c.arguments;
    }
}

// pellucid append with image files of every kind, to a file of this library
// (fast route), one qpdf rewrote (firmware route) and an RC4 file opened
// with its password, at the end, first and in the middle.
namespace {

// The file's page as ImageMagick decodes it, upright, on white where it is
// transparent.
Raster UprightPage(const std::string& spec) {
    // The fixed name is overwritten by each call, so the raster is read before returning. Unlike
    // Page, this takes a whole "name[N]" path and applies the orientation stored in the photo. The
    // background colour has to be set before the alpha step that blends with it.
    const std::string out = ScratchPath("upright.ppm");
    if (pellucid_test::Run("convert " + Quote(spec) + " -auto-orient -background white -alpha remove -colorspace sRGB "
                           "-depth 8 ppm:" + Quote(out)) != 0)
        return Raster{};
    return ReadPpm(out);
}

// The two names count pages differently: the tool's "[2-3]" starts at the page ImageMagick calls
// "[1]". The page count serves both to predict the new total and to step to the next entry's first
// page.
struct AppendedKind {
    const char* image;     // a fixture, with a page range of the tool's own
    int pages;             // the pages it gives
    const char* first;     // its first page for ImageMagick ("name[N]", 0-based)
};

// The entries are appended in this order and add 13 pages together. A new entry needs its true
// page count, or the comparisons after it look at the wrong pages.
const AppendedKind kAppendedKinds[] = {
    {"im-g4-3pages.tif[2-3]", 2, "im-g4-3pages.tif[1]"},  // a range of a multi-page fax
    {"g3-2d-strips.tif", 1, "g3-2d-strips.tif[0]"},       // re-encoded as Group 4
    {"rgb-lzw.tif", 1, "rgb-lzw.tif[0]"},                 // decoded, Flate
    {"gray16-lzw.tif", 1, "gray16-lzw.tif[0]"},
    {"rgba.png", 1, "rgba.png[0]"},                       // a soft mask: two slots of numbers
    {"rgb-icc.png", 1, "rgb-icc.png[0]"},                 // a profile object
    {"interlaced.png", 1, "interlaced.png[0]"},
    {"palette.png", 1, "palette.png[0]"},
    {"two-pages.pbm", 2, "two-pages.pbm[0]"},
    {"scan.ppm", 1, "scan.ppm[0]"},
    {"orient-6.jpg", 1, "orient-6.jpg[0]"},               // turned upright
};

}  // namespace

TEST(ToolImageAppends, EveryKindJoinsEitherRouteAndAnEncryptedFileAtAnyPosition) {
    std::string images;
    int added = 0;
    for (const AppendedKind& k : kAppendedKinds) {
        // Splits a name such as "im-g4-3pages.tif[2-3]" so that the bare file can be copied and
        // the range put back after the copy's path. Without a bracket, find returns npos, the
        // whole name is the file and the range is empty.
        const std::string name = k.image, file = name.substr(0, name.find('['));
        images += " " + Quote(Image(file) + name.substr(file.size()));
        added += k.pages;
    }
    struct Target {
        const char* fixture;  // empty: an encrypted document the tool makes
        int at;               // -1, 0 or the middle
        const char* encryption = "rc4-40";
    };
    // The fixtures and the encrypted documents made below have two pages before the append, so
    // position 1 falls between them.
    const Target targets[] = {{"append-library.pdf", -1}, {"append-library.pdf", 0}, {"append-library.pdf", 1},
                              {"append-qpdf.pdf", -1},    {"append-qpdf.pdf", 0},    {"append-qpdf.pdf", 1},
                              {"", -1},                   {"", 1},                   {"", 0, "aes-256"}};
    const std::string password_file = ScratchPath("password.txt");
    // The file ends in a newline, yet the PDF is opened below with "secret" alone, so the newline
    // must not count as part of the password.
    WriteFile(password_file, "secret\n");
    int n = 0;
    for (const Target& t : targets) {
        // Each target gets a file of its own, because an append changes it in place.
        const std::string pdf = ScratchPath("target-" + std::to_string(n++) + ".pdf");
        const bool encrypted = t.fixture[0] == '\0';
        if (encrypted) {
            const ToolRun made = Tool("create -q --encrypt=" + std::string(t.encryption) + " --password-file " +
                                      Quote(password_file) + " " +
                                      Quote(pdf) + " " + Quote(Image("orient-1.jpg")) + " " + Quote(Image("scan.pgm")));
            ASSERT_EQ(made.status, 0) << made.output;
        } else {
            fs::copy_file(std::string(PELLUCID_FIXTURES) + "/" + t.fixture, pdf);
        }
        const std::string password = encrypted ? "secret" : "";
        const std::string upw = encrypted ? "-upw secret" : "";
        // The count is taken from the file before the append, so the expected total follows the
        // fixture.
        const int before = std::stoi(PdfInfo(pdf, upw)["Pages"]);
        const std::string old = ReadFile(pdf);
        const ToolRun r = Tool("append -q --dpi 150 --at " + std::to_string(t.at) +
                               (encrypted ? " --password-file " + Quote(password_file) : std::string()) + " " +
                               Quote(pdf) + images);
        ASSERT_EQ(r.status, 0) << t.fixture << " at " << t.at << ": " << r.output;
        const std::string now = ReadFile(pdf);
        // New objects may only follow the old bytes. The prefix comparison also fails if the file
        // became shorter, as substr then returns fewer bytes.
        EXPECT_EQ(now.substr(0, old.size()), old) << "an update keeps every byte the file held";
        std::string report;
        EXPECT_TRUE(encrypted ? QpdfCheckPassesWithPassword(pdf, password, &report) : QpdfCheckPasses(pdf, &report))
            << t.fixture << " at " << t.at << ": " << report;
        EXPECT_EQ(PdfInfo(pdf, upw)["Pages"], std::to_string(before + added)) << t.fixture << " at " << t.at;
        // The new pages, in the order given, from the position asked for.
        int page = (t.at == -1 ? before : t.at) + 1;
        for (const AppendedKind& k : kAppendedKinds) {
            const std::string name = k.first, file = name.substr(0, name.find('['));
            const Raster source = UprightPage(Image(file) + name.substr(file.size()));
            ASSERT_FALSE(source.empty()) << k.first;
            const RasterDifference d =
                Compare(RenderPage(Renderer::kMuPdf, pdf, page, source.width, source.height, password), source, 48);
            EXPECT_TRUE(d.same_size) << t.fixture << " at " << t.at << ": " << k.image;
            EXPECT_LT(d.share_over, 0.02) << t.fixture << " at " << t.at << ": " << k.image;
            // Steps over the further pages of an entry, whose first page alone is compared. After
            // the two fax pages the next entry is looked for two pages on.
            page += k.pages;
        }
    }
}

TEST(ToolImageAppends, PageOptionsTakeTheImageRouteAndPlainPagesKeepTheirs) {
    // JPEG and one-strip Group 3 pages without page options are appended by
    // the fifteen functions' page write (its /ProcSet); a page option sends
    // the same files through the image-file functions.
    const std::string fax = ScratchPath("fax.tif");
    fs::copy_file(std::string(PELLUCID_FIXTURES) + "/fax-g3.tif", fax);
    const std::string plain = ScratchPath("plain.pdf"), placed = ScratchPath("placed.pdf");
    fs::copy_file(std::string(PELLUCID_FIXTURES) + "/append-library.pdf", plain);
    fs::copy_file(std::string(PELLUCID_FIXTURES) + "/append-library.pdf", placed);
    // Both targets are copies of the same fixture, so these bytes serve as the old part of either.
    const std::string old = ReadFile(plain);
    ToolRun r = Tool("append -q " + Quote(plain) + " " + Quote(Image("orient-1.jpg")) + " " + Quote(fax));
    ASSERT_EQ(r.status, 0) << r.output;
    // The search covers the appended bytes alone, since the old document may hold the same names.
    const std::string update = ReadFile(plain).substr(old.size());
    EXPECT_NE(update.find("/ProcSet [/PDF /ImageC]"), std::string::npos);
    // The fax page is black and white, yet this route writes no /ImageB for it. That makes the
    // name a mark of the image-file route, where it must appear.
    EXPECT_EQ(update.find("/ImageB"), std::string::npos);

    r = Tool("append -q --pagesize A4 --rotate 90 --border 10mm " + Quote(placed) + " " +
             Quote(Image("orient-1.jpg")) + " " + Quote(fax));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(ReadFile(placed).substr(old.size()).find("/ImageB"), std::string::npos);
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(placed, &report)) << report;
    // The fixture's two pages come first, so the appended photo and fax are pages 3 and 4.
    // Different as they are, both take the A4 size and the rotation from the options.
    for (int p = 3; p <= 4; ++p) {
        std::map<std::string, std::string> info = PdfInfo(placed, "-f " + std::to_string(p) + " -l " + std::to_string(p));
        EXPECT_EQ(info["Page    " + std::to_string(p) + " size"], "841.89 x 595.28 pts (A4)") << "page " << p;
        EXPECT_EQ(info["Page    " + std::to_string(p) + " rot"], "90") << "page " << p;
    }
    // The old pages keep their size.
    EXPECT_EQ(PdfInfo(placed, "-f 1 -l 1")["Page    1 rot"], "0");

    // A list of images, and refusals that leave the file as it was.
    const std::string list = ScratchPath("list.txt");
    WriteFile(list, Image("rgb.png") + "\n" + Image("im-g4-3pages.tif") + "[3]\n");
    const std::string listed = ScratchPath("listed.pdf");
    fs::copy_file(std::string(PELLUCID_FIXTURES) + "/append-qpdf.pdf", listed);
    r = Tool("append -q --from-file " + Quote(list) + " " + Quote(listed));
    ASSERT_EQ(r.status, 0) << r.output;
    // The fixture's two pages, the PNG and the single fax page chosen by "[3]" make four.
    EXPECT_EQ(PdfInfo(listed)["Pages"], "4");
    // Taken after the successful append, so the refusals are measured against the four-page file.
    const std::string kept = ReadFile(listed);
    struct Refusal {
        std::string arguments;
        int status;
        const char* says;
    };
    // Position 9 lies past the end because the file has four pages by now. As with create, status
    // 2 is expected for option mistakes and status 1 for images or positions that do not fit.
    const Refusal refusals[] = {
        {Quote(listed) + " " + Quote(Image("rgb12.tif")), 1, "colour TIFF with 12-bit samples"},
        {Quote(listed) + " " + Quote(Image("im-g4-3pages.tif") + "[2-5]"), 1, "has 3 pages"},
        {"--fit stretch " + Quote(listed) + " " + Quote(Image("rgb.png")), 2, "--fit needs"},
        {"--title T " + Quote(listed) + " " + Quote(Image("rgb.png")), 2, "--title"},
        {"--password-stdin --from-file - " + Quote(listed) + " < /dev/null", 2, "cannot both read standard input"},
        {"--at 9 " + Quote(listed) + " " + Quote(Image("rgb.png")), 1, "past the end"},
    };
    for (const Refusal& c : refusals) {
        r = Tool("append " + c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.arguments << ": " << r.output;
        // Comparing whole contents catches a partial update that a page count could miss. The
        // cases work on the same file, so a change made by one would show in the later ones too.
        EXPECT_EQ(ReadFile(listed), kept) << c.arguments;
    }
}
