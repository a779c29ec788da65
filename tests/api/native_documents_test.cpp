// SPDX-License-Identifier: Apache-2.0
// Whole plain documents through the C interface, checked byte for byte
// where the bytes are fixed.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "pellucid.h"
#include "support/reader_checks.h"
#include "support/reference_md5.h"
#include "support/test_files.h"
#include "support/tiff_builder.h"

using namespace pellucid_test;

namespace {

const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};

std::string Md5Hex(const std::string& bytes) { return ReferenceMd5Hex(bytes); }

std::string Offset(size_t at) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", at);
    return line;
}

// The document the writer must produce for one RGB JPEG page, assembled
// here from the fixed templates.
std::string ExpectedOnePageDocument(const std::string& jpeg, const ImageInfo& page, const std::string& cm,
                                    const std::string& box) {
    std::string doc = "%PDF-1.4\r\n";
    const size_t info_at = doc.size();
    const std::string info_text =
        "    /CreationDate (D:20240506070809Z)\r\n    /Creator (Veduruz Irirov)\r\n"
        "    /Producer (Veduruz Irirov Image Conversion)\r\n    /ModDate (D:20240506070809Z)\r\n";
    doc += "3 0 obj\r\n<<\r\n" + info_text + ">>\r\nendobj\r\n";
    const size_t image_at = doc.size();
    doc += "4 0 obj\r\n<<\r\n  /Type /XObject\r\n  /Subtype /Image\r\n  /Filter /DCTDecode\r\n  /Width " +
           std::to_string(page.width) + "\r\n  /Height " + std::to_string(page.height) + "\r\n  /Length " +
           std::to_string(jpeg.size()) +
           "\r\n  /BitsPerComponent 8\r\n  /ColorSpace /DeviceRGB\r\n>>\r\nstream\r\n" + jpeg +
           "\r\nendstream\r\nendobj\r\n";
    const size_t content_at = doc.size();
    const std::string body = "\tq\r\n\t" + cm + " cm\r\n\t/Im1 Do\r\n\tQ";
    doc += "5 0 obj\r\n\t<</Length " + std::to_string(body.size()) + ">>\r\n\tstream\r\n" + body +
           "\r\n\tendstream\r\nendobj\r\n";
    const size_t page_at = doc.size();
    doc += "6 0 obj\r\n\t<<\r\n\t/Type /Page\r\n\t/Parent 2 0 R\r\n\t/Resources\r\n\t\t<<\r\n"
           "\t\t/XObject <</Im1 4 0 R>>\r\n\t\t/ProcSet [/PDF /ImageC]\r\n\t\t>>\r\n\t/MediaBox [0 0 " +
           box + "]\r\n\t/Contents [5 0 R]\r\n\t>>\r\nendobj\r\n";
    const size_t pages_at = doc.size();
    doc += "2 0 obj\r\n\t<<\r\n\t/Type /Pages\r\n\t/Kids[\r\n\t\t6 0 R\r\n\t]\r\n\t/Count 1\r\n\t>>\r\nendobj\r\n";
    const size_t catalog_at = doc.size();
    doc += "1 0 obj\r\n  <<\r\n    /Type /Catalog\r\n    /Pages 2 0 R\r\n  >>\r\nendobj\r\n";
    const size_t xref_at = doc.size();
    const std::string lines = "0 7\r\n0000000000 65535 f\r\n" + Offset(catalog_at) + Offset(pages_at) +
                              Offset(info_at) + Offset(image_at) + Offset(content_at) + Offset(page_at);
    doc += "xref\r\n" + lines;
    const std::string id = Md5Hex(info_text + lines);
    doc += "trailer\r\n<<\r\n    /Size 6\r\n    /Root 1 0 R\r\n    /Info 3 0 R\r\n    /ID [<" + id + "><" + id +
           ">]\r\n>>\r\nstartxref\r\n" + std::to_string(xref_at) + "\r\n%%EOF\r\n";
    return doc;
}

