// SPDX-License-Identifier: Apache-2.0
// Plain documents from JPEG pages, checked and rendered by real readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

// Two tests write PDF documents from JPEG fixtures and leave the verdict to outside programs. qpdf
// checks the file, pdfinfo reports page count and size, and the renderers draw each page at its
// source's pixel size for comparison with the decoded JPEG. The first test writes through a
// helper. The second makes the open, setup, write and close calls itself, in that order, because
// it needs refused writes between accepted ones.
const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};

}  // namespace

TEST(JpegInterop, RgbGrayAndCmykPagesCheckAndRenderLikeTheirSources) {
    struct Page {
        const char* file;
        ImageInfo info;
    };
    // The order here is the page order of the document, and the loop below relies on it for both
    // the page number and the CMYK limits.
    const Page pages[] = {
        {"rgb.jpg", {1, 240, 320, 100, 100}},
        {"gray.jpg", {1, 240, 320, 150, 150}},
        {"cmyk.jpg", {1, 240, 320, 100, 100}},
    };
    std::vector<PageFile> list;
    for (const Page& p : pages) list.push_back({Fixture(p.file), p.info});
    const std::string pdf = WritePlainDocument(ScratchPath("three.pdf"), kDate, list);

    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    auto info = PdfInfo(pdf);
    EXPECT_EQ(info["Pages"], "3");
    // The gray page is the one at 150 pixels per inch: 240 / 150 * 72 gives 115.2 points. 320 /
    // 150 is 2.1333 inches, and the expected 153.36 is 2.13 * 72, so the height counts in
    // hundredths of an inch.
    auto first = PdfInfo(pdf, "-f 2 -l 2");
    EXPECT_EQ(first["Page    2 size"], "115.2 x 153.36 pts");

    for (int i = 0; i < 3; ++i) {
        const Raster source = DecodeImage(Fixture(pages[i].file));
        ASSERT_FALSE(source.empty());
        for (Renderer r : {Renderer::kPoppler, Renderer::kMuPdf, Renderer::kGhostscript}) {
            // Drawing at the source's own pixel size lets the two rasters be compared without
            // scaling either.
            const Raster page = RenderPage(r, pdf, i + 1, source.width, source.height);
            const RasterDifference d = Compare(page, source, 48);
            EXPECT_TRUE(d.same_size) << RendererName(r) << " page " << i + 1;
            // CMYK conversion differs between readers and ImageMagick more
            // than decoding does; the shape must still be the same.
            const double mean_limit = i == 2 ? 24 : 6;
            EXPECT_LT(d.mean, mean_limit) << RendererName(r) << " page " << i + 1;
            // Index 2 is the CMYK entry, so moving it in the table would give its loose limits to
            // another page.
            EXPECT_LT(d.share_over, i == 2 ? 0.25 : 0.02) << RendererName(r) << " page " << i + 1;
        }
    }
}

