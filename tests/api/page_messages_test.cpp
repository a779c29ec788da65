// SPDX-License-Identifier: Apache-2.0
// A page the classic functions refuse answers 0, as it always has; the
// message of the failed call (PellucidLastErrorMessage) says which page,
// which file and why, with the values that disagree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pellucid.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

// How a page is given, and what the message must say.
struct PageCase {
    // Names the case in SCOPED_TRACE. The table fills PageCase by position, so a field added or
    // moved here shifts the values of each row.
    std::string what;
    int32_t mode = PELLUCID_MODE_PLAIN;
    // set_up is looked at only when open is true, so the row with open false makes no set-up
    // either.
    bool open = true, set_up = true;
    bool good_page_first = false;  // the refused page is the second one given
    std::string file;              // the image, or "" for a null path
    ImageInfo info{};
    bool null_info = false;
    bool from_memory = false;
    // Looked for with find, as plain text: the parentheses and dots of a path need no escaping,
    // and the words may stand anywhere in the message.
    std::string words;             // in the message
};

}  // namespace

TEST(PageMessages, ARefusedPageNamesItsPageItsFileAndWhy) {
    const std::string rgb = Fixture("rgb.jpg"), fax = Fixture("fax-g3.tif"), g4 = Fixture("fax-g4.tif");
    const std::string text = ScratchPath("notes.txt"), cut = ScratchPath("cut.jpg"), missing = ScratchPath("none.jpg");
    WriteFile(text, "not an image at all");
    const std::string whole = ReadFile(rgb);
    // The cut takes the last 100 bytes, and with them the end-of-image marker that closes a JPEG.
    // The frame header near the start survives, so the pixel sizes still agree with rgb_info and
    // the missing marker is what gets reported.
    WriteFile(cut, whole.substr(0, whole.size() - 100));
    const ImageInfo rgb_info{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};
    const ImageInfo fax_info{PELLUCID_IMAGE_FAX, 300, 212, 200, 200};
    const std::vector<PageCase> cases = {
        {"no open document", PELLUCID_MODE_PLAIN, false, false, false, rgb, rgb_info, false, false,
         "no document is open"},
        {"no set-up", PELLUCID_MODE_PLAIN, true, false, false, rgb, rgb_info, false, false, "not set up"},
        {"null path", PELLUCID_MODE_PLAIN, true, true, false, "", rgb_info, false, false, "no image file was named"},
        {"null info", PELLUCID_MODE_PLAIN, true, true, false, rgb, rgb_info, true, false, "ImageInfo is null"},
        {"zero resolution", PELLUCID_MODE_PLAIN, true, true, false, rgb, {PELLUCID_IMAGE_JPEG, 240, 320, 0, 100},
         false, false, "page 1: 240 x 320 pixels at 0 x 100 pixels per inch give no page size"},
        {"missing file", PELLUCID_MODE_PLAIN, true, true, false, missing, rgb_info, false, false,
         "page 1 (" + missing + "): the image file cannot be opened: it does not exist"},
        {"another pixel size", PELLUCID_MODE_PLAIN, true, true, false, rgb, {PELLUCID_IMAGE_JPEG, 120, 160, 100, 100},
         false, false, "page 1 (" + rgb + "): the JPEG frame says 240 x 320 pixels, the caller says 120 x 160"},
        {"the second page", PELLUCID_MODE_PLAIN, true, true, true, rgb, {PELLUCID_IMAGE_JPEG, 120, 160, 100, 100},
         false, false, "page 2 (" + rgb + "): the JPEG frame says"},
        {"no JPEG", PELLUCID_MODE_PLAIN, true, true, false, text, rgb_info, false, false,
         "page 1 (" + text + "): not a JPEG file"},
        {"truncated JPEG", PELLUCID_MODE_PLAIN, true, true, false, cut, rgb_info, false, false,
         "a truncated JPEG (no end-of-image marker"},
        {"truncated JPEG in memory", PELLUCID_MODE_PLAIN, true, true, false, cut, rgb_info, false, true,
         "page 1 (bytes in memory): a truncated JPEG"},
        {"fax of another size", PELLUCID_MODE_PLAIN, true, true, false, fax, {PELLUCID_IMAGE_FAX, 100, 100, 200, 200},
         false, false, "page 1 (" + fax + "): the fax TIFF says 300 x 212 pixels, the caller says 100 x 100"},
        {"Group 4 as a fax page", PELLUCID_MODE_PLAIN, true, true, false, g4, fax_info, false, false,
         "not a single-strip Group 3 one-dimensional fax TIFF"},
        {"an unknown kind", PELLUCID_MODE_PLAIN, true, true, false, rgb, {7, 240, 320, 100, 100}, false, false,
         "kind 7 is neither a JPEG (1) nor a fax TIFF (2)"},
        {"another pixel size, compact", PELLUCID_MODE_HIGH_COMPRESSION, true, true, false, rgb,
         {PELLUCID_IMAGE_JPEG, 120, 160, 100, 100}, false, false,
         "page 1 (" + rgb + "): the JPEG frame says 240 x 320 pixels, the caller says 120 x 160"},
    };
    const std::string pdf = ScratchPath("pages.pdf");
    const DocumentDate date{2024, 2, 3, 4, 5, 6, 0};
    // The cases share one path, pages.pdf. Each opens it with the overwrite flag set, so the file
    // a former case left there does not stand in the way.
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.open) {
            // A failed ASSERT leaves the whole test, not just this round of the loop, so the cases
            // after it do not run.
            ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), PELLUCID_OK);
            if (c.set_up) {
                ASSERT_EQ(PellucidSetupId(c.mode, nullptr, &date, PELLUCID_CREATOR_DEFAULT), PELLUCID_OK);
            }
        }
        // The accepted page counts as page 1, so the refused one must be called "page 2" in the
        // message.
        if (c.good_page_first) {
            ASSERT_EQ(PellucidFileWrite(rgb.c_str(), &rgb_info), PELLUCID_OK);
        }
        const ImageInfo* info = c.null_info ? nullptr : &c.info;
        int32_t written;
        if (c.from_memory) {
            // bytes has to live until the write returns, since the call gets a bare pointer and a
            // size.
            const std::string bytes = ReadFile(c.file);
            written = PellucidMemoryWrite(bytes.data(), static_cast<uint32_t>(bytes.size()), info);
        } else {
            written = PellucidFileWrite(c.file.empty() ? nullptr : c.file.c_str(), info);
        }
        EXPECT_EQ(written, PELLUCID_FAILED);
        // Copied into a string before the close below. Closing a document that got no page is
        // itself a failure, and a later failure replaces the message.
        const std::string message = PellucidLastErrorMessage();
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
        // The result is not checked: where the refused page was the sole one given, the document
        // has no page and the close answers PELLUCID_FAILED.
        if (c.open) PellucidClose();
    }
}