struct Written {
    int open, setup, close;
    std::vector<int> pages;
};

enum class Check { kQpdf, kNone };

// One document: open (flag 0), set-up with the fixed date, the pages, close.
// A complete document is checked by qpdf, unless its images are stand-ins
// that no reader can decode (or a page was refused on purpose).
Written WriteDocument(const std::string& pdf, const std::vector<std::pair<std::string, ImageInfo>>& pages,
                      int creator_kind = 1, Check check = Check::kQpdf) {
    Written w{};
    w.open = PellucidOpen(pdf.c_str());
    w.setup = PellucidSetupId(0, nullptr, &kDate, creator_kind);
    for (const auto& [path, info] : pages) w.pages.push_back(PellucidFileWrite(path.c_str(), &info));
    w.close = PellucidClose();
    if (w.close == 1 && check == Check::kQpdf) ExpectQpdfCheckPasses(pdf);
    return w;
}

size_t Count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// The /ID of a plain document, recomputed from its own Info text and its
// cross-reference lines (subsection head through the last page's line).
std::string RecomputedId(const std::string& doc, const std::string& seed = "") {
    const size_t info = doc.find("3 0 obj\r\n<<\r\n") + 13;
    const size_t info_end = doc.find(">>\r\nendobj", info);
    const size_t lines = doc.rfind("\r\nxref\r\n") + 8;
    const size_t lines_end = doc.find("trailer", lines);
    return Md5Hex(seed + doc.substr(info, info_end - info) + doc.substr(lines, lines_end - lines));
}

std::string IdOf(const std::string& doc) {
    const size_t at = doc.find("/ID [<");
    return at == std::string::npos ? "" : doc.substr(at + 6, 32);
}

}  // namespace

TEST(NativeDocument, OnePageIsExactlyTheTemplates) {
    struct Case {
        ImageInfo page;
        std::string cm, box;
    };
    const Case cases[] = {
        {{1, 2480, 3508, 300, 300}, "594.72 0 0 841.68 0 0", "594.72 841.68"},
        {{1, 100, 100, 72, 72}, "99.36 0 0 99.36 0 0", "99.36 99.36"},
        {{1, 1700, 2200, 200, 200}, "612.00 0 0 792.00 0 0", "612.00 792.00"},
    };
    for (const Case& c : cases) {
        // A JPEG whose frame states the page's pixel size, as every page's must.
        const std::string image =
            Fixture("page-" + std::to_string(c.page.width) + "x" + std::to_string(c.page.height) + ".jpg");
        const std::string jpeg = ReadFile(image);
        const std::string pdf = ScratchPath("one-" + c.box + ".pdf");
        const Written w = WriteDocument(pdf, {{image, c.page}});
        EXPECT_EQ(w.open, 1);
        EXPECT_EQ(w.setup, 1);
        EXPECT_EQ(w.pages, std::vector<int>{1});
        EXPECT_EQ(w.close, 1);
        EXPECT_EQ(ReadFile(pdf), ExpectedOnePageDocument(jpeg, c.page, c.cm, c.box)) << c.box;
    }
}