TEST(JpegInterop, FailedPagesBetweenOthersLeaveADocumentEveryReaderRenders) {
    for (int32_t mode : {PELLUCID_MODE_PLAIN, PELLUCID_MODE_ENCRYPTED}) {
        const std::string label = mode == PELLUCID_MODE_PLAIN ? "plain" : "encrypted";
        // The empty password also marks the plain pass further down, where it picks the qpdf
        // check, the pdfinfo option and the renderers.
        const std::string password = mode == PELLUCID_MODE_PLAIN ? "" : "secret";
        const std::string pdf = ScratchPath(label + "-failed.pdf");
        const std::string rgb = Fixture("rgb.jpg"), gray = Fixture("gray.jpg");
        const ImageInfo rgb_info{1, 240, 320, 100, 100}, gray_info{1, 240, 320, 150, 150};
        ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
        // The plain setup takes the fixed date and no password, the encrypted one a password and
        // no date.
        ASSERT_EQ(mode == PELLUCID_MODE_PLAIN ? PellucidSetupId(mode, nullptr, &kDate, 1)
                                              : PellucidSetupId(mode, password.c_str(), nullptr, 1),
                  1);
        ASSERT_EQ(PellucidFileWrite(rgb.c_str(), &rgb_info), 1);
        // Refused by the TIFF reader, and of an unknown kind: both keep
        // their numbers and are left out.
        const ImageInfo not_a_tiff{PELLUCID_IMAGE_FAX, 240, 320, 100, 100}, unknown{3, 240, 320, 100, 100};
        EXPECT_EQ(PellucidFileWrite(rgb.c_str(), &not_a_tiff), 0);
        EXPECT_EQ(PellucidFileWrite(rgb.c_str(), &unknown), 0);
        // This fourth write must succeed after two refusals, and its page becomes the second of
        // the document.
        ASSERT_EQ(PellucidFileWrite(gray.c_str(), &gray_info), 1);
        ASSERT_EQ(PellucidClose(), 1);

        std::string report;
        EXPECT_TRUE(password.empty() ? QpdfCheckPasses(pdf, &report)
                                     : QpdfCheckPassesWithPassword(pdf, password, &report))
            << label << "\n" << report;
        // Four writes with two refused leave two pages; a refused page must not be counted in the
        // page tree.
        EXPECT_EQ(PdfInfo(pdf, password.empty() ? "" : "-upw " + password)["Pages"], "2") << label;
        // MuPDF's exit status on encrypted content streams says nothing
        // (the tab before endstream; encrypted_interop_test.cpp), so it
        // draws the plain document only.
        std::vector<Renderer> renderers{Renderer::kPoppler, Renderer::kGhostscript};
        if (password.empty()) renderers.push_back(Renderer::kMuPdf);
        const std::string sources[] = {rgb, gray};
        for (int i = 0; i < 2; ++i) {
            const Raster source = DecodeImage(sources[i]);
            ASSERT_FALSE(source.empty());
            for (Renderer r : renderers) {
                // Page i + 1 is matched with accepted source i, so the gray JPEG is expected on
                // page 2 with no blank page for the refused ones.
                const Raster page = RenderPage(r, pdf, i + 1, source.width, source.height, password);
                const RasterDifference d = Compare(page, source, 48);
                EXPECT_TRUE(d.same_size) << label << " " << RendererName(r) << " page " << i + 1;
                EXPECT_LT(d.mean, 6) << label << " " << RendererName(r) << " page " << i + 1;
                EXPECT_LT(d.share_over, 0.02) << label << " " << RendererName(r) << " page " << i + 1;
            }
        }
    }
}

