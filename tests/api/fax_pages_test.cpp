// SPDX-License-Identifier: Apache-2.0
// Fax TIFF pages through the C interface and through the tool: the image
// object byte for byte, the strip bytes as the TIFF holds them, mixed
// documents, and TIFF files that are refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/reader_checks.h"
#include "support/test_files.h"
#include "support/tiff_builder.h"

using namespace pellucid_test;

namespace {

const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};
// The fixtures' picture: 300 x 212 pixels at 200 pixels per inch.
const ImageInfo kFax{PELLUCID_IMAGE_FAX, 300, 212, 200, 200};

// The document of these pages, written with the fixed date.
std::string WriteDocument(const std::string& name, const std::vector<PageFile>& pages) {
    return ReadFile(WritePlainDocument(ScratchPath(name), kDate, pages));
}

// The text of object n, from "n 0 obj" through "endobj\r\n".
std::string Object(const std::string& pdf, int n) {
    const std::string start = "\r\n" + std::to_string(n) + " 0 obj\r\n";
    const size_t at = pdf.find(start);
    if (at == std::string::npos) return "";
    const size_t end = pdf.find("endobj\r\n", at);
    return end == std::string::npos ? "" : pdf.substr(at + 2, end + 8 - at - 2);
}

// The expected image object: its dictionary as text, then the stream.
struct FaxObject {
    std::string dictionary, stream;
};
FaxObject FaxImageObject(int object, int width, int height, uint32_t length, bool byte_align,
                         const std::string& strip) {
    const std::string w = std::to_string(width);
    return {std::to_string(object) +
                " 0 obj\r\n<<\r\n  /Type /XObject\r\n  /Subtype /Image\r\n  /Filter /CCITTFaxDecode\r\n  /Width " + w +
                "\r\n  /Height " + std::to_string(height) + "\r\n  /Length " + std::to_string(length) +
                "\r\n  /BitsPerComponent 1\r\n  /ColorSpace /DeviceGray\r\n  /Decode [0 1]\r\n  /BlackIs1 true\r\n"
                "  /DecodeParms\r\n  <<\r\n    /K 0\r\n    /Columns " + w + "\r\n" +
                (byte_align ? "    /EncodedByteAlign true\r\n" : "") + "  >>\r\n>>\r\nstream\r\n",
            strip + "\r\nendstream\r\nendobj\r\n"};
}

// Compares object n of pdf with the expected one; the stream bytes are not
// printed, only where they first differ.
void ExpectObject(const std::string& pdf, int n, const FaxObject& expected, const std::string& label) {
    const std::string have = Object(pdf, n);
    const size_t split = std::min(have.size(), expected.dictionary.size());
    EXPECT_EQ(have.substr(0, split), expected.dictionary) << label;
    const std::string stream = have.substr(split);
    if (stream != expected.stream) {
        size_t at = 0;
        while (at < stream.size() && at < expected.stream.size() && stream[at] == expected.stream[at]) ++at;
        ADD_FAILURE() << label << ": object " << n << "'s stream differs at byte " << at << " (" << stream.size()
                      << " bytes, expected " << expected.stream.size() << ")";
    }
}

std::string StripBytes(const std::string& tiff) {
    const TiffStrip strip = ReadTiffStrip(tiff);
    EXPECT_TRUE(strip.found);
    return tiff.substr(strip.offset, strip.length);
}

}  // namespace