TEST(NativeDocument, SecondPageTakesTheNextObjectsAndName) {
    const std::string pdf = ScratchPath("two.pdf");
    const ImageInfo page{1, 240, 320, 100, 100};
    const Written w = WriteDocument(pdf, {{Fixture("rgb.jpg"), page}, {Fixture("gray.jpg"), page}});
    EXPECT_EQ(w.pages, (std::vector<int>{1, 1}));
    ASSERT_EQ(w.close, 1);
    const std::string doc = ReadFile(pdf);
    EXPECT_NE(doc.find("7 0 obj\r\n<<\r\n  /Type /XObject"), std::string::npos);
    EXPECT_NE(doc.find("8 0 obj\r\n\t<</Length"), std::string::npos);
    EXPECT_NE(doc.find("\t/Im2 Do\r\n"), std::string::npos);
    EXPECT_NE(doc.find("9 0 obj\r\n\t<<\r\n\t/Type /Page\r\n\t/Parent 2 0 R\r\n\t/Resources\r\n\t\t<<\r\n"
                       "\t\t/XObject <</Im2 7 0 R>>"),
              std::string::npos);
    EXPECT_NE(doc.find("\t/Kids[\r\n\t\t6 0 R\r\n\t\t9 0 R\r\n\t]\r\n\t/Count 2\r\n"), std::string::npos);
    EXPECT_NE(doc.find("xref\r\n0 10\r\n"), std::string::npos);
    EXPECT_NE(doc.find("/Size 9\r\n"), std::string::npos);
    EXPECT_EQ(IdOf(doc), RecomputedId(doc));
    // The grayscale page is declared as such; the RGB one keeps /DeviceRGB.
    EXPECT_EQ(Count(doc, "/ColorSpace /DeviceRGB"), 1u);
    EXPECT_EQ(Count(doc, "/ColorSpace /DeviceGray"), 1u);
}

TEST(NativeDocument, ColorSpaceFollowsTheJpegFrame) {
    struct Case {
        std::string jpeg, lines;
    };
    const Case cases[] = {
        {TinyJpeg(8, 8, 3), "  /ColorSpace /DeviceRGB\r\n>>"},
        {TinyJpeg(8, 8, 1), "  /ColorSpace /DeviceGray\r\n>>"},
        {TinyJpeg(8, 8, 4), "  /ColorSpace /DeviceCMYK\r\n>>"},
        {TinyJpeg(8, 8, 4, true), "  /ColorSpace /DeviceCMYK\r\n  /Decode [1 0 1 0 1 0 1 0]\r\n>>"},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string image = ScratchPath("image-" + std::to_string(i) + ".jpg");
        WriteFile(image, c.jpeg);
        const std::string pdf = ScratchPath("cs-" + std::to_string(i++) + ".pdf");
        ASSERT_EQ(WriteDocument(pdf, {{image, {1, 8, 8, 72, 72}}}, 1, Check::kNone).close, 1);
        EXPECT_NE(ReadFile(pdf).find("/BitsPerComponent 8\r\n" + c.lines + "\r\nstream\r\n" + c.jpeg +
                                     "\r\nendstream"),
                  std::string::npos)
            << c.lines;
    }
}

// A file of some bytes that is no JPEG page of the stated size is refused
// before the page writes anything, natively (0) and on the append path
// (PELLUCID_E_WRITE_IMAGE): one that does not start as a JPEG, has no frame,
// a frame of another pixel size than ImageInfo, or no scan data after its
// frame. An empty file keeps its empty stream (below).
TEST(NativeDocument, AJpegThatIsNotThePageStatedIsRefused) {
    const std::string sound = TinyJpeg(8, 8, 3);
    const size_t scan = sound.find("\xFF\xDA");
    const size_t data = scan + 2 + 12;  // the scan header of three components
    struct Case {
        std::string name, bytes;
    };
    const Case cases[] = {
        {"not a JPEG at all", "not a jpeg at all"},
        {"no frame", "\xFF\xD8 no frame"},
        {"frame 9 pixels wide", TinyJpeg(9, 8, 3)},
        {"frame 9 pixels high", TinyJpeg(8, 9, 3)},
        {"no scan after the frame", sound.substr(0, scan) + "\xFF\xD9"},
        {"nothing after the scan header", sound.substr(0, data)},
        {"EOI right after the scan header", sound.substr(0, data) + "\xFF\xD9"},
    };
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 8, 8, 72, 72};
    const DocumentDate date{2024, 5, 17, 10, 30, 0, 0};
    const std::string target = ScratchPath("append-target.pdf");
    WriteFile(target, ReadFile(Fixture("append-library.pdf")));
    const std::string original = ReadFile(target);
    int i = 0;
    for (const Case& c : cases) {
        const std::string image = ScratchPath("refused-" + std::to_string(i) + ".jpg");
        WriteFile(image, c.bytes);
        const std::string pdf = ScratchPath("refused-" + std::to_string(i++) + ".pdf");
        ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
        ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &date, PELLUCID_CREATOR_DEFAULT), 1);
        // The document is held without sharing while open: only its size
        // can be had then.
        const auto before = std::filesystem::file_size(pdf);
        EXPECT_EQ(PellucidFileWrite(image.c_str(), &info), 0) << c.name;
        EXPECT_EQ(std::filesystem::file_size(pdf), before) << c.name << ": nothing of the page was written";
        EXPECT_EQ(PellucidClose(), 0) << c.name;
        EXPECT_EQ(ReadFile(pdf).find(" 0 obj\r\n<<\r\n  /Type /XObject"), std::string::npos) << c.name;

        int32_t count = 0;
        ASSERT_EQ(PellucidAppendWriteOpen(target.c_str(), &count), PELLUCID_APPEND_FAST);
        EXPECT_EQ(PellucidFileAppendWrite(image.c_str(), &info), PELLUCID_E_WRITE_IMAGE) << c.name;
        PellucidAppendClose(-1);
        EXPECT_EQ(ReadFile(target), original) << c.name;
    }
    // The same file with its scan data and the stated size is a page.
    const std::string image = ScratchPath("sound.jpg");
    WriteFile(image, sound);
    EXPECT_EQ(WriteDocument(ScratchPath("sound.pdf"), {{image, info}}, 1, Check::kNone).pages, std::vector<int>{1});
}

