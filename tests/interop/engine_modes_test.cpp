// SPDX-License-Identifier: Apache-2.0
// Our engine's documents (modes 2, 3 and 4) through the whole library,
// checked by readers nobody here wrote: qpdf, poppler, MuPDF, Ghostscript
// and PDFBox Preflight.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};
const char kPassword[] = "open sesame";
const char kRgbProfile[] = "/usr/share/color/icc/ghostscript/srgb.icc";
const char kGrayProfile[] = "/usr/share/color/icc/ghostscript/sgray.icc";

struct Page {
    std::string file;
    ImageInfo info;
};

struct DocumentSpec {
    int32_t mode;
    const char* password;  // mode 3
    std::string profile;   // mode 4: bytes of the ICC profile
    int32_t color_kind;    // mode 4
};
DocumentSpec Plain() { return {PELLUCID_MODE_PLAIN, nullptr, "", 0}; }
DocumentSpec Compact() { return {PELLUCID_MODE_HIGH_COMPRESSION, nullptr, "", 0}; }
DocumentSpec Secure() { return {PELLUCID_MODE_SECURE, kPassword, "", 0}; }
DocumentSpec Pdfa(const std::string& profile, int32_t color_kind) {
    return {PELLUCID_MODE_PDFA, nullptr, profile, color_kind};
}

// A fax page made by the committed script (ImageMagick + tiffcp).
std::string FaxPage(const std::string& name, int width, int height, int dpi, const std::string& text) {
    const std::string path = ScratchPath(name);
    const std::string script = std::string(PELLUCID_FIXTURES) + "/../engine/make_fax_tiff.sh";
    std::string out;
    EXPECT_EQ(pellucid_test::Run(Quote(script) + " " + Quote(path) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
                      std::to_string(dpi) + " " + Quote(text),
                  &out),
              0)
        << out;
    return path;
}

// Writes the pages through the C interface; answers whether every call
// succeeded.
bool Write(const std::string& pdf, const DocumentSpec& d, const std::vector<Page>& pages) {
    bool ok = PellucidOpenOverWrite(pdf.c_str(), 1) == 1;
    ok = ok && PellucidSetupId(d.mode, d.password, &kDate, 1) == 1;
    ColorProfileInfo profile{d.color_kind, static_cast<uint32_t>(d.profile.size()), d.profile.data()};
    if (ok && d.mode == PELLUCID_MODE_PDFA) ok = PellucidSetColorProfile(&profile) == 1;
    for (const Page& p : pages) ok = ok && PellucidFileWrite(p.file.c_str(), &p.info) == 1;
    return PellucidClose() == 1 && ok;
}

// The same with every page handed over as its file's bytes.
bool WriteFromBytes(const std::string& pdf, const DocumentSpec& d, const std::vector<Page>& pages) {
    bool ok = PellucidOpenOverWrite(pdf.c_str(), 1) == 1;
    ok = ok && PellucidSetupId(d.mode, d.password, &kDate, 1) == 1;
    ColorProfileInfo profile{d.color_kind, static_cast<uint32_t>(d.profile.size()), d.profile.data()};
    if (ok && d.mode == PELLUCID_MODE_PDFA) ok = PellucidSetColorProfile(&profile) == 1;
    for (const Page& p : pages) {
        const std::string bytes = ReadFile(p.file);
        ok = ok && PellucidMemoryWrite(bytes.data(), static_cast<uint32_t>(bytes.size()), &p.info) == 1;
    }
    return PellucidClose() == 1 && ok;
}

// What two documents of the same pages and date share: all their bytes, or
// for a secure document, its decryption with the random first half of its
// identifier taken out (it is the document's own, random like its key).
// Empty when the decryption fails.
std::string Comparable(const std::string& pdf, const DocumentSpec& d) {
    if (d.password == nullptr) return ReadFile(pdf);
    const std::string plain = pdf + ".decrypted.pdf";
    std::string out;
    if (pellucid_test::Run("qpdf --static-id --decrypt --password=" + Quote(d.password) + " " + Quote(pdf) + " " +
                               Quote(plain),
                           &out) != 0)
        return "";
    std::string text = ReadFile(plain);
    const size_t id = text.rfind("/ID [<");
    if (id == std::string::npos) return "";
    text.erase(id, text.find('>', id) - id);
    return text;
}