TEST(FaxPages, ImageObjectCarriesTheStripAsTheTiffSays) {
    struct Case {
        const char* file;
        bool reversed;    // FillOrder 2
        bool byte_align;  // /EncodedByteAlign true
    };
    // T4Options 0 alone no longer writes /EncodedByteAlign true: tiffcp's
    // lines start anywhere in a byte (tests/interop renders the shapes).
    const Case cases[] = {
        {"fax-g3.tif", false, false},       {"fax-g3-lsb.tif", true, false},
        {"fax-g3-fill.tif", false, false},  {"fax-g3-fill-lsb.tif", true, false},
        {"fax-g3-plain.tif", false, false}, {"fax-g3-plain-lsb.tif", true, false},
        {"fax-gs.tif", false, false},  // Ghostscript's: directory before the strip
    };
    for (const Case& c : cases) {
        const std::string tiff = ReadFile(Fixture(c.file));
        std::string strip = StripBytes(tiff);
        ASSERT_GT(strip.size(), 100u) << c.file;
        if (c.reversed) strip = MirroredBits(strip);
        const std::string pdf = WriteDocument(std::string(c.file) + ".pdf", {{FixtureCopy(c.file), kFax}});
        ExpectObject(pdf, 4, FaxImageObject(4, 300, 212, static_cast<uint32_t>(strip.size()), c.byte_align, strip), c.file);
        // 300 / 200 inch = 1.50 inch = 108.00 pt; 212 / 200 inch = 1.06 inch = 76.32 pt
        EXPECT_NE(Object(pdf, 6).find("/MediaBox [0 0 108.00 76.32]"), std::string::npos) << c.file;
        EXPECT_NE(Object(pdf, 6).find("/XObject <</Im1 4 0 R>>"), std::string::npos) << c.file;
    }
}

// Strips of every size come out whole: in files small enough to be read
// whole, in a large file a strip read once for its scan of the EOL codes
// and copied from memory, and one too large to hold (read by the scan and
// again by the copy). The scan must see the whole strip: an EOL code that
// starts inside a byte just before its end takes /EncodedByteAlign away.
TEST(FaxPages, StripsOfEverySizeComeOutWholeAndScannedToTheirEnd) {
    struct Case {
        uint32_t length;
        bool reversed;      // FillOrder 2
        bool late_eol;      // an EOL code off a byte boundary 3 bytes before the end
        uint32_t after = 0; // bytes between the strip and the directory, not the strip's
    };
    const Case cases[] = {
        {3000, false, false},   {3000, true, true},     {4100, false, true},   {4100, true, false},
        {70000, false, false},  {70000, true, true},    {70000, false, true},  {200000, false, true, 100000},
        {200000, true, false, 100000}, {300000, false, false}, {300000, true, true},
    };
    for (const Case& c : cases) {
        // No run of 11 zero bits anywhere but the planted EOL code: 12 zeros
        // from the middle of one byte, then a one.
        std::string natural;
        for (uint32_t i = 0; i < c.length; ++i) natural.push_back(static_cast<char>(0x41 + i % 61));
        if (c.late_eol) {
            natural[c.length - 4] = static_cast<char>(0xF0);
            natural[c.length - 3] = static_cast<char>(0x00);
            natural[c.length - 2] = static_cast<char>(0x08);
        }
        TiffLayout t = AcceptedFaxLayout();
        t.strip = (c.reversed ? MirroredBits(natural) : natural) + std::string(c.after, '\x5A');
        SetEntry(&t, {279, kTiffLong, 1, c.length});
        SetEntry(&t, {292, kTiffLong, 1, 0});
        if (c.reversed) SetEntry(&t, {266, kTiffShort, 1, 2});
        const std::string label = std::to_string(c.length) + (c.reversed ? " reversed" : "") +
                                  (c.late_eol ? " with a late EOL code" : "");
        const std::string tiff = ScratchPath("strip-" + std::to_string(c.length) + ".tif");
        WriteFile(tiff, BuildTiff(t));
        const std::string pdf = WriteDocument("strip.pdf", {{tiff, {PELLUCID_IMAGE_FAX, 16, 4, 200, 100}}});
        ExpectObject(pdf, 4, FaxImageObject(4, 16, 4, c.length, !c.late_eol, natural), label);
    }
}

TEST(FaxPages, TheCallersImageInfoGivesSizeAndColumns) {
    // The TIFF says 300 x 212 at 200; the caller's pixel size must be the
    // TIFF's, and its resolution is the one that sizes the page.
    const ImageInfo info{PELLUCID_IMAGE_FAX, 300, 212, 204, 98};
    const std::string pdf = WriteDocument("caller.pdf", {{FixtureCopy("fax-g3-fill.tif"), info}});
    const std::string strip = StripBytes(ReadFile(Fixture("fax-g3-fill.tif")));
    ExpectObject(pdf, 4, FaxImageObject(4, 300, 212, static_cast<uint32_t>(strip.size()), false, strip), "page");
    // 300 * 100 / 204 = 147 hundredths of an inch, 212 * 100 / 98 = 216
    EXPECT_NE(Object(pdf, 6).find("/MediaBox [0 0 105.84 155.52]"), std::string::npos);
}