// An empty file keeps its empty stream.
TEST(NativeDocument, ANonJpegFileGivenAsAJpegIsRefused) {
    const std::string image = ScratchPath("not.jpg");
    WriteFile(image, "not a jpeg at all");
    const ImageInfo info{PELLUCID_IMAGE_JPEG, 8, 8, 72, 72};
    const std::string pdf = ScratchPath("refused.pdf");
    const DocumentDate date{2024, 5, 17, 10, 30, 0, 0};
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &date, PELLUCID_CREATOR_DEFAULT), 1);
    EXPECT_EQ(PellucidFileWrite(image.c_str(), &info), 0);
    PellucidClose();
    EXPECT_EQ(ReadFile(pdf).find("/DCTDecode"), std::string::npos) << "nothing of the page was written";

    const std::string target = Fixture("append-library.pdf");
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(target.c_str(), &count), PELLUCID_APPEND_FAST);
    EXPECT_EQ(PellucidFileAppendWrite(image.c_str(), &info), PELLUCID_E_WRITE_IMAGE);
    PellucidAppendClose(-1);
}

TEST(NativeDocument, EmptyImageGivesAnEmptyStream) {
    const std::string image = ScratchPath("empty.jpg");
    WriteFile(image, "");
    const std::string pdf = ScratchPath("empty.pdf");
    const Written w = WriteDocument(pdf, {{image, {1, 10, 10, 72, 72}}});
    EXPECT_EQ(w.pages, std::vector<int>{1});
    EXPECT_EQ(w.close, 1);
    EXPECT_NE(ReadFile(pdf).find("/Length 0\r\n  /BitsPerComponent 8\r\n  /ColorSpace /DeviceRGB\r\n>>\r\n"
                                 "stream\r\n\r\nendstream\r\nendobj\r\n"),
              std::string::npos);
}

