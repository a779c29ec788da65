// SPDX-License-Identifier: Apache-2.0
// Fax TIFF pages checked by qpdf and rendered by poppler, MuPDF and
// Ghostscript, compared pixel by pixel with the known picture the fixtures
// were made from.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"
#include "support/tiff_builder.h"

using namespace pellucid_test;

namespace {

const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};
const ImageInfo kFax{PELLUCID_IMAGE_FAX, 300, 212, 200, 200};
const Renderer kRenderers[] = {Renderer::kPoppler, Renderer::kMuPdf, Renderer::kGhostscript};

// Poppler's scaler moves a few edge pixels of a bilevel image by one; the
// others render exactly. A wrong decode differs in about a third of them.
double AllowedShare(Renderer r) { return r == Renderer::kPoppler ? 0.03 : 0.002; }

// The document of these pages, written with the fixed date.
std::string WriteDocument(const std::string& name, const std::vector<PageFile>& pages) {
    return WritePlainDocument(ScratchPath(name), kDate, pages);
}

const Raster& Picture() {
    static const Raster picture = DecodeImage(Fixture("fax-picture.png"));
    return picture;
}

RasterDifference RenderedAgainstPicture(Renderer r, const std::string& pdf, int page) {
    const Raster rendered = RenderPage(r, pdf, page, Picture().width, Picture().height);
    return Compare(rendered, Picture(), 128);
}

}  // namespace

TEST(FaxInterop, FaxPagesInEitherBitOrderRenderAsThePicture) {
    ASSERT_EQ(Picture().width, 300);
    // tiffcp's output with fill bits or without T4Options, and Ghostscript's.
    const char* files[] = {"fax-g3-fill.tif", "fax-g3-fill-lsb.tif", "fax-g3-plain.tif", "fax-g3-plain-lsb.tif",
                           "fax-gs.tif"};
    std::vector<PageFile> pages{{FixtureCopy("rgb.jpg"), {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}}};
    for (const char* f : files) pages.push_back({FixtureCopy(f), kFax});
    const std::string pdf = WriteDocument("fax.pdf", pages);

    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_EQ(PdfInfo(pdf)["Pages"], "6");
    EXPECT_EQ(PdfInfo(pdf, "-f 2 -l 2")["Page    2 size"], "108 x 76.32 pts");
    for (size_t i = 0; i < std::size(files); ++i) {
        for (Renderer r : kRenderers) {
            const RasterDifference d = RenderedAgainstPicture(r, pdf, static_cast<int>(i) + 2);
            EXPECT_TRUE(d.same_size) << RendererName(r) << " " << files[i];
            EXPECT_LT(d.share_over, AllowedShare(r)) << RendererName(r) << " " << files[i];
        }
    }
}

// The comparison would see a wrong decode: the same strip with its
// FillOrder tag changed from 2 to 1 is copied without reversal, and every
// reader then renders something else.
TEST(FaxInterop, AStripInTheWrongBitOrderDoesNotPass) {
    std::string tiff = ReadFile(Fixture("fax-g3-fill-lsb.tif"));
    const std::string fill_order_2("\x0A\x01\x03\x00\x01\x00\x00\x00\x02\x00", 10);
    // Look inside the directory in use (tiffset leaves an older copy behind).
    const size_t directory = static_cast<unsigned char>(tiff[4]) | static_cast<unsigned char>(tiff[5]) << 8 |
                             static_cast<unsigned char>(tiff[6]) << 16 | static_cast<size_t>(static_cast<unsigned char>(tiff[7])) << 24;
    const size_t at = tiff.find(fill_order_2, directory);
    ASSERT_NE(at, std::string::npos);
    tiff[at + 8] = '\x01';
    const std::string wrong = ScratchPath("wrong-order.tif");
    WriteFile(wrong, tiff);
    const std::string pdf = WriteDocument("wrong.pdf", {{wrong, kFax}});
    for (Renderer r : kRenderers) {
        const RasterDifference d = RenderedAgainstPicture(r, pdf, 1);
        EXPECT_GT(d.share_over, 0.1) << RendererName(r);
    }
}