// A TIFF whose ImageWidth or ImageLength is not the caller's would be
// decoded into garbage at the caller's size: the page is refused before
// anything is written (0; PELLUCID_E_WRITE_IMAGE on the append path).
TEST(FaxPages, ATiffOfAnotherPixelSizeThanTheCallersIsRefused) {
    const ImageInfo refused[] = {
        {PELLUCID_IMAGE_FAX, 1728, 1078, 204, 98},  // a whole page of another size
        {PELLUCID_IMAGE_FAX, 301, 212, 200, 200},
        {PELLUCID_IMAGE_FAX, 300, 211, 200, 200},
    };
    const std::string tiff = FixtureCopy("fax-g3-fill.tif");
    const std::string pdf = ScratchPath("other-size.pdf");
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &kDate, PELLUCID_CREATOR_DEFAULT), 1);
    // The document is held without sharing while open: only its size can be
    // had then.
    const auto before = std::filesystem::file_size(pdf);
    for (const ImageInfo& info : refused) {
        EXPECT_EQ(PellucidFileWrite(tiff.c_str(), &info), 0) << info.width << " x " << info.height;
        EXPECT_EQ(std::filesystem::file_size(pdf), before) << info.width << " x " << info.height << ": nothing was written";
    }
    EXPECT_EQ(PellucidClose(), 0) << "no page was written";
    EXPECT_EQ(ReadFile(pdf).find("/CCITTFaxDecode"), std::string::npos);

    const std::string target = ScratchPath("other-size-append.pdf");
    WriteFile(target, ReadFile(Fixture("append-library.pdf")));
    const std::string original = ReadFile(target);
    for (const ImageInfo& info : refused) {
        int32_t count = 0;
        ASSERT_EQ(PellucidAppendWriteOpen(target.c_str(), &count), PELLUCID_APPEND_FAST);
        EXPECT_EQ(PellucidFileAppendWrite(tiff.c_str(), &info), PELLUCID_E_WRITE_IMAGE) << info.width;
        PellucidAppendClose(-1);
        EXPECT_EQ(ReadFile(target), original) << info.width;
    }
}

TEST(FaxPages, MixedJpegAndFaxDocumentNumbersItsObjectsInPageOrder) {
    const std::string jpeg = ScratchPath("tiny.jpg");
    WriteFile(jpeg, TinyJpeg(64, 48, 3));
    const std::string pdf = WriteDocument("mixed.pdf", {
                                                           {jpeg, {PELLUCID_IMAGE_JPEG, 64, 48, 72, 72}},
                                                           {FixtureCopy("fax-g3-fill-lsb.tif"), kFax},
                                                           {FixtureCopy("rgb.jpg"), {PELLUCID_IMAGE_JPEG, 240, 320, 100, 100}},
                                                           {FixtureCopy("fax-g3.tif"), kFax},
                                                       });
    EXPECT_NE(Object(pdf, 4).find("/Filter /DCTDecode"), std::string::npos);
    EXPECT_NE(Object(pdf, 10).find("/Filter /DCTDecode"), std::string::npos);
    const std::string lsb = MirroredBits(StripBytes(ReadFile(Fixture("fax-g3-fill-lsb.tif"))));
    const std::string msb = StripBytes(ReadFile(Fixture("fax-g3.tif")));
    ExpectObject(pdf, 7, FaxImageObject(7, 300, 212, static_cast<uint32_t>(lsb.size()), false, lsb), "page");
    ExpectObject(pdf, 13, FaxImageObject(13, 300, 212, static_cast<uint32_t>(msb.size()), false, msb), "page");
    EXPECT_NE(Object(pdf, 9).find("/XObject <</Im2 7 0 R>>"), std::string::npos);
    EXPECT_NE(Object(pdf, 15).find("/XObject <</Im4 13 0 R>>"), std::string::npos);
    EXPECT_NE(Object(pdf, 14).find("/Im4 Do"), std::string::npos);
    EXPECT_NE(pdf.find("/Count 4"), std::string::npos);
    // The JPEG copy is whole, the fax copy only the strip.
    EXPECT_NE(Object(pdf, 10).find(ReadFile(Fixture("rgb.jpg"))), std::string::npos);
}