TEST(NativeDocument, RefusedPageStillCountsInLaterNumbers) {
    const std::string pdf = ScratchPath("kind3.pdf");
    const ImageInfo good{1, 240, 320, 100, 100};
    ImageInfo bad = good;
    bad.kind = 3;
    const Written w = WriteDocument(pdf, {{Fixture("rgb.jpg"), bad}, {Fixture("rgb.jpg"), good}}, 1, Check::kNone);
    EXPECT_EQ(w.pages, (std::vector<int>{0, 1}));
    EXPECT_EQ(w.close, 1);
    const std::string doc = ReadFile(pdf);
    EXPECT_EQ(doc.find("4 0 obj"), std::string::npos) << "nothing is written for the refused image";
    EXPECT_NE(doc.find("7 0 obj\r\n<<\r\n  /Type /XObject"), std::string::npos);
    // The refused page keeps its numbers, as free entries, and is not part
    // of the document.
    EXPECT_NE(doc.find("/Kids[\r\n\t\t9 0 R\r\n\t]\r\n\t/Count 1\r\n"), std::string::npos);
    EXPECT_NE(doc.find("0 10\r\n0000000000 65535 f\r\n"), std::string::npos);
    const size_t object4 = doc.find("\r\nxref\r\n") + 8 + 6 + 4 * 20;  // after "0 10" and objects 0 to 3
    EXPECT_EQ(doc.substr(object4, 60), "0000000000 00000 f\r\n0000000000 00000 f\r\n0000000000 00000 f\r\n");
    EXPECT_NE(doc.find("/Size 9\r\n"), std::string::npos);
    EXPECT_EQ(IdOf(doc), RecomputedId(doc));
    ExpectQpdfCheckPasses(pdf);
}

TEST(NativeDocument, ZeroResolutionOrNullInfoIsRefusedBeforeAnythingIsWritten) {
    const std::string pdf = ScratchPath("zero.pdf");
    ASSERT_EQ(PellucidOpen(pdf.c_str()), 1);
    ASSERT_EQ(PellucidSetupId(0, nullptr, &kDate, 1), 1);
    const std::string before = ReadFile(pdf);
    const ImageInfo zero_x{1, 240, 320, 0, 100}, zero_y{1, 240, 320, 100, 0};
    EXPECT_EQ(PellucidFileWrite(Fixture("rgb.jpg").c_str(), &zero_x), 0);
    EXPECT_EQ(PellucidFileWrite(Fixture("rgb.jpg").c_str(), &zero_y), 0);
    EXPECT_EQ(PellucidFileWrite(Fixture("rgb.jpg").c_str(), nullptr), 0);
    EXPECT_EQ(ReadFile(pdf), before);
    EXPECT_EQ(PellucidClose(), 0) << "no page was taken";
}

TEST(NativeDocument, CloseWithoutPagesWritesNothingMore) {
    const std::string pdf = ScratchPath("nopages.pdf");
    const Written w = WriteDocument(pdf, {});
    EXPECT_EQ(w.close, 0);
    const std::string doc = ReadFile(pdf);
    EXPECT_EQ(doc.substr(0, 10), "%PDF-1.4\r\n");
    EXPECT_EQ(doc.size() - doc.find(">>\r\nendobj\r\n"), 12u) << "only the header and the Info object";
    EXPECT_EQ(PellucidClose(), 0) << "nothing is open any more";
}

TEST(NativeDocument, SetupTypesThatAreNotModesBehaveAsPlain) {
    std::string first;
    for (int type : {0, 5, -1}) {
        const std::string pdf = ScratchPath("type" + std::to_string(type) + ".pdf");
        ASSERT_EQ(PellucidOpen(pdf.c_str()), 1);
        ASSERT_EQ(PellucidSetupId(type, "ignored", &kDate, 1), 1);
        const ImageInfo page{1, 240, 320, 100, 100};
        ASSERT_EQ(PellucidFileWrite(Fixture("rgb.jpg").c_str(), &page), 1);
        ASSERT_EQ(PellucidClose(), 1);
        if (first.empty())
            first = ReadFile(pdf);
        else
            EXPECT_EQ(ReadFile(pdf), first) << "type " << type;
    }
}