// A JPEG is a page only when it ends whole: with its end-of-image marker
// after its coded data, near the end of the file, where what readers pass
// over may follow (zero padding, a second image, a maker's trailer). One cut
// short in its coded data, or just after an FF, is refused by every way in:
// the classic writes and appends from a file or from memory, the image-file
// functions, and the conversion engine's modes, which keep running. Small
// files are read whole and larger ones through a window of the file; both
// are here.
TEST(JpegInterop, OnlyAJpegThatEndsWithItsEndOfImageMarkerIsAPage) {
    const std::string gray = ReadFile(Fixture("gray.jpg"));
    ASSERT_EQ(gray.substr(gray.size() - 2), "\xFF\xD9");
    // The same image past the size read whole (256 KiB): comment segments
    // of 64 KiB after the start-of-image marker.
    std::string large = gray.substr(0, 2);
    for (int i = 0; i < 5; ++i) large += "\xFF\xFE\xFF\xFF" + std::string(0xFFFD, 'c');
    large += gray.substr(2);
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 240, 320, 150, 150};
    struct Case {
        std::string name;
        std::string segment;  // put before the image's own segments
        size_t drop;          // bytes taken off the image's end
        std::string after;    // then these put after it
        bool whole;
    };
    const std::string zeros(1000, '\0');
    // A comment that holds the marker's two bytes, as an EXIF preview does.
    const std::string marker_in_header("\xFF\xFE\x00\x04\xFF\xD9", 6);
    const Case cases[] = {
        {"whole", "", 0, "", true},
        {"zero padding", "", 0, zeros, true},
        {"the marker at the start of the last window read", "", 0, std::string(4094, '\0'), true},
        {"the marker across two windows", "", 0, std::string(4095, '\0'), true},
        {"zero padding over several windows", "", 0, std::string(20000, '\0'), true},
        {"a second image after the first", "", 0, gray, true},
        {"a maker's trailer after the marker", "", 0, "trailer", true},
        {"the marker in a header segment too", marker_in_header, 0, "", true},
        {"cut in the coded data", "", 2000, "", false},
        {"cut in the coded data, zeros after", "", 2000, zeros, false},
        {"cut in the coded data, the marker only in a header segment", marker_in_header, 2000, "", false},
        {"cut after the marker's FF", "", 1, "", false},
        // A phone's appended video, say: found by the look through the rest.
        {"a trailer of more than 64 KiB after the marker", "", 0, std::string(70000, 'v'), true},
    };
    const DocumentDate date{2024, 5, 17, 10, 30, 0, 0};
    const std::string target = ScratchPath("target.pdf");
    // PDF/A takes a grey page with a grey output profile.
    const std::string gray_profile = ReadFile("/usr/share/color/icc/ghostscript/sgray.icc");
    ASSERT_FALSE(gray_profile.empty());
    const std::string* const bases[] = {&gray, &large};
    for (const std::string* base : bases) {
        for (const Case& c : cases) {
            const std::string label = c.name + (base == &large ? " (large)" : " (small)");
            SCOPED_TRACE(label);
            const std::string bytes =
                base->substr(0, 2) + c.segment + base->substr(2, base->size() - 2 - c.drop) + c.after;
            const std::string image = ScratchPath("end.jpg");
            WriteFile(image, bytes);
            const auto size = static_cast<uint32_t>(bytes.size());

            // The classic document: from the file and from memory.
            const std::string pdf = ScratchPath("end.pdf");
            ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), PELLUCID_OK);
            ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &date, PELLUCID_CREATOR_DEFAULT), PELLUCID_OK);
            EXPECT_EQ(PellucidFileWrite(image.c_str(), &info), c.whole ? PELLUCID_OK : PELLUCID_FAILED);
            EXPECT_EQ(PellucidMemoryWrite(bytes.data(), size, &info), c.whole ? PELLUCID_OK : PELLUCID_FAILED);
            EXPECT_EQ(PellucidClose(), c.whole ? PELLUCID_OK : PELLUCID_FAILED);
            if (c.whole) {
                std::string report;
                EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
                // Copied as it is, padding and all.
                EXPECT_NE(ReadFile(pdf).find("stream\r\n" + bytes + "\r\nendstream"), std::string::npos);
            }

            // The classic append, from the file and from memory.
            WriteFile(target, ReadFile(Fixture("append-library.pdf")));
            const std::string original = ReadFile(target);
            int32_t count = 0;
            ASSERT_EQ(PellucidAppendWriteOpen(target.c_str(), &count), PELLUCID_APPEND_FAST);
            EXPECT_EQ(PellucidFileAppendWrite(image.c_str(), &info), c.whole ? PELLUCID_APPEND_FAST : PELLUCID_E_WRITE_IMAGE);
            EXPECT_EQ(PellucidMemoryAppendWrite(bytes.data(), size, &info),
                      c.whole ? PELLUCID_APPEND_FAST : PELLUCID_E_WRITE_IMAGE);
            PellucidAppendClose(-1);
            if (!c.whole) {
                EXPECT_EQ(ReadFile(target), original);
            }

            // The image-file functions.
            PellucidImageFacts facts;
            EXPECT_EQ(PellucidProbeImageFile(image.c_str(), 0, &facts), c.whole ? PELLUCID_OK : PELLUCID_E_IMAGE_REFUSED);
            if (!c.whole) {
                EXPECT_STREQ(facts.action, "truncated JPEG (no end-of-image marker)");
            }
            ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), PELLUCID_OK);
            ASSERT_EQ(PellucidSetupDocument(PELLUCID_MODE_PLAIN, nullptr, &date, nullptr), PELLUCID_OK);
            EXPECT_EQ(PellucidImageFileWrite(image.c_str(), 0, nullptr), c.whole ? PELLUCID_OK : PELLUCID_E_IMAGE_REFUSED);
            EXPECT_EQ(PellucidImageFileWrite(Fixture("gray.jpg").c_str(), 0, nullptr), PELLUCID_OK);
            EXPECT_EQ(PellucidClose(), PELLUCID_OK);

            // The engine's modes: refused before the engine sees it, which
            // takes the next page.
            for (const int32_t mode : {PELLUCID_MODE_HIGH_COMPRESSION, PELLUCID_MODE_SECURE, PELLUCID_MODE_PDFA}) {
                SCOPED_TRACE(mode);
                ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), PELLUCID_OK);
                ASSERT_EQ(PellucidSetupId(mode, mode == PELLUCID_MODE_SECURE ? "secret" : nullptr, &date, 1), PELLUCID_OK);
                const ColorProfileInfo profile{1, static_cast<uint32_t>(gray_profile.size()), gray_profile.data()};
                if (mode == PELLUCID_MODE_PDFA) {
                    ASSERT_EQ(PellucidSetColorProfile(&profile), PELLUCID_OK);
                }
                EXPECT_EQ(PellucidFileWrite(image.c_str(), &info), c.whole ? PELLUCID_OK : PELLUCID_FAILED);
                EXPECT_EQ(PellucidMemoryWrite(bytes.data(), size, &info), c.whole ? PELLUCID_OK : PELLUCID_FAILED);
                EXPECT_EQ(PellucidFileWrite(Fixture("gray.jpg").c_str(), &info), PELLUCID_OK);
                EXPECT_EQ(PellucidClose(), PELLUCID_OK);
            }
        }
    }
}
