// SPDX-License-Identifier: Apache-2.0
// A failed append leaves nothing behind: before it lets go of the file, the
// library cuts it back to the length it had when the open took it, so the
// file is byte for byte what it was, and no one else's later append can be
// cut off by a clean-up from outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pellucid.h"
#include "support/file_size_limit.h"
#include "support/pdf_builder.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

// Drives appends into failure at one stage after another and compares the target, byte for byte,
// with what it held before the open. The fixture makes a JPEG and a one-page document once per
// test; each case writes its starting bytes to append.pdf afresh, opens it, appends, closes,
// compares, and then probes with a second open. No handle is passed between the calls: the open
// append belongs to the library, so open, pages and close must follow in that order and a session
// left open would reach into the next case.
const DocumentDate kDate{2024, 3, 1, 10, 20, 30, 3600};
using PageFunction = int32_t(PELLUCID_CALL*)(const char*, const ImageInfo*);
using CloseFunction = int32_t(PELLUCID_CALL*)(int32_t);

class FailedAppend : public testing::Test {
protected:
    void SetUp() override {
        jpeg_ = ScratchPath("page.jpg");
        WriteFile(jpeg_, TinyJpeg(170, 220, 3));
        // The document is kept as bytes in memory, so each case can start from the same content
        // whatever the last one did to its file.
        library_ = ReadFile(WritePlainDocument(ScratchPath("library.pdf"), kDate, {PageFile{jpeg_, page_}}));
    }
    // An ASSERT that fails returns from the test with the file still open; closing here keeps that
    // from spilling into the next test.
    void TearDown() override {
        PellucidAppendClose(-1);
        PellucidClose();
    }

    // Whether another open of the file succeeds: the library let go of it.
    static bool Released(const std::string& path) {
        // Only the two codes for a file that cannot be opened or is in use count as held. A
        // successful probe is closed again by the close of the route it opened on, with nothing
        // appended.
        int32_t n = 0;
        const int32_t r = PellucidAppendWriteOpen(path.c_str(), &n);
        if (r == PELLUCID_APPEND_FAST) PellucidAppendClose(-1);
        if (r == PELLUCID_APPEND_FIRMWARE) PellucidAppendCloseForKestrelFirmRoute(-1);
        return r != PELLUCID_E_OPEN_FILE && r != PELLUCID_E_BUSY;
    }

    std::string jpeg_;
    ImageInfo page_{PELLUCID_IMAGE_JPEG, 170, 220, 20, 20};
    std::string library_;
};

}  // namespace

TEST_F(FailedAppend, EveryFailedCloseCutsTheFileBack) {
    // Firmware layout without a final line end, which the open adds.
    std::string no_line_end = BuildPdf({{FirmwareObjects(), "<< /Size 8 /Root 1 0 R /Info 5 0 R >>"}});
    // Drops the last two bytes, the CR LF. The open then writes before any page does, so cutting
    // back only to the start of the first page would leave two bytes too many.
    no_line_end.resize(no_line_end.size() - 2);
    struct Case {
        const char* name;
        // A reference, not a copy: the strings named in the table must outlive it.
        const std::string& original;
        int32_t opened;
        std::vector<PageFunction> pages;
        // Runs parallel to pages: entry i is the result expected of call i.
        std::vector<int32_t> page_results;
        CloseFunction close;
        int32_t position;
        int32_t result;
    };
    const Case cases[] = {
        {"position out of range", library_, PELLUCID_APPEND_FAST, {PellucidFileAppendWrite}, {1},
         PellucidAppendClose, 5, PELLUCID_E_WRITE_PAGES},
        {"negative position", library_, PELLUCID_APPEND_FAST, {PellucidFileAppendWrite}, {1},
         PellucidAppendClose, -2, PELLUCID_E_WRITE_PAGES},
        {"firmware close after a fast open", library_, PELLUCID_APPEND_FAST, {PellucidFileAppendWrite}, {1},
         PellucidAppendCloseForKestrelFirmRoute, -1, PELLUCID_E_WRITE_PAGES},
        {"only a half-written page", library_, PELLUCID_APPEND_FAST,
         {PellucidFileAppendWriteForKestrelFirmRoute}, {PELLUCID_E_WRITE_PAGE}, PellucidAppendClose, -1,
         PELLUCID_E_NOTHING_APPENDED},
        {"nothing appended to a file the open ended with CR LF", no_line_end, PELLUCID_APPEND_FIRMWARE, {}, {},
         PellucidAppendCloseForKestrelFirmRoute, -1, PELLUCID_E_NOTHING_APPENDED},
        {"the firmware route out of range", no_line_end, PELLUCID_APPEND_FIRMWARE,
         {PellucidFileAppendWriteForKestrelFirmRoute}, {1}, PellucidAppendCloseForKestrelFirmRoute, 2,
         PELLUCID_E_WRITE_PAGES},
    };
    for (const Case& c : cases) {
        const std::string pdf = ScratchPath("append.pdf");
        WriteFile(pdf, c.original);
        int32_t count = 0;
        ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), c.opened) << c.name;
        for (size_t i = 0; i < c.pages.size(); ++i)
            EXPECT_EQ(c.pages[i](jpeg_.c_str(), &page_), c.page_results[i]) << c.name;
        EXPECT_EQ(c.close(c.position), c.result) << c.name;
        EXPECT_TRUE(ReadFile(pdf) == c.original) << c.name << ": the file is as it was before the open";
        EXPECT_TRUE(Released(pdf)) << c.name;
        // Compared again because the probe in Released opened and closed the file itself.
        EXPECT_TRUE(ReadFile(pdf) == c.original) << c.name;
    }
}

