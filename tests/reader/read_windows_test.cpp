// SPDX-License-Identifier: Apache-2.0
// What the reader reads: windows sized to the object looked up, windows
// that grow along a long scan, and the same bytes whatever the windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfread/page_tree.h"
#include "reader/reader_builder.h"

namespace pellucid::pdfread {
namespace {

// Bytes in memory that count the reads made of them, as a file would see
// its pread calls.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, size_t length, std::string* out) override {
        ++reads;
        out->clear();
        if (offset < bytes_.size()) out->assign(bytes_.substr(static_cast<size_t>(offset), length));
        bytes_read += out->size();
        return true;
    }
    size_t reads = 0;
    uint64_t bytes_read = 0;

private:
    std::string bytes_;
};

std::string Pattern(size_t size) {
    std::string s(size, 0);
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return s;
}

TEST(ReadWindows, EveryScanGivesTheBytesAsTheyStand) {
    const std::string bytes = Pattern(3 * 1024 * 1024 + 17);
    struct Scan {
        const char* name;
        std::vector<uint64_t> offsets;
    };
    std::vector<Scan> scans = {{"forward", {}}, {"backward", {}}, {"jumps", {}}, {"zigzag", {}}};
    for (uint64_t i = 0; i < bytes.size(); ++i) scans[0].offsets.push_back(i);
    for (uint64_t i = bytes.size(); i-- > 0;) scans[1].offsets.push_back(i);
    for (uint64_t i = 0; i < 4000; ++i) scans[2].offsets.push_back((i * 7919 * 4099) % bytes.size());
    for (uint64_t i = 0; i < 200000; ++i) scans[3].offsets.push_back(i % 2 ? 1000000 + i : 1000000 - i);
    for (const Scan& scan : scans) {
        CountingSource source(bytes);
        for (const uint64_t at : scan.offsets)
            ASSERT_EQ(source.At(at), static_cast<unsigned char>(bytes[at])) << scan.name << " at " << at;
        EXPECT_EQ(source.At(bytes.size()), -1) << scan.name;
        EXPECT_FALSE(source.Failed()) << scan.name;
    }
}

TEST(ReadWindows, ALongScanTakesFewReadsEitherWay) {
    const std::string bytes = Pattern(4 * 1024 * 1024);
    CountingSource forward(bytes), backward(bytes);
    for (uint64_t i = 0; i < bytes.size(); ++i) forward.At(i);
    for (uint64_t i = bytes.size(); i-- > 0;) backward.At(i);
    // 4 MiB in windows that grow to 256 KiB: about twenty reads, not 256.
    EXPECT_LE(forward.reads, 24u);
    EXPECT_LE(backward.reads, 24u);
    EXPECT_LE(forward.bytes_read, bytes.size() + 16 * 1024);
    EXPECT_LE(backward.bytes_read, bytes.size() + 16 * 1024);
}

TEST(ReadWindows, AnExpectedExtentIsOneReadOfItsLength) {
    const std::string bytes = Pattern(1024 * 1024);
    CountingSource source(bytes);
    source.Expect(500000, 300);
    EXPECT_EQ(source.reads, 1u);
    EXPECT_EQ(source.bytes_read, 300u);
    for (uint64_t i = 500000; i < 500300; ++i) ASSERT_EQ(source.At(i), static_cast<unsigned char>(bytes[i]));
    EXPECT_EQ(source.reads, 1u);
    // Already in the window: no read; past it: the bytes all the same.
    source.Expect(500100, 100);
    EXPECT_EQ(source.reads, 1u);
    EXPECT_EQ(source.At(500300), static_cast<unsigned char>(bytes[500300]));
    EXPECT_EQ(source.At(499999), static_cast<unsigned char>(bytes[499999]));
    // At most a window, and never past the end.
    CountingSource other(bytes);
    other.Expect(0, 10u * 1024 * 1024);
    EXPECT_EQ(other.bytes_read, 16u * 1024);
    other.Expect(bytes.size() - 10, 100);
    EXPECT_EQ(other.bytes_read, 16u * 1024 + 10);
}

// Pages far apart, as a scanned document's are (each after its image):
// the page tree costs a read of about each page object's size, not a
// window for each.
TEST(ReadWindows, APageTreeReadsItsObjectsNotWindowsAroundThem) {
    PdfText pdf;
    const unsigned pages = 200;
    std::string kids;
    for (unsigned k = 0; k < pages; ++k) kids += std::to_string(10 + 2 * k) + " 0 R ";
    pdf.Add({1, "<< /Type /Catalog /Pages 2 0 R >>"});
    pdf.Add({2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>"});
    const std::string filler(40000, 'x');
    for (unsigned k = 0; k < pages; ++k) {
        pdf.Add({10 + 2 * k, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
        pdf.Add({11 + 2 * k, "<< /Length " + std::to_string(filler.size()) + " >>\r\nstream\r\n" + filler +
                                 "\r\nendstream"});
    }
    pdf.Section("<< /Size " + std::to_string(11 + 2 * pages) + " /Root 1 0 R >>");
    CountingSource source(pdf.Text());
    PdfDocument document;
    ASSERT_EQ(document.Open(source), ReadError::kNone);
    const size_t before = source.reads;
    const uint64_t bytes_before = source.bytes_read;
    PageTree tree;
    ASSERT_EQ(ReadPageTree(document, &tree), ReadError::kNone);
    ASSERT_EQ(tree.pages.size(), pages);
    EXPECT_LE(source.reads - before, pages + 4);
    // Each page object is under 100 bytes; a few more for the catalog and
    // the node.
    EXPECT_LE(source.bytes_read - bytes_before, pages * 120u + 8 * 1024);
}

// Pages close together (between small images) are read on to in growing
// windows, one stream the system reads ahead of, rather than a read each.
TEST(ReadWindows, ObjectsCloseTogetherAreReadOnTo) {
    PdfText pdf;
    const unsigned pages = 400;
    std::string kids;
    for (unsigned k = 0; k < pages; ++k) kids += std::to_string(10 + 2 * k) + " 0 R ";
    pdf.Add({1, "<< /Type /Catalog /Pages 2 0 R >>"});
    pdf.Add({2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>"});
    const std::string filler(6000, 'x');
    for (unsigned k = 0; k < pages; ++k) {
        pdf.Add({10 + 2 * k, "<< /Type /Page /Parent 2 0 R >>"});
        pdf.Add({11 + 2 * k, "<< /Length " + std::to_string(filler.size()) + " >>\r\nstream\r\n" + filler +
                                 "\r\nendstream"});
    }
    pdf.Section("<< /Size " + std::to_string(11 + 2 * pages) + " /Root 1 0 R >>");
    CountingSource source(pdf.Text());
    PdfDocument document;
    ASSERT_EQ(document.Open(source), ReadError::kNone);
    const size_t before = source.reads;
    PageTree tree;
    ASSERT_EQ(ReadPageTree(document, &tree), ReadError::kNone);
    ASSERT_EQ(tree.pages.size(), pages);
    // 2.4 MB of pages in windows growing to 256 KiB: a few dozen reads.
    EXPECT_LE(source.reads - before, 30u);
}

}  // namespace
}  // namespace pellucid::pdfread