TEST(NativeDocument, SetupAfterAPageIsRefusedAndWritesNothing) {
    const std::string pdf = ScratchPath("late-setup.pdf");
    ASSERT_EQ(PellucidOpen(pdf.c_str()), 1);
    ASSERT_EQ(PellucidSetupId(0, nullptr, &kDate, 1), 1);
    const ImageInfo page{1, 240, 320, 100, 100};
    ASSERT_EQ(PellucidFileWrite(Fixture("rgb.jpg").c_str(), &page), 1);
    const std::string before = ReadFile(pdf);
    EXPECT_EQ(PellucidSetupId(0, nullptr, &kDate, 1), 0);
    EXPECT_EQ(PellucidSetup(0, nullptr), 0);
    EXPECT_EQ(ReadFile(pdf), before);
    EXPECT_EQ(PellucidClose(), 1);
}

TEST(NativeDocument, DigestDependsOnContentAndCreatorKindOnly) {
    const ImageInfo page{1, 240, 320, 100, 100};
    const std::string a = ScratchPath("a.pdf"), b = ScratchPath("b.pdf"), c = ScratchPath("c.pdf");
    ASSERT_EQ(WriteDocument(a, {{Fixture("rgb.jpg"), page}}).close, 1);
    ASSERT_EQ(WriteDocument(b, {{Fixture("rgb.jpg"), page}}).close, 1);
    ASSERT_EQ(WriteDocument(c, {{Fixture("rgb.jpg"), page}}, 2).close, 1);
    const std::string da = ReadFile(a), dc = ReadFile(c);
    EXPECT_EQ(da, ReadFile(b)) << "the same date, creator kind and pages give the same file";
    EXPECT_EQ(IdOf(da), RecomputedId(da));
    EXPECT_EQ(IdOf(dc), RecomputedId(dc, std::string("SymbolScanTool\0", 15)));
    EXPECT_NE(IdOf(da), IdOf(dc));
    EXPECT_EQ(da.size(), dc.size()) << "the seed changes only the digest";
}

TEST(NativeDocument, DateOffsetsBecomeTimeZoneSuffixes) {
    struct Case {
        int32_t offset_seconds;
        std::string suffix;
    };
    const Case cases[] = {{0, "Z"}, {-30, "Z"}, {32400, "+09'00'"}, {19800, "+05'30'"}, {-12600, "-03'30'"}};
    for (const Case& c : cases) {
        const std::string pdf = ScratchPath("tz" + std::to_string(c.offset_seconds) + ".pdf");
        ASSERT_EQ(PellucidOpen(pdf.c_str()), 1);
        DocumentDate date = kDate;
        date.utc_offset_seconds = c.offset_seconds;
        ASSERT_EQ(PellucidSetupId(0, nullptr, &date, 1), 1);
        EXPECT_EQ(PellucidClose(), 0);
        EXPECT_NE(ReadFile(pdf).find("/CreationDate (D:20240506070809" + c.suffix + ")\r\n"), std::string::npos)
            << c.offset_seconds;
    }
}

TEST(NativeDocument, WithoutADateTheLocalTimeIsWritten) {
    const std::string pdf = ScratchPath("now.pdf");
    ASSERT_EQ(PellucidOpen(pdf.c_str()), 1);
    ASSERT_EQ(PellucidSetup(0, nullptr), 1);
    EXPECT_EQ(PellucidClose(), 0);
    const std::string doc = ReadFile(pdf);
    const size_t at = doc.find("/CreationDate (D:");
    ASSERT_NE(at, std::string::npos);
    char expected_year[16];
    const time_t now = time(nullptr);
    const std::tm local = LocalTime(now);
    std::snprintf(expected_year, sizeof expected_year, "%04d", local.tm_year + 1900);
    EXPECT_EQ(doc.substr(at + 17, 4), expected_year);
}

// ---- opening --------------------------------------------------------------

TEST(NativeOpen, OverwriteFlagDecidesAboutAnExistingFile) {
    const std::string pdf = ScratchPath("exists.pdf");
    WriteFile(pdf, "old bytes");
    EXPECT_EQ(PellucidOpen(pdf.c_str()), 0);
    EXPECT_EQ(PellucidOpenOverWrite(pdf.c_str(), 0), 0);
    EXPECT_EQ(ReadFile(pdf), "old bytes");
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    EXPECT_EQ(ReadFile(pdf), "") << "replaced by an empty file";
    EXPECT_EQ(PellucidClose(), 0);
}