bool QpdfCheckWithPassword(const std::string& pdf, const std::string& password, std::string* out) {
    return pellucid_test::Run("qpdf --check --password=" + Quote(password) + " " + Quote(pdf), out) == 0;
}

class EngineModes : public testing::Test {
protected:
    void SetUp() override {
        PellucidClose();
        fax = FaxPage("fax.tif", 1728, 1100, 200, "Pellucid fax page");
        fax_inverse = FaxPage("fax2.tif", 850, 1100, 100, "A second fax page");
    }
    void TearDown() override { PellucidClose(); }

    // A copy of the fixture: the library opens its images without sharing,
    // so tests running side by side must not use the same file.
    Page Jpeg(const char* name, int dpi) const {
        const std::string copy = ScratchPath(name);
        if (!Exists(copy)) WriteFile(copy, ReadFile(Fixture(name)));
        return {copy, {1, 240, 320, dpi, dpi}};
    }
    Page Fax() const { return {fax, {2, 1728, 1100, 200, 200}}; }
    Page Fax2() const { return {fax_inverse, {2, 850, 1100, 100, 100}}; }

    // Twenty pages of every kind.
    std::vector<Page> TwentyPages(bool with_cmyk) const {
        std::vector<Page> pages;
        for (int i = 0; i < 5; ++i) {
            pages.push_back(Jpeg("rgb.jpg", 100));
            pages.push_back(Fax());
            pages.push_back(with_cmyk && i % 2 == 0 ? Jpeg("cmyk.jpg", 100) : Jpeg("gray.jpg", 150));
            pages.push_back(Fax2());
        }
        return pages;
    }

    // Every page renders the same in both documents, through two readers.
    void ExpectSameRenders(const std::string& a, const std::string& b, const std::vector<Page>& pages,
                           const std::string& b_password, double allowed_mean) {
        for (size_t i = 0; i < pages.size(); ++i) {
            const int w = pages[i].info.width / 2, h = pages[i].info.height / 2;
            for (Renderer r : {Renderer::kPoppler, Renderer::kMuPdf}) {
                const Raster ra = RenderPage(r, a, static_cast<int>(i + 1), w, h);
                const Raster rb = RenderPage(r, b, static_cast<int>(i + 1), w, h, b_password);
                ASSERT_FALSE(ra.empty()) << RendererName(r) << " page " << i + 1;
                const RasterDifference d = Compare(ra, rb, 0);
                EXPECT_TRUE(d.same_size) << RendererName(r) << " page " << i + 1;
                EXPECT_LE(d.mean, allowed_mean) << RendererName(r) << " page " << i + 1;
            }
        }
    }

    std::string fax, fax_inverse;
};

TEST_F(EngineModes, HighCompressionIsSmallerChecksCleanAndRendersTheSame) {
    const std::vector<Page> pages = TwentyPages(true);
    const std::string plain = ScratchPath("plain.pdf"), compact = ScratchPath("compact.pdf");
    ASSERT_TRUE(Write(plain, Plain(), pages));
    ASSERT_TRUE(Write(compact, Compact(), pages));

    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(compact, &report)) << report;
    EXPECT_EQ(PdfInfo(compact)["Pages"], "20");
    const std::string bytes = ReadFile(compact);
    EXPECT_LT(bytes.size(), ReadFile(plain).size());
    // Group 4 fax, an object stream and a cross-reference stream.
    EXPECT_NE(bytes.find("/K -1"), std::string::npos);
    EXPECT_NE(bytes.find("/Type /ObjStm"), std::string::npos);
    EXPECT_NE(bytes.find("/Type /XRef"), std::string::npos);
    // Lossless: fax pages pixel-equal, JPEG pages decode to the same pixels.
    ExpectSameRenders(plain, compact, pages, "", 0.0);
    EXPECT_EQ(PdfInfo(compact, "-f 3 -l 3")["Page    3 size"], PdfInfo(plain, "-f 3 -l 3")["Page    3 size"]);
}