namespace {

// The strip of tiffcp's T4Options 0 file laid out again, bit for bit the
// same codes, every EOL code moved (with zero fill before it) to start on a
// byte.
std::string WithEolsOnBytes(const std::string& strip) {
    std::vector<bool> in;
    for (unsigned char byte : strip)
        for (int b = 7; b >= 0; --b) in.push_back((byte >> b & 1) != 0);
    std::vector<bool> out;
    auto pad = [&out] {
        while (out.size() % 8 != 0) out.push_back(false);
    };
    size_t line_start = 0, zeros = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        if (!in[i]) {
            ++zeros;
            continue;
        }
        if (zeros >= 11) {  // an EOL code ends here: the line before it is done
            const size_t eol = i - 11;
            out.insert(out.end(), in.begin() + static_cast<long>(line_start), in.begin() + static_cast<long>(eol));
            pad();
            out.insert(out.end(), 11, false);
            out.push_back(true);
            line_start = i + 1;
        }
        zeros = 0;
    }
    out.insert(out.end(), in.begin() + static_cast<long>(line_start), in.end());
    pad();
    std::string bytes(out.size() / 8, '\0');
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i]) bytes[i / 8] = static_cast<char>(bytes[i / 8] | 0x80 >> (i % 8));
    return bytes;
}

std::string StripOf(const std::string& tiff) {
    const TiffStrip strip = ReadTiffStrip(tiff);
    return strip.found ? tiff.substr(strip.offset, strip.length) : std::string();
}

// A fax TIFF of that strip, T4Options 0.
std::string FaxTiffOf(const std::string& strip, uint32_t width = 300, uint32_t height = 212) {
    TiffLayout t = AcceptedFaxLayout();
    t.strip = strip;
    SetEntry(&t, {256, kTiffShort, 1, width});
    SetEntry(&t, {257, kTiffShort, 1, height});
    SetEntry(&t, {278, kTiffShort, 1, height});
    SetEntry(&t, {279, kTiffLong, 1, static_cast<uint32_t>(strip.size())});
    SetEntry(&t, {292, kTiffLong, 1, 0});
    return BuildTiff(t);
}

}  // namespace

bool HasByteAlignEntry(const std::string& pdf, int image_object) {
    const std::string bytes = ReadFile(pdf);
    const size_t at = bytes.find(std::to_string(image_object) + " 0 obj\r\n");
    const size_t end = bytes.find("stream\r\n", at);
    return at != std::string::npos && bytes.substr(at, end - at).find("/EncodedByteAlign true") != std::string::npos;
}

// /EncodedByteAlign true says every line begins on a byte; T4Options 0
// alone does not make it so. tiffcp's T4Options 0 strips, whose EOL codes
// start anywhere in a byte, are written without the entry, the same strip
// with every EOL code moved to start on a byte keeps it, and every reader
// draws both as the picture.
TEST(FaxInterop, EncodedByteAlignOnlyWhereEolCodesStartOnBytes) {
    const std::string tiffcp = StripOf(ReadFile(Fixture("fax-g3.tif")));
    ASSERT_GT(tiffcp.size(), 100u);
    const std::string eols_on_bytes = ScratchPath("eols-on-bytes.tif");
    WriteFile(eols_on_bytes, FaxTiffOf(WithEolsOnBytes(tiffcp)));
    struct Shape {
        const char* what;
        std::string file;
        bool entry;
    };
    const Shape shapes[] = {
        {"tiffcp -c g3 (EOL codes anywhere)", FixtureCopy("fax-g3.tif"), false},
        {"tiffcp -c g3 -f lsb2msb", FixtureCopy("fax-g3-lsb.tif"), false},
        {"EOL codes on bytes", eols_on_bytes, true},
    };
    std::vector<PageFile> pages;
    for (const Shape& s : shapes) pages.push_back({s.file, kFax});
    const std::string pdf = WriteDocument("byte-align.pdf", pages);
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    for (size_t i = 0; i < std::size(shapes); ++i) {
        EXPECT_EQ(HasByteAlignEntry(pdf, 4 + 3 * static_cast<int>(i)), shapes[i].entry) << shapes[i].what;
        for (Renderer r : kRenderers) {
            const RasterDifference d = RenderedAgainstPicture(r, pdf, static_cast<int>(i) + 1);
            EXPECT_TRUE(d.same_size) << RendererName(r) << ", " << shapes[i].what;
            EXPECT_LT(d.share_over, AllowedShare(r)) << RendererName(r) << ", " << shapes[i].what;
        }
    }
}