// A refused TIFF fails its page before a byte of it is written, so what the
// document holds stays whole.
TEST(FaxPages, RefusedTiffFailsThePageAndWritesNothing) {
    TiffLayout past_end = AcceptedFaxLayout();
    SetEntry(&past_end, {279, kTiffLong, 1, 100000});
    TiffLayout big_count = AcceptedFaxLayout();
    std::string huge_directory = BuildTiff(big_count);
    huge_directory[kTinyStripOffset + big_count.strip.size()] = '\xFF';
    huge_directory[kTinyStripOffset + big_count.strip.size() + 1] = '\xFF';
    TiffLayout far_directory = AcceptedFaxLayout();
    far_directory.directory_offset_set = true;
    far_directory.directory_offset = 0x7FFFFFF0;

    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"group 4", ReadFile(Fixture("fax-g4.tif"))},
        {"several strips", ReadFile(Fixture("fax-g3-strips.tif"))},
        {"several pages", ReadFile(Fixture("fax-g3-pages.tif"))},
        {"big-endian", ReadFile(Fixture("fax-g3-bigendian.tif"))},
        {"a JPEG given as a fax page", ReadFile(Fixture("rgb.jpg"))},
        {"strip past the end", BuildTiff(past_end)},
        {"entry count past the end", huge_directory},
        {"directory past the end", BuildTiff(far_directory)},
        {"cut in the strip", ReadFile(Fixture("fax-g3-fill.tif")).substr(0, 1000)},
        {"empty file", ""},
    };
    const std::string pdf = ScratchPath("refused.pdf");
    ASSERT_EQ(PellucidOpen(pdf.c_str()), 1);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &kDate, PELLUCID_CREATOR_DEFAULT), 1);
    ASSERT_EQ(PellucidFileWrite(FixtureCopy("fax-g3-fill.tif").c_str(), &kFax), 1);
    for (const Case& c : cases) {
        const std::string tiff = ScratchPath("refused.tif");
        WriteFile(tiff, c.bytes);
        const auto before = std::filesystem::file_size(pdf);
        EXPECT_EQ(PellucidFileWrite(tiff.c_str(), &kFax), 0) << c.name;
        EXPECT_EQ(std::filesystem::file_size(pdf), before) << c.name;
    }
    PellucidClose();
}

// A strip of no bytes would be a page that draws nothing: it is refused
// before the page writes anything, natively and on the append path.
TEST(FaxPages, AStripOfZeroBytesIsRefused) {
    TiffLayout layout = AcceptedFaxLayout();
    SetEntry(&layout, {279, kTiffLong, 1, 0});
    const std::string tiff = ScratchPath("empty-strip.tif");
    WriteFile(tiff, BuildTiff(layout));
    const ImageInfo info{PELLUCID_IMAGE_FAX, 16, 4, 200, 100};
    const std::string pdf = ScratchPath("empty.pdf");
    const DocumentDate date{2024, 5, 17, 10, 30, 0, 0};
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &date, PELLUCID_CREATOR_DEFAULT), 1);
    const size_t before = ReadFile(pdf).size();
    EXPECT_EQ(PellucidFileWrite(tiff.c_str(), &info), 0);
    EXPECT_EQ(ReadFile(pdf).size(), before) << "the refused page wrote nothing";
    PellucidClose();

    const std::string target = Fixture("append-library.pdf");
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(target.c_str(), &count), PELLUCID_APPEND_FAST);
    EXPECT_EQ(PellucidFileAppendWrite(tiff.c_str(), &info), PELLUCID_E_WRITE_IMAGE);
    PellucidAppendClose(-1);
}

