// SPDX-License-Identifier: Apache-2.0
// Writes the shared documents with the Windows library and the Windows tool
// into the folder that the Linux side checks afterwards (PELLUCID_WINE_OUTPUT,
// a Linux path; without it, a scratch folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_files.h"
#include "windows/cross_documents.h"

using namespace pellucid_test;

namespace {

std::string OutputFolder() {
    const char* folder = std::getenv("PELLUCID_WINE_OUTPUT");
    if (folder == nullptr || *folder == '\0') return ScratchDir();
    const std::string native = NativePath(folder);
    std::filesystem::create_directories(native);
    return native;
}

}  // namespace

TEST(CrossDocuments, WrittenByTheWindowsLibrary) {
    const std::string folder = OutputFolder();
    for (const CrossDocument& doc : CrossDocuments()) EXPECT_TRUE(WriteCrossDocument(doc, folder)) << doc.file;
}

TEST(CrossDocuments, AppendsAndPageOrderOfTheWindowsLibrary) {
    // The update's date in UTC, as on the Linux side.
    ::_putenv("TZ=UTC0");
    const std::string folder = OutputFolder();
    for (const CrossAppend& a : CrossAppends()) EXPECT_TRUE(WriteCrossAppend(a, folder)) << a.file;
    ::_putenv("TZ=");
}

TEST(CrossDocuments, EncryptedAppendsOfTheWindowsLibrary) {
    const std::string folder = OutputFolder();
    for (const CrossEncryptedAppend& a : CrossEncryptedAppends()) {
        // The encrypted documents of the test above, written again when
        // this one runs alone.
        if (!Exists(folder + "/" + a.base_file)) {
            ASSERT_TRUE(WriteCrossDocument(*FindCrossDocument(a.base_file), folder));
        }
        EXPECT_TRUE(WriteCrossEncryptedAppend(a, folder)) << a.file;
    }
}

TEST(CrossDocuments, DocumentHandlesOfTheWindowsLibrary) {
    const std::string folder = OutputFolder();
    for (const CrossHandleDocument& doc : CrossHandleDocuments())
        EXPECT_TRUE(WriteCrossHandleDocument(doc, folder)) << doc.file;
    // The updates' dates in UTC, as on the Linux side.
    ::_putenv("TZ=UTC0");
    for (const CrossHandleAppend& a : CrossHandleAppends()) EXPECT_TRUE(WriteCrossHandleAppend(a, folder)) << a.file;
    ::_putenv("TZ=");
}

TEST(CrossDocuments, WrittenByTheWindowsTool) {
    const std::string out = OutputFolder() + "/" + kCrossToolFile;
    std::filesystem::remove(out);
    std::string command = Quote(NativePath(PELLUCID_TOOL)) + " " + kCrossToolOptions + " " + Quote(out);
    for (const std::string& image : CrossToolImages()) command += " " + Quote(Fixture(image));
    std::string output;
    EXPECT_EQ(pellucid_test::Run(command, &output), 0) << command << "\n" << output;
    EXPECT_TRUE(Exists(out));
}