TEST_F(EngineModes, SecureOpensOnlyWithItsPasswordAsAes256Revision6) {
    const std::vector<Page> pages = {Jpeg("rgb.jpg", 100), Fax(), Jpeg("cmyk.jpg", 100), Jpeg("gray.jpg", 150)};
    const std::string plain = ScratchPath("plain.pdf"), secure = ScratchPath("secure.pdf");
    ASSERT_TRUE(Write(plain, Plain(), pages));
    ASSERT_TRUE(Write(secure, Secure(), pages));

    std::string out;
    EXPECT_TRUE(QpdfCheckWithPassword(secure, kPassword, &out)) << out;
    EXPECT_NE(pellucid_test::Run("qpdf --check " + Quote(secure), &out), 0) << "opened without a password";
    EXPECT_NE(pellucid_test::Run("qpdf --check --password=wrong " + Quote(secure), &out), 0);
    EXPECT_NE(pellucid_test::Run("mutool draw -q -o /dev/null " + Quote(secure) + " 1", &out), 0) << out;
    EXPECT_EQ(pellucid_test::Run("mutool draw -q -o /dev/null -p " + Quote(kPassword) + " " + Quote(secure) + " 1", &out), 0) << out;

    ASSERT_EQ(pellucid_test::Run("qpdf --show-encryption --password=" + Quote(kPassword) + " " + Quote(secure), &out), 0);
    EXPECT_NE(out.find("R = 6"), std::string::npos) << out;
    EXPECT_NE(out.find("stream encryption method: AESv3"), std::string::npos) << out;
    EXPECT_NE(out.find("Supplied password is owner password"), std::string::npos) << out;
    EXPECT_NE(out.find("Supplied password is user password"), std::string::npos) << out;
    // Nothing readable is left in the file: no image bytes, no Info text.
    const std::string bytes = ReadFile(secure);
    EXPECT_EQ(bytes.find("Vornex"), std::string::npos);
    EXPECT_EQ(bytes.find(ReadFile(Fixture("rgb.jpg")).substr(0, 200)), std::string::npos);

    ExpectSameRenders(plain, secure, pages, kPassword, 0.0);
}

TEST_F(EngineModes, SecureWithoutAPasswordFails) {
    const std::string pdf = ScratchPath("nopassword.pdf");
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    EXPECT_EQ(PellucidSetup(PELLUCID_MODE_SECURE, nullptr), 0);
    EXPECT_EQ(PellucidClose(), 0);
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    EXPECT_EQ(PellucidSetup(PELLUCID_MODE_SECURE, ""), 0);
}

TEST_F(EngineModes, PdfaPassesPreflightKeepsTheProfileAndRendersTheSame) {
    const std::vector<Page> pages = {Jpeg("rgb.jpg", 100), Fax(), Jpeg("gray.jpg", 150), Fax2()};
    const std::string plain = ScratchPath("plain.pdf"), pdfa = ScratchPath("pdfa.pdf");
    const std::string profile = ReadFile(kRgbProfile);
    ASSERT_FALSE(profile.empty());
    ASSERT_TRUE(Write(plain, Plain(), pages));
    ASSERT_TRUE(Write(pdfa, Pdfa(profile, 2), pages));

    std::string out;
    EXPECT_TRUE(QpdfCheckPasses(pdfa, &out)) << out;
    EXPECT_TRUE(PreflightA1b(pdfa, &out)) << out;
    // Info (which Preflight has matched with the XMP) from the PdfaSetup.
    auto info = PdfInfo(pdfa);
    EXPECT_EQ(info["Producer"], "Veduruz Irirov");
    EXPECT_EQ(info["Creator"], "Veduruz Irirov");
    EXPECT_FALSE(info["CreationDate"].empty());
    // The output profile's bytes, unfiltered and unchanged.
    ASSERT_EQ(pellucid_test::Run("qpdf --show-object=4 --raw-stream-data " + Quote(pdfa), &out), 0);
    EXPECT_EQ(out, profile);
    const std::string bytes = ReadFile(pdfa);
    EXPECT_NE(bytes.find("/S /GTS_PDFA1"), std::string::npos);
    EXPECT_NE(bytes.find("<pdfaid:part>1</pdfaid:part>"), std::string::npos);
    EXPECT_EQ(bytes.find("/Encrypt"), std::string::npos);
    EXPECT_EQ(bytes.find("/ObjStm"), std::string::npos);
    EXPECT_NE(bytes.find("\nxref\n"), std::string::npos);
    ExpectSameRenders(plain, pdfa, pages, "", 0.0);
}