// The command-line tool tells JPEG and fax TIFF files apart by their
// contents and reads a TIFF's pixel size and resolution from its tags.
class FaxTool : public testing::Test {
protected:
    int Create(const std::vector<std::string>& arguments, std::string* output) {
        std::string command = ProgramCommand(PELLUCID_TOOL) + " create --date 2024-05-06";
        for (const std::string& a : arguments) command += " " + Quote(a);
        return pellucid_test::Run(command, output);
    }
};

TEST_F(FaxTool, MixedJpegAndFaxFilesWhateverTheirNames) {
    // Names that say the wrong kind: the contents decide.
    const std::string fax_named_jpeg = ScratchPath("scan.jpg");
    const std::string jpeg_named_tiff = ScratchPath("photo.tif");
    WriteFile(fax_named_jpeg, ReadFile(Fixture("fax-g3-fill-lsb.tif")));
    WriteFile(jpeg_named_tiff, ReadFile(Fixture("rgb.jpg")));
    const std::string pdf = ScratchPath("mixed.pdf");
    std::string output;
    ASSERT_EQ(Create({pdf, jpeg_named_tiff, fax_named_jpeg, FixtureCopy("fax-g3.tif")}, &output), 0) << output;
    const std::string bytes = ReadFile(pdf);
    EXPECT_NE(Object(bytes, 4).find("/Filter /DCTDecode"), std::string::npos);
    const std::string lsb = MirroredBits(StripBytes(ReadFile(Fixture("fax-g3-fill-lsb.tif"))));
    ExpectObject(bytes, 7, FaxImageObject(7, 300, 212, static_cast<uint32_t>(lsb.size()), false, lsb), "page");
    EXPECT_NE(Object(bytes, 9).find("/MediaBox [0 0 108.00 76.32]"), std::string::npos);
    EXPECT_NE(Object(bytes, 10).find("/Filter /CCITTFaxDecode"), std::string::npos);
}

TEST_F(FaxTool, ReadsRationalResolutionsAndLetsDpiOverrideThem) {
    // XResolution 4080/20 = 204, YResolution 1955/10 = 195.5 (rounds to 196):
    // the rationals live after the directory.
    TiffLayout layout = AcceptedFaxLayout();
    const uint32_t rationals = static_cast<uint32_t>(BuildTiff(layout).size());
    SetEntry(&layout, {282, kTiffRational, 1, rationals});
    SetEntry(&layout, {283, kTiffRational, 1, rationals + 8});
    SetEntry(&layout, {256, kTiffLong, 1, 1728});
    SetEntry(&layout, {257, kTiffShort, 1, 1078});
    std::string bytes = BuildTiff(layout);
    for (uint32_t v : {4080u, 20u, 1955u, 10u}) PutLittle32(&bytes, v);
    const std::string tiff = ScratchPath("fine.tif");
    WriteFile(tiff, bytes);

    struct Case {
        std::vector<std::string> options;
        const char* media_box;
    };
    const Case cases[] = {
        // 1728 / 204 = 8.47 in, 1078 / 196 = 5.50 in
        {{}, "/MediaBox [0 0 609.84 396.00]"},
        // 1728 / 100 = 17.28 in, 1078 / 100 = 10.78 in
        {{"--dpi", "100"}, "/MediaBox [0 0 1244.16 776.16]"},
    };
    for (const Case& c : cases) {
        const std::string pdf = ScratchPath("fine.pdf");
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--overwrite", pdf, tiff});
        std::string output;
        ASSERT_EQ(Create(arguments, &output), 0) << output;
        const std::string written = ReadFile(pdf);
        EXPECT_NE(Object(written, 6).find(c.media_box), std::string::npos) << Object(written, 6);
        EXPECT_NE(Object(written, 4).find("/Columns 1728\r\n"), std::string::npos);
    }
}