#if !defined(_WIN32)
TEST_F(FailedAppend, AWriteFailingAnywhereInTheUpdateLeavesTheFileAsItWas) {
    // Where each piece of the update begins, from an append that succeeds.
    const std::string reference = ScratchPath("reference.pdf");
    WriteFile(reference, library_);
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(reference.c_str(), &count), PELLUCID_APPEND_FAST);
    ASSERT_EQ(PellucidFileAppendWrite(jpeg_.c_str(), &page_), 1);
    ASSERT_EQ(PellucidAppendClose(-1), 1);
    const std::string done = ReadFile(reference);
    // The original already holds objects 2 and 3, and the update writes them anew, so the search
    // runs from the end. The offsets fit the later files because those start from the same bytes
    // and take the same page.
    const size_t pages = done.rfind("2 0 obj\r\n"), info = done.rfind("3 0 obj\r\n");
    const size_t xref = done.rfind("\r\nxref\r\n") + 2, trailer = done.rfind("trailer\r\n");
    struct Case {
        const char* piece;
        size_t limit;  // the file may not grow past this
        int32_t result;
    };
    // Each limit falls inside the piece it names. "2 0 obj" with its CR LF is 9 bytes, so pages +
    // 10 lets one byte of the Pages object's body through, while pages - 10 stops within the
    // page's own objects.
    const Case cases[] = {
        {"page", pages - 10, PELLUCID_E_WRITE_IMAGE},
        {"Pages", pages + 10, PELLUCID_E_WRITE_PAGES},
        {"Info", info + 10, PELLUCID_E_WRITE_INFO},
        {"cross-reference", xref + 10, PELLUCID_E_WRITE_XREF},
        {"trailer", trailer + 10, PELLUCID_E_WRITE_TRAILER},
    };
    for (const Case& c : cases) {
        const std::string pdf = ScratchPath("append.pdf");
        WriteFile(pdf, library_);
        ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_APPEND_FAST) << c.piece;
        int32_t page = 0, closed = 0;
        {
            // The limit covers the page and the close, so the cut back must work while it is in
            // force. The inner scope ends it before the file is probed and the next case is
            // written.
            const FileSizeLimit limit(c.limit);
            page = PellucidFileAppendWrite(jpeg_.c_str(), &page_);
            closed = PellucidAppendClose(-1);
        }
        // When the page itself fails, the close has no page to add and says so; in the other cases
        // the page fits below the limit and the close is what fails.
        if (c.result == PELLUCID_E_WRITE_IMAGE) {
            EXPECT_NE(page, 1) << c.piece;
            EXPECT_EQ(closed, PELLUCID_E_NOTHING_APPENDED) << c.piece;
        } else {
            EXPECT_EQ(page, 1) << c.piece;
            EXPECT_EQ(closed, c.result) << c.piece;
        }
        EXPECT_TRUE(ReadFile(pdf) == library_) << c.piece << ": the file is as it was before the open";
        EXPECT_TRUE(Released(pdf)) << c.piece;
    }
}
#endif