TEST(NativeOpen, SecondOpenIsRefusedAndTheFirstDocumentStillCloses) {
    const std::string first = ScratchPath("first.pdf"), second = ScratchPath("second.pdf");
    ASSERT_EQ(PellucidOpen(first.c_str()), 1);
    ASSERT_EQ(PellucidSetupId(0, nullptr, &kDate, 1), 1);
    const std::string before = ReadFile(first);
    EXPECT_EQ(PellucidOpen(second.c_str()), 0);
    EXPECT_EQ(PellucidOpenOverWrite(first.c_str(), 1), 0) << "not even the open file is replaced";
    EXPECT_FALSE(Exists(second));
    EXPECT_EQ(ReadFile(first), before);
    const ImageInfo page{1, 240, 320, 100, 100};
    EXPECT_EQ(PellucidFileWrite(Fixture("rgb.jpg").c_str(), &page), 1);
    EXPECT_EQ(PellucidClose(), 1);
}

TEST(NativeOpen, BadPathsAreRefused) {
    EXPECT_EQ(PellucidOpen(nullptr), 0);
    EXPECT_EQ(PellucidOpen(""), 0);
    EXPECT_EQ(PellucidOpenOverWriteW(nullptr, 1), 0);
    EXPECT_EQ(PellucidOpen(ScratchPath("no-such-folder/x.pdf").c_str()), 0);
    EXPECT_EQ(PellucidOpenOverWrite(ScratchDir().c_str(), 1), 0) << "a folder";
    const char16_t unpaired[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(PellucidOpenOverWriteW(reinterpret_cast<const PellucidWChar*>(unpaired), 1), 0) << "ill-formed UTF-16";
    EXPECT_EQ(PellucidClose(), 0) << "nothing was left open";
}

TEST(NativeOpen, ReadOnlyFileIsNotReplacedEvenByRoot) {
    const std::string pdf = ScratchPath("readonly.pdf");
    WriteFile(pdf, "keep me");
    MakeReadOnly(pdf);
    EXPECT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 0);
    EXPECT_EQ(ReadFile(pdf), "keep me");
}

TEST(NativeOpen, WidePathOpensTheFileItNames) {
    const std::string dir = ScratchDir();
    std::u16string wide(dir.begin(), dir.end());
    wide += u"/\u00e9t\u00e9-\U0001F4C4.pdf";
    ASSERT_EQ(PellucidOpenOverWriteW(reinterpret_cast<const PellucidWChar*>(wide.c_str()), 0), 1);
    ASSERT_EQ(PellucidSetupId(0, nullptr, &kDate, 1), 1);
    const ImageInfo page{1, 240, 320, 100, 100};
    ASSERT_EQ(PellucidFileWrite(Fixture("rgb.jpg").c_str(), &page), 1);
    EXPECT_EQ(PellucidClose(), 1);
    EXPECT_TRUE(Exists(dir + "/\xC3\xA9t\xC3\xA9-\xF0\x9F\x93\x84.pdf"));
}

// ---- bad input leaves the document on disk intact --------------------------

TEST(NativeBadInput, RefusedImagesLeaveTheDocumentIntact) {
    struct Case {
        std::string name, image;
    };
    const Case cases[] = {
        {"missing image", ScratchPath("missing.jpg")},
        {"image path is a folder", ScratchDir()},
        {"empty image path", ""},
    };
    const std::string pdf = ScratchPath("intact.pdf");
    ASSERT_EQ(PellucidOpen(pdf.c_str()), 1);
    ASSERT_EQ(PellucidSetupId(0, nullptr, &kDate, 1), 1);
    const ImageInfo page{1, 240, 320, 100, 100};
    ASSERT_EQ(PellucidFileWrite(Fixture("rgb.jpg").c_str(), &page), 1);
    const std::string before = ReadFile(pdf);
    for (const Case& c : cases) {
        EXPECT_EQ(PellucidFileWrite(c.image.c_str(), &page), 0) << c.name;
        EXPECT_EQ(ReadFile(pdf), before) << c.name;
    }
    EXPECT_EQ(PellucidFileWrite(nullptr, &page), 0);
    ASSERT_EQ(PellucidClose(), 1);
    const std::string doc = ReadFile(pdf);
    EXPECT_EQ(doc.substr(0, before.size()), before);
    EXPECT_NE(doc.find("/Count 1\r\n"), std::string::npos);
    EXPECT_EQ(IdOf(doc), RecomputedId(doc));
}