TEST_F(FaxTool, TakesEveryFaxShapeOfTheFile) {
    // Group 4, several strips, several pages, big-endian, resolution per
    // centimetre, ImageMagick's PageNumber 0 of 1, two-dimensional coding:
    // each is written, without a message (their pixels are checked by the
    // image-file interoperability tests).
#ifdef _WIN32
    GTEST_SKIP() << "the Windows build reads no TIFF but the one-strip Group 3 shape";
#endif
    TiffLayout centimetre = AcceptedFaxLayout();
    SetEntry(&centimetre, {296, kTiffShort, 1, 3});
    TiffLayout page_of_one = AcceptedFaxLayout();  // as ImageMagick writes it
    SetEntry(&page_of_one, {297, kTiffShort, 2, 0x00010000});
    TiffLayout two_dimensional = AcceptedFaxLayout();
    SetEntry(&two_dimensional, {292, kTiffLong, 1, 1});
    struct Case {
        const char* name;
        std::string bytes;
        int pages;
    };
    const Case cases[] = {
        {"g4", ReadFile(Fixture("fax-g4.tif")), 1},
        {"strips", ReadFile(Fixture("fax-g3-strips.tif")), 1},
        {"pages", ReadFile(Fixture("fax-g3-pages.tif")), 2},
        {"bigendian", ReadFile(Fixture("fax-g3-bigendian.tif")), 1},
        {"centimetre", BuildTiff(centimetre), 1},
        {"page-of-one", BuildTiff(page_of_one), 1},
        {"two-dimensional", BuildTiff(two_dimensional), 1},
    };
    for (const Case& c : cases) {
        const std::string tiff = ScratchPath(std::string(c.name) + ".tif");
        WriteFile(tiff, c.bytes);
        const std::string pdf = ScratchPath(std::string(c.name) + ".pdf");
        std::string output;
        // The built files state a resolution of their own (173205 per cm).
        EXPECT_EQ(Create({"--dpi", "200", pdf, FixtureCopy("fax-g3.tif"), tiff}, &output), 0) << c.name << ": " << output;
        EXPECT_EQ(output, "") << c.name;
        ExpectQpdfCheckPasses(pdf);
        ExpectPdfInfoFields(pdf, "", {{"Pages", std::to_string(1 + c.pages)}});
    }
}

TEST_F(FaxTool, SaysWhyATiffIsRefusedBeforeWritingAnything) {
    TiffLayout no_strip = AcceptedFaxLayout();
    RemoveEntry(&no_strip, 273);
    TiffLayout past_end = AcceptedFaxLayout();
    SetEntry(&past_end, {279, kTiffLong, 1, 5000});

    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
#ifdef _WIN32
    // The one fax shape's own checks, since no other TIFF is read there.
    const Case cases[] = {
        {"no-strip", BuildTiff(no_strip), "lacks tags a fax TIFF must have: StripOffsets"},
        {"past-end", BuildTiff(past_end), "runs past the end"},
        {"truncated", ReadFile(Fixture("fax-g3.tif")).substr(0, 12), "truncated"},
    };
#else
    const Case cases[] = {
        {"no-strip", BuildTiff(no_strip), "first directory is damaged"},
        {"past-end", BuildTiff(past_end), "runs past the end of the file"},
        {"truncated", ReadFile(Fixture("fax-g3.tif")).substr(0, 12), "truncated"},
    };
#endif
    for (const Case& c : cases) {
        const std::string tiff = ScratchPath(std::string(c.name) + ".tif");
        WriteFile(tiff, c.bytes);
        const std::string pdf = ScratchPath("refused.pdf");
        std::string output;
        // A good page first: the refusal comes before any page is written.
        EXPECT_EQ(Create({pdf, FixtureCopy("fax-g3.tif"), tiff}, &output), 1) << c.name;
        EXPECT_NE(output.find(tiff), std::string::npos) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.name << ": " << output;
        EXPECT_FALSE(Exists(pdf)) << c.name;
        // Nor a temporary file left beside it.
        for (const auto& entry : std::filesystem::directory_iterator(ScratchDir()))
            EXPECT_EQ(entry.path().extension(), ".tif") << c.name << ": " << entry.path();
    }
}