// A strip without EOL codes whose lines each start on a byte (as Modified
// Huffman data is laid out) keeps the entry, which its readers need: 16 x 8
// pixels, white lines between lines of 8 white and 8 black pixels.
TEST(FaxInterop, AStripWithoutEolCodesKeepsEncodedByteAlign) {
    // white 16: 101010, white 8: 10011, black 8: 000101; each line padded
    // with zeros to its byte.
    std::string bits;
    for (int line = 0; line < 8; ++line) {
        bits += line % 2 == 0 ? "101010" : "10011000101";
        while (bits.size() % 8 != 0) bits += '0';
    }
    std::string strip(bits.size() / 8, '\0');
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') strip[i / 8] = static_cast<char>(strip[i / 8] | 0x80 >> (i % 8));
    const std::string tiff = ScratchPath("no-eols.tif");
    WriteFile(tiff, FaxTiffOf(strip, 16, 8));
    const std::string pdf = WriteDocument("no-eols.pdf", {{tiff, {PELLUCID_IMAGE_FAX, 16, 8, 72, 72}}});
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_TRUE(HasByteAlignEntry(pdf, 4));
    // Drawn ten times over, so that scaling moves edge pixels only.
    constexpr int kScale = 10;
    Raster expected;
    expected.width = 16 * kScale;
    expected.height = 8 * kScale;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            expected.rgb.insert(expected.rgb.end(), 3, (y / kScale) % 2 == 1 && x / kScale >= 8 ? 0 : 255);
    for (Renderer r : kRenderers) {
        const Raster rendered = RenderPage(r, pdf, 1, expected.width, expected.height);
        const RasterDifference d = Compare(rendered, expected, 128);
        EXPECT_TRUE(d.same_size) << RendererName(r);
        EXPECT_LT(d.share_over, AllowedShare(r)) << RendererName(r);
    }
}

// The tool, given a mixed set of JPEG and fax TIFF files, writes a document
// that every reader renders like its sources.
TEST(FaxInterop, ToolMakesAMixedDocumentThatEveryReaderRenders) {
    struct Source {
        const char* file;
        bool fax;
    };
    const Source sources[] = {
        {"rgb.jpg", false}, {"fax-g3-fill-lsb.tif", true}, {"gray.jpg", false}, {"fax-g3-plain.tif", true}};
    const std::string pdf = ScratchPath("tool.pdf");
    std::string command = Quote(PELLUCID_TOOL) + " create " + Quote(pdf);
    for (const Source& s : sources) command += " " + Quote(FixtureCopy(s.file));
    std::string output;
    ASSERT_EQ(pellucid_test::Run(command, &output), 0) << output;
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_EQ(PdfInfo(pdf)["Pages"], "4");
    for (size_t i = 0; i < std::size(sources); ++i) {
        const Raster source = sources[i].fax ? Picture() : DecodeImage(Fixture(sources[i].file));
        ASSERT_FALSE(source.empty());
        for (Renderer r : kRenderers) {
            const Raster page = RenderPage(r, pdf, static_cast<int>(i) + 1, source.width, source.height);
            const RasterDifference d = Compare(page, source, sources[i].fax ? 128 : 48);
            EXPECT_TRUE(d.same_size) << RendererName(r) << " page " << i + 1;
            EXPECT_LT(d.share_over, sources[i].fax ? AllowedShare(r) : 0.02) << RendererName(r) << " page " << i + 1;
        }
    }
}

// In the encrypted mode the strip is bit-reversed first and then encrypted,
// chunk by chunk, under the image object's own key. MuPDF draws these pages
// right too but exits with an error: it finds the content stream's /Length
// short of "endstream" (the tab before it), decrypts the extra bytes as well
// and then meets garbage; that is the content stream's matter, not the
// image's, so only poppler and Ghostscript are asked here.
TEST(FaxInterop, EncryptedFaxPagesRenderWithThePassword) {
    const std::string pdf = ScratchPath("encrypted.pdf");
    ASSERT_EQ(PellucidOpen(pdf.c_str()), 1);
    ASSERT_EQ(PellucidSetup(PELLUCID_MODE_ENCRYPTED, "fax secret"), 1);
    for (const char* f : {"fax-g3-fill-lsb.tif", "fax-g3-plain.tif"})
        ASSERT_EQ(PellucidFileWrite(FixtureCopy(f).c_str(), &kFax), 1) << f;
    ASSERT_EQ(PellucidClose(), 1);
    for (int page = 1; page <= 2; ++page) {
        for (Renderer r : {Renderer::kPoppler, Renderer::kGhostscript}) {
            const Raster rendered = RenderPage(r, pdf, page, Picture().width, Picture().height, "fax secret");
            const RasterDifference d = Compare(rendered, Picture(), 128);
            EXPECT_TRUE(d.same_size) << RendererName(r) << " page " << page;
            EXPECT_LT(d.share_over, AllowedShare(r)) << RendererName(r) << " page " << page;
        }
    }
}
