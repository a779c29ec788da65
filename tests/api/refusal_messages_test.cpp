// SPDX-License-Identifier: Apache-2.0
// Malformed files are refused with a code of their own kind and a message
// naming the cause, by the page count and order queries and the append
// open alike; texts that are not UTF-8 are named as such.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "pellucid.h"
#include "support/malformed_pdfs.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

const PellucidWChar* W(const std::u16string& w) { return reinterpret_cast<const PellucidWChar*>(w.c_str()); }

TEST(RefusalMessages, EachMalformedStructureNamesItsKindAndWhere) {
    for (const MalformedPdf& c : MalformedPdfs()) {
        const std::string path = ScratchPath(std::string("malformed-") + c.name + ".pdf");
        WriteFile(path, c.bytes);
        const std::u16string wide = Utf16Path(path);
        int32_t count = 99;
        EXPECT_EQ(PellucidGetPageCount(W(wide), &count), c.code) << c.name;
        EXPECT_EQ(count, 99) << c.name;
        EXPECT_NE(std::string(PellucidLastErrorMessage()).find(c.message), std::string::npos)
            << c.name << ": " << PellucidLastErrorMessage();
        int32_t order[4] = {-7, -7, -7, -7};
        EXPECT_EQ(PellucidGetPageOrderToBinaryOrder(W(wide), 1, order), c.code) << c.name;
        EXPECT_EQ(order[0], -7) << c.name;
        EXPECT_EQ(PellucidAppendWriteOpen(path.c_str(), &count), c.code) << c.name;
        EXPECT_NE(std::string(PellucidLastErrorMessage()).find(c.message), std::string::npos)
            << c.name << ": " << PellucidLastErrorMessage();
        EXPECT_EQ(ReadFile(path), c.bytes) << c.name;
    }
}

TEST(RefusalMessages, TheMessageStaysUntilTheNextFailureAndIsPerThread) {
    const MalformedPdf c = MalformedPdfs().front();
    const std::string path = ScratchPath("malformed-kept.pdf");
    WriteFile(path, c.bytes);
    const std::u16string wide = Utf16Path(path);
    int32_t count = 0;
    ASSERT_EQ(PellucidGetPageCount(W(wide), &count), c.code);
    const std::string message = PellucidLastErrorMessage();
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // A call that succeeds leaves it; one that fails replaces it.
    EXPECT_STRNE(PellucidVersion(), "");
    EXPECT_EQ(PellucidLastErrorMessage(), message);
    EXPECT_EQ(PellucidGetPageCount(nullptr, &count), PELLUCID_E_NULL_PATH);
    EXPECT_STREQ(PellucidLastErrorMessage(), "the path is null");
    std::string other = "unset";
    std::thread([&] { other = PellucidLastErrorMessage(); }).join();
    EXPECT_EQ(other, "");
}

TEST(RefusalMessages, ADocumentTextThatIsNotUtf8IsRefusedAsSuchBeforeAnythingIsWritten) {
    const std::string pdf = ScratchPath("not-utf8.pdf");
    struct Case {
        PellucidDocumentInfo info;
        const char* message;
    };
    const Case cases[] = {
        {{"ab\xff" "c", nullptr, nullptr, nullptr}, "the title text is not UTF-8 (byte 3 is 0xFF)"},
        {{"fine", "\xc3", nullptr, nullptr}, "the author text is not UTF-8 (byte 1 is 0xC3)"},
        {{nullptr, nullptr, "\xed\xa0\x80", nullptr}, "the subject text is not UTF-8 (byte 1 is 0xED)"},
        {{nullptr, nullptr, nullptr, "ok \xc0\xaf"}, "the keywords text is not UTF-8 (byte 4 is 0xC0)"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), PELLUCID_OK);
        EXPECT_EQ(PellucidSetupDocument(PELLUCID_MODE_PLAIN, nullptr, nullptr, &c.info), PELLUCID_E_BAD_TEXT)
            << c.message;
        EXPECT_STREQ(PellucidLastErrorMessage(), c.message);
        // (Its size: the library holds the file, which Windows opens to no one else.)
        EXPECT_EQ(std::filesystem::file_size(pdf), 0u) << c.message;
        // The document stays open for a set-up with sound texts.
        const PellucidDocumentInfo good{"Scan \xc3\xa9t\xc3\xa9", nullptr, nullptr, nullptr};
        EXPECT_EQ(PellucidSetupDocument(PELLUCID_MODE_PLAIN, nullptr, nullptr, &good), PELLUCID_OK) << c.message;
        PellucidClose();
    }
}

}  // namespace