TEST_F(EngineModes, PdfaWithAGrayProfileServesGrayAndFaxPagesButRefusesColour) {
    const std::string profile = ReadFile(kGrayProfile);
    ASSERT_FALSE(profile.empty());
    const std::string gray = ScratchPath("gray.pdf");
    ASSERT_TRUE(Write(gray, Pdfa(profile, 1), {Jpeg("gray.jpg", 150), Fax()}));
    std::string out;
    EXPECT_TRUE(QpdfCheckPasses(gray, &out)) << out;
    EXPECT_TRUE(PreflightA1b(gray, &out)) << out;

    // A colour page cannot be served by a one-component profile: the page
    // fails rather than the document breaking the standard.
    const std::string colour = ScratchPath("colour.pdf");
    ASSERT_EQ(PellucidOpenOverWrite(colour.c_str(), 1), 1);
    ASSERT_EQ(PellucidSetup(PELLUCID_MODE_PDFA, nullptr), 1);
    const ColorProfileInfo info{1, static_cast<uint32_t>(profile.size()), profile.data()};
    ASSERT_EQ(PellucidSetColorProfile(&info), 1);
    const Page rgb = Jpeg("rgb.jpg", 100);
    EXPECT_EQ(PellucidFileWrite(rgb.file.c_str(), &rgb.info), 0);
    EXPECT_EQ(PellucidClose(), 0);
}

TEST_F(EngineModes, ProfilesThatPdfa1CannotTakeMakeNoEngine) {
    struct Case {
        const char* profile;
        int32_t color_kind;
    };
    const Case cases[] = {
        {"ps_rgb.icc", 2},            // version 4
        {"default_cmyk.icc", 2},      // four components
        {"srgb.icc", 1},              // announced as one component
        {"sgray.icc", 2},             // announced as three
    };
    for (const Case& c : cases) {
        const std::string profile = ReadFile(std::string("/usr/share/color/icc/ghostscript/") + c.profile);
        ASSERT_FALSE(profile.empty()) << c.profile;
        const std::string pdf = ScratchPath("refused.pdf");
        ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
        ASSERT_EQ(PellucidSetup(PELLUCID_MODE_PDFA, nullptr), 1);
        const ColorProfileInfo info{c.color_kind, static_cast<uint32_t>(profile.size()), profile.data()};
        EXPECT_EQ(PellucidSetColorProfile(&info), 0) << c.profile;
        EXPECT_EQ(PellucidClose(), 0) << c.profile;
        EXPECT_EQ(ReadFile(pdf), "") << c.profile;
    }
    // A CMYK page is not served by an RGB profile either.
    const std::string pdf = ScratchPath("cmyk.pdf");
    const std::string rgb = ReadFile(kRgbProfile);
    EXPECT_FALSE(Write(pdf, Pdfa(rgb, 2), {Jpeg("cmyk.jpg", 100)}));
}

TEST_F(EngineModes, EveryModeChecksCleanWithTwentyPages) {
    const std::string rgb_profile = ReadFile(kRgbProfile);
    struct Case {
        const char* name;
        DocumentSpec document;
        bool with_cmyk;
    };
    const Case cases[] = {
        {"high compression", Compact(), true},
        {"secure", Secure(), true},
        {"pdfa", Pdfa(rgb_profile, 2), false},
    };
    for (const Case& c : cases) {
        const std::string pdf = ScratchPath(std::string(c.name) + ".pdf");
        ASSERT_TRUE(Write(pdf, c.document, TwentyPages(c.with_cmyk))) << c.name;
        std::string out;
        EXPECT_TRUE(QpdfCheckWithPassword(pdf, kPassword, &out)) << c.name << "\n" << out;
        EXPECT_EQ(PdfInfo(pdf, c.document.password ? std::string("-upw ") + Quote(kPassword) : "")["Pages"], "20")
            << c.name;
    }
}

// The engine's workers: VORNEX_THREADS, read when a document starts.
class EngineThreads {
public:
    explicit EngineThreads(int n) {
        const char* saved = std::getenv("VORNEX_THREADS");
        had_ = saved != nullptr;
        if (had_) old_ = saved;
        setenv("VORNEX_THREADS", std::to_string(n).c_str(), 1);
    }
    ~EngineThreads() {
        if (had_)
            setenv("VORNEX_THREADS", old_.c_str(), 1);
        else
            unsetenv("VORNEX_THREADS");
    }

private:
    bool had_ = false;
    std::string old_;
};