TEST(NativeBadInput, ImageHeldByAnotherOpenerIsRefused) {
    const std::string pdf = ScratchPath("held.pdf");
    ASSERT_EQ(PellucidOpen(pdf.c_str()), 1);
    ASSERT_EQ(PellucidSetupId(0, nullptr, &kDate, 1), 1);
    const ImageInfo page{1, 240, 320, 100, 100};
    // The output file itself is held by the library without sharing.
    EXPECT_EQ(PellucidFileWrite(pdf.c_str(), &page), 0);
    EXPECT_EQ(PellucidClose(), 0);
}

// Page sizes that cannot be written soundly (a size or resolution below 1,
// a size whose computation overflows 32 bits or gives 0.00) are refused
// before anything is written: 0 natively, PELLUCID_E_BAD_PAGE on the append
// path. The largest size that computes keeps its bytes.
TEST(NativeBadInput, UnsoundPageSizesAreRefusedBeforeAnythingIsWritten) {
    const std::string jpeg = ScratchPath("page.jpg");
    WriteFile(jpeg, TinyJpeg(8, 8, 3));
    const ImageInfo refused[] = {
        {1, 8, 8, -1, 72},      // used to give MediaBox [0 0 0.00 72.00]
        {1, 1, 1, 65535, 65535},  // 0.00 x 0.00
        {1, 600000, 8, 1, 72},  // 43200000.00 does not fit: it used to wrap to 250327.04
        {1, 0, 8, 72, 72},
        {1, 8, -8, 72, 72},
    };
    const DocumentDate date{2024, 5, 17, 10, 30, 0, 0};
    const std::string pdf = ScratchPath("sizes.pdf");
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &date, PELLUCID_CREATOR_DEFAULT), 1);
    for (const ImageInfo& info : refused)
        EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &info), 0) << info.width << " at " << info.x_resolution;
    // No JPEG frame can state 596523 pixels; a fax TIFF's LONG width can.
    TiffLayout wide = AcceptedFaxLayout();
    SetEntry(&wide, {256, kTiffLong, 1, 596523});
    SetEntry(&wide, {257, kTiffShort, 1, 8});
    const std::string fax = ScratchPath("wide.tif");
    WriteFile(fax, BuildTiff(wide));
    const ImageInfo largest{2, 596523, 8, 1, 72};
    EXPECT_EQ(PellucidFileWrite(fax.c_str(), &largest), 1);
    EXPECT_EQ(PellucidClose(), 1);
    const std::string bytes = ReadFile(pdf);
    EXPECT_NE(bytes.find("/MediaBox [0 0 42949656.00 7.92]"), std::string::npos);
    EXPECT_EQ(bytes.find("/Im2"), std::string::npos) << "the refused pages took no place";

    const std::string target = Fixture("append-library.pdf");
    const std::string before = ReadFile(target);
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(target.c_str(), &count), PELLUCID_APPEND_FAST);
    for (const ImageInfo& info : refused)
        EXPECT_EQ(PellucidFileAppendWrite(jpeg.c_str(), &info), PELLUCID_E_BAD_PAGE) << info.width;
    EXPECT_EQ(PellucidAppendClose(-1), PELLUCID_E_NOTHING_APPENDED);
    EXPECT_EQ(ReadFile(target), before) << "nothing was written";
}

