// SPDX-License-Identifier: Apache-2.0
// Offsets of 2 GiB and more, in the cross-reference entries and after
// startxref, are printed as the unsigned numbers they are: a signed format
// would print them negative and break every reader of a large document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/owned_file.h"
#include "writer/page_list.h"
#include "writer/pdf_output.h"
#include "writer/trailer.h"
#include "writer/xref_section.h"

using namespace pellucid;

namespace {

// A fresh file of the running test's own; ctest runs each test as its own
// process.
std::string ScratchFile(const char* name) {
    namespace fs = std::filesystem;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::temp_directory_path() / "pellucid-large-offsets" / (info ? info->name() : "global");
    fs::remove_all(dir);
    fs::create_directories(dir);
    return (dir / name).string();
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A written page whose objects lie at 2 GiB and beyond, up to the largest
// 32-bit offset.
void AddPage(PageList* pages, uint32_t image, uint32_t content, uint32_t page) {
    PageRecord* r = pages->Add(ImageInfo{PELLUCID_IMAGE_JPEG, 10, 10, 10, 10}, nullptr);
    r->image_offset = image;
    r->content_offset = content;
    r->page_offset = page;
    r->written = true;
}

}  // namespace

TEST(LargeOffsets, NativeTableAndTrailerPrintThemUnsigned) {
    const std::string path = ScratchFile("native.txt");
    PageList pages;
    AddPage(&pages, 2147483648u, 3000000000u, 4294967295u);
    {
        platform::OwnedFile file(platform::CreateForWrite(path.c_str(), true));
        ASSERT_TRUE(file.IsOpen());
        const auto out = std::make_unique<PdfOutput>();
        ASSERT_TRUE(out->Begin(file.get()));
        const NativeXref table{4294967000u, 2147483650u, 10, &pages, false, 0};
        std::string digest;
        uint32_t offset = 0;
        ASSERT_TRUE(WriteNativeXrefTable(*out, table, std::vector<unsigned char>(), &digest, &offset));
        ASSERT_TRUE(WriteNativeTrailer(*out, 6, digest, 3500000000u));
        ASSERT_TRUE(out->Flush());
    }
    const std::string text = Contents(path);
    for (const char* line : {"4294967000 00000 n\r\n", "2147483650 00000 n\r\n", "2147483648 00000 n\r\n",
                             "3000000000 00000 n\r\n", "4294967295 00000 n\r\n", "startxref\r\n3500000000\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find('-'), std::string::npos) << text;
}

TEST(LargeOffsets, UpdateSectionAndTrailerPrintThemUnsigned) {
    const std::string path = ScratchFile("update.txt");
    PageList pages;
    AddPage(&pages, 2147483648u, 2147483700u, 4294967295u);
    {
        platform::OwnedFile file(platform::CreateForWrite(path.c_str(), true));
        ASSERT_TRUE(file.IsOpen());
        const auto out = std::make_unique<PdfOutput>();
        ASSERT_TRUE(out->Begin(file.get()));
        const UpdateXref section{2, 3000000000u, 3, 3000000100u, 7, &pages};
        uint32_t offset = 0;
        ASSERT_TRUE(WriteUpdateXrefSection(*out, section, &offset));
        ASSERT_TRUE(WriteUpdateTrailer(*out, UpdateTrailer{9, 1, 3, 1000, 4000000000u}));
        ASSERT_TRUE(out->Flush());
    }
    const std::string text = Contents(path);
    for (const char* line : {"3000000000 00000 n\r\n", "3000000100 00000 n\r\n", "2147483648 00000 n\r\n",
                             "2147483700 00000 n\r\n", "4294967295 00000 n\r\n", "startxref\r\n4000000000\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find('-'), std::string::npos) << text;
}