// The same pages and date give the same bytes, whatever the number of
// threads the pages were worked on by and however often it is run; the
// secure document differs only in its random key, salts and vectors, so
// decrypted (with a fixed identifier) the runs are the same too.
TEST_F(EngineModes, TheSamePagesAndDateGiveTheSameDocumentOnAnyNumberOfThreads) {
    const std::string rgb_profile = ReadFile(kRgbProfile);
    struct Case {
        const char* name;
        DocumentSpec document;
        bool with_cmyk;
    };
    const Case cases[] = {
        {"compact", Compact(), true},
        {"pdfa", Pdfa(rgb_profile, 2), false},
        {"secure", Secure(), true},
    };
    std::vector<Page> pages;
    for (int i = 0; i < 2; ++i) {
        const std::vector<Page> twenty = TwentyPages(true);
        pages.insert(pages.end(), twenty.begin(), twenty.end());
    }
    for (const Case& c : cases) {
        const std::vector<Page> these = c.with_cmyk ? pages : TwentyPages(false);
        std::vector<std::string> runs;
        for (int threads : {1, 1, 3, 8}) {
            const EngineThreads set(threads);
            const std::string pdf = ScratchPath(std::string(c.name) + "-" + std::to_string(runs.size()) + ".pdf");
            ASSERT_TRUE(Write(pdf, c.document, these)) << c.name << " on " << threads << " threads";
            runs.push_back(Comparable(pdf, c.document));
            ASSERT_FALSE(runs.back().empty()) << c.name;
            EXPECT_EQ(ReadFile(pdf).size(), ReadFile(ScratchPath(std::string(c.name) + "-0.pdf")).size()) << c.name;
        }
        ASSERT_FALSE(runs[0].empty()) << c.name;
        for (size_t i = 1; i < runs.size(); ++i) EXPECT_TRUE(runs[i] == runs[0]) << c.name << ": run " << i << " differs";
    }
}

// Pages handed over as bytes give the document their files give, in the
// plain mode and in each engine mode.
TEST_F(EngineModes, PagesHandedAsBytesGiveTheDocumentTheirFilesGive) {
    const std::string rgb_profile = ReadFile(kRgbProfile);
    struct Case {
        const char* name;
        DocumentSpec document;
    };
    const Case cases[] = {
        {"plain", Plain()}, {"compact", Compact()}, {"pdfa", Pdfa(rgb_profile, 2)}, {"secure", Secure()}};
    const std::vector<Page> pages = TwentyPages(false);
    for (const Case& c : cases) {
        const std::string files = ScratchPath(std::string(c.name) + "-files.pdf");
        const std::string bytes = ScratchPath(std::string(c.name) + "-bytes.pdf");
        ASSERT_TRUE(Write(files, c.document, pages)) << c.name;
        ASSERT_TRUE(WriteFromBytes(bytes, c.document, pages)) << c.name;
        const std::string expected = Comparable(files, c.document);
        ASSERT_FALSE(expected.empty()) << c.name;
        EXPECT_TRUE(Comparable(bytes, c.document) == expected) << c.name;
    }
}

// A page that the engine takes is written even when its transcoding cannot
// be done: a JPEG whose scan data is damaged is kept as it came.
TEST_F(EngineModes, APageThatCannotBeTranscodedIsKeptAsItCame) {
    std::string damaged = ReadFile(Fixture("rgb.jpg"));
    ASSERT_GT(damaged.size(), 2000u);
    // Its scan ended half-way by the end-of-image marker: libjpeg cannot
    // transcode it, but it is still a whole JPEG with a frame header.
    damaged.resize(damaged.size() / 2);
    damaged += "\xFF\xD9";
    const std::string path = ScratchPath("damaged.jpg");
    WriteFile(path, damaged);
    const EngineThreads set(4);
    const std::string pdf = ScratchPath("damaged.pdf");
    ASSERT_TRUE(Write(pdf, Compact(), {Jpeg("gray.jpg", 150), {path, {1, 240, 320, 100, 100}}, Fax()}));
    std::string out;
    EXPECT_EQ(PdfInfo(pdf)["Pages"], "3");
    ASSERT_EQ(pellucid_test::Run("qpdf --show-object=9 --raw-stream-data " + Quote(pdf), &out), 0) << out;
    EXPECT_TRUE(out == damaged) << "the damaged page's bytes were changed";
}

