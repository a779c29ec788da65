// SPDX-License-Identifier: Apache-2.0
// Calls out of order are refused, and leave the file as it was: a page
// before any set-up, a page after a set-up that failed, a native close
// while an append is open.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "pellucid.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

const DocumentDate kDate{2024, 5, 6, 7, 8, 9, 0};
const ImageInfo kPage{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};

struct Opener {
    const char* name;
    bool wide;
};
void PrintTo(const Opener& o, std::ostream* os) { *os << o.name; }

class PageBeforeSetup : public testing::TestWithParam<Opener> {
protected:
    void TearDown() override { PellucidClose(); }
    int32_t Open(const std::string& path) {
        if (!GetParam().wide) return PellucidOpenOverWrite(path.c_str(), 1);
        std::basic_string<PellucidWChar> wide(path.begin(), path.end());  // the scratch path is ASCII
        return PellucidOpenOverWriteW(wide.c_str(), 1);
    }
};

}  // namespace

TEST_P(PageBeforeSetup, IsRefusedAndNothingIsWritten) {
    const std::string pdf = ScratchPath("early.pdf");
    const std::string jpeg = FixtureCopy("rgb.jpg");
    ImageInfo fax = kPage;
    fax.kind = PELLUCID_IMAGE_FAX;
    const std::string tiff = FixtureCopy("fax-g3.tif");
    ASSERT_EQ(Open(pdf), 1);
    EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &kPage), 0);
    EXPECT_EQ(PellucidFileWrite(tiff.c_str(), &fax), 0);
    EXPECT_EQ(PellucidClose(), 0) << "no page, so no document";
    EXPECT_EQ(ReadFile(pdf).size(), 0u) << "nothing was written";

    // The refused page took no place: after a set-up the first page is
    // page 1, and the document is whole.
    ASSERT_EQ(Open(pdf), 1);
    EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &kPage), 0);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &kDate, 1), 1);
    ASSERT_EQ(PellucidFileWrite(jpeg.c_str(), &kPage), 1);
    ASSERT_EQ(PellucidClose(), 1);
    const std::string doc = ReadFile(pdf);
    EXPECT_EQ(doc.substr(0, 10), "%PDF-1.4\r\n");
    EXPECT_NE(doc.find("\t\t6 0 R\r\n\t]\r\n\t/Count 1\r\n"), std::string::npos);
}

TEST_P(PageBeforeSetup, EveryModeNeedsItsSetup) {
    // Mode 4 is set up only once its colour profile is in: a page before
    // that is refused too, and the close has nothing to end.
    const std::string pdf = ScratchPath("pdfa.pdf");
    const std::string jpeg = FixtureCopy("rgb.jpg");
    ASSERT_EQ(Open(pdf), 1);
    ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PDFA, nullptr, nullptr, 1), 1);
    EXPECT_EQ(PellucidFileWrite(jpeg.c_str(), &kPage), 0);
    EXPECT_EQ(PellucidClose(), 0);
    EXPECT_EQ(ReadFile(pdf).size(), 0u) << "nothing was written";
}

INSTANTIATE_TEST_SUITE_P(Openers, PageBeforeSetup,
                         testing::Values(Opener{"Narrow", false}, Opener{"Wide", true}),
                         [](const testing::TestParamInfo<Opener>& p) { return p.param.name; });