// The secure kind encrypts a page while its bytes arrive, a step at a time,
// on a worker or (on one thread) in between the steps. Large pages whose
// buffers grow while they are encrypted, JPEG pages whose frame header comes
// only after several steps (comments in front of it) or so late that the
// page waits to be whole, and small pages all decrypt to the very bytes the
// plain mode copies, on one thread and on four.
TEST_F(EngineModes, SecurePagesEncryptedAsTheyArriveDecryptToTheirOwnBytes) {
    const std::string noise = ScratchPath("noise.jpg");
    std::string out;
    ASSERT_EQ(pellucid_test::Run("convert -size 1000x1400 xc:gray -seed 7 +noise Random -type TrueColor -quality 92 " + Quote(noise), &out), 0)
        << out;
    const std::string big = ReadFile(noise);
    ASSERT_GT(big.size(), 512u << 10);  // many steps, and more than a fresh buffer holds
    // COM segments of 65,000 bytes after the start marker.
    auto with_comments = [&big](int count, const char* name) {
        std::string bytes = big.substr(0, 2);
        for (int i = 0; i < count; ++i) {
            bytes += "\xFF\xFE";
            bytes += static_cast<char>(65000 >> 8);
            bytes += static_cast<char>(65000 & 0xFF);
            bytes += std::string(64998, static_cast<char>('a' + i));
        }
        bytes += big.substr(2);
        const std::string path = ScratchPath(name);
        WriteFile(path, bytes);
        return Page{path, {1, 1000, 1400, 200, 200}};
    };
    const Page plain_big{noise, {1, 1000, 1400, 200, 200}};
    const std::vector<Page> pages = {Jpeg("rgb.jpg", 100),          plain_big, with_comments(3, "late-frame.jpg"),
                                     with_comments(17, "very-late-frame.jpg"), Fax(),     plain_big};
    auto images = [](const std::string& pdf, const std::string& password) {
        const std::string prefix = pdf + ".image";
        std::string log;
        EXPECT_EQ(pellucid_test::Run("pdfimages -all " + (password.empty() ? "" : "-upw " + Quote(password) + " ") +
                                         Quote(pdf) + " " + Quote(prefix),
                                     &log),
                  0)
            << log;
        // Each image's kind, size, colour space, components, depth and
        // coding, as the reader lists them.
        std::string list;
        EXPECT_EQ(pellucid_test::Run("pdfimages -list " + (password.empty() ? "" : "-upw " + Quote(password) + " ") +
                                         Quote(pdf) + " | awk 'NR > 2 { print $3, $4, $5, $6, $7, $8, $9 }'",
                                     &list),
                  0)
            << list;
        std::vector<std::string> found = {list};
        for (int i = 0;; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "-%03d", i);
            std::string file;
            for (const char* ext : {".jpg", ".ccitt"})
                if (Exists(prefix + number + ext)) file = prefix + number + ext;
            if (file.empty()) break;
            found.push_back(ReadFile(file));
        }
        return found;
    };
    const std::string reference = ScratchPath("arriving-plain.pdf");
    ASSERT_TRUE(Write(reference, Plain(), pages));
    const std::vector<std::string> expected = images(reference, "");
    ASSERT_EQ(expected.size(), 1 + pages.size());
    EXPECT_TRUE(expected[2] == big);
    for (int threads : {1, 4}) {
        const EngineThreads set(threads);
        const std::string pdf = ScratchPath("arriving-secure-" + std::to_string(threads) + ".pdf");
        ASSERT_TRUE(Write(pdf, Secure(), pages)) << threads;
        EXPECT_TRUE(QpdfCheckWithPassword(pdf, kPassword, &out)) << out;
        const std::vector<std::string> found = images(pdf, kPassword);
        ASSERT_EQ(found.size(), expected.size()) << threads;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_TRUE(found[i] == expected[i]) << (i == 0 ? "the list of images" : "page " + std::to_string(i))
                                                 << " on " << threads << " thread(s)";
    }
}

}  // namespace

namespace {

// Through the tool: two compact runs with one --date, on one and on eight
// threads, give the same file.
TEST(EngineModesTool, CompactAndPdfaRunsWithOneDateAreByteIdentical) {
    const std::string tool = Quote(PELLUCID_TOOL);
    const std::string rgb = ScratchPath("rgb.jpg"), gray = ScratchPath("gray.jpg");
    WriteFile(rgb, ReadFile(Fixture("rgb.jpg")));
    WriteFile(gray, ReadFile(Fixture("gray.jpg")));
    const std::string images = Quote(rgb) + " " + Quote(gray) + " " + Quote(rgb);
    for (const char* mode : {"compact", "pdfa"}) {
        std::vector<std::string> runs;
        for (const char* threads : {"1", "8", "8"}) {
            const std::string pdf = ScratchPath(std::string(mode) + "-" + std::to_string(runs.size()) + ".pdf");
            std::string out;
            ASSERT_EQ(pellucid_test::Run(std::string("VORNEX_THREADS=") + threads + " " + tool + " create --mode " +
                                             mode + " --date 2024-02-03T04:05:06Z " + Quote(pdf) + " " + images,
                                         &out),
                      0)
                << out;
            runs.push_back(ReadFile(pdf));
            if (runs.size() == 1) {
                EXPECT_TRUE(QpdfCheckPasses(pdf, &out)) << out;
                if (std::string(mode) == "pdfa") {
                    EXPECT_NE(runs[0].find("2024-02-03T04:05:06Z"), std::string::npos);
                }
            }
        }
        for (size_t i = 1; i < runs.size(); ++i) EXPECT_TRUE(runs[i] == runs[0]) << mode << ": run " << i << " differs";
    }
}

TEST(EngineModesTool, CreateWritesAValidDocumentInEachMode) {
    const std::string tool = Quote(PELLUCID_TOOL);
    const std::string rgb = ScratchPath("rgb.jpg"), gray = ScratchPath("gray.jpg");
    WriteFile(rgb, ReadFile(Fixture("rgb.jpg")));
    WriteFile(gray, ReadFile(Fixture("gray.jpg")));
    const std::string images = Quote(rgb) + " " + Quote(gray);
    const std::string password_file = ScratchPath("password.txt");
    WriteFile(password_file, std::string(kPassword) + "\n");
    std::string out;

    const std::string compact = ScratchPath("compact.pdf");
    ASSERT_EQ(pellucid_test::Run(tool + " create --mode compact " + Quote(compact) + " " + images, &out), 0) << out;
    EXPECT_TRUE(QpdfCheckPasses(compact, &out)) << out;

    const std::string secure = ScratchPath("secure.pdf");
    ASSERT_EQ(pellucid_test::Run(tool + " create --mode secure --password-file " + Quote(password_file) + " " +
                                     Quote(secure) + " " + images,
                                 &out),
              0)
        << out;
    EXPECT_TRUE(QpdfCheckWithPassword(secure, kPassword, &out)) << out;
    const std::string piped = ScratchPath("piped.pdf");
    ASSERT_EQ(pellucid_test::Run("printf 'from stdin\\n' | " + tool + " create --mode secure --password-stdin " +
                                     Quote(piped) + " " + images,
                                 &out),
              0)
        << out;
    EXPECT_TRUE(QpdfCheckWithPassword(piped, "from stdin", &out)) << out;

    const std::string pdfa = ScratchPath("pdfa.pdf");
    ASSERT_EQ(pellucid_test::Run(tool + " create --mode pdfa " + Quote(pdfa) + " " + images, &out), 0) << out;
    EXPECT_TRUE(PreflightA1b(pdfa, &out)) << out;
}

TEST(EngineModesTool, ModeMistakesAreExplainedAndWriteNothing) {
    const std::string tool = Quote(PELLUCID_TOOL);
    const std::string rgb = ScratchPath("rgb.jpg");
    WriteFile(rgb, ReadFile(Fixture("rgb.jpg")));
    const std::string pdf = ScratchPath("out.pdf");
    struct Case {
        const char* options;
        const char* message;
    };
    const Case cases[] = {
        {"--mode fast", "--mode needs compact, secure or pdfa"},
        {"--mode secure", "no terminal to ask for the password on"},
        {"--mode compact --icc /usr/share/color/icc/ghostscript/srgb.icc", "--icc is for --mode pdfa only"},
        {"--mode pdfa --icc /nonexistent.icc", "cannot read the ICC profile"},
        {"--mode pdfa --icc /usr/share/color/icc/ghostscript/sgray.icc", "needs an RGB --icc profile"},
        {"--mode pdfa --icc /usr/share/color/icc/ghostscript/ps_rgb.icc", "PDF/A-1 takes version 2 profiles only"},
        {"--mode pdfa --icc /usr/share/color/icc/ghostscript/default_cmyk.icc", "neither an RGB nor a grey profile"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_NE(pellucid_test::Run(tool + " create " + c.options + " " + Quote(pdf) + " " + Quote(rgb), &out), 0)
            << c.options;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.options << "\n" << out;
        EXPECT_FALSE(Exists(pdf)) << c.options;
    }
}

}  // namespace
