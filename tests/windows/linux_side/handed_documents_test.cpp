// SPDX-License-Identifier: Apache-2.0
// The documents that the tests through the C interface wrote under Wine
// and handed over for the real readers (support/reader_checks.h): each
// check runs here with the answer the test expected.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/reader_checks.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;

TEST(HandedDocuments, PassTheChecksTheirTestsAskedFor) {
    const char* output = std::getenv("PELLUCID_WINE_OUTPUT");
    ASSERT_NE(output, nullptr) << "PELLUCID_WINE_OUTPUT is not set; run scripts/test-windows.sh";
    const std::string folder = HandedFolder(output);
    const std::vector<HandedCheck> checks = ReadHandedChecks(folder);
    // api_tests under Wine hands over documents of several kinds; none at
    // all means the hand-over itself failed.
    ASSERT_FALSE(checks.empty()) << "nothing in " << HandedChecksList(folder);
    size_t qpdf = 0, pdfinfo = 0;
    for (const HandedCheck& check : checks) {
        const std::string pdf = folder + "/" + check.file;
        SCOPED_TRACE(check.test + ": " + check.check + " " + check.file);
        ASSERT_TRUE(Exists(pdf));
        if (check.check == "qpdf" && check.arguments.size() == 1) {
            ++qpdf;
            std::string report;
            const std::string& password = check.arguments[0];
            EXPECT_TRUE(password.empty() ? QpdfCheckPasses(pdf, &report)
                                         : QpdfCheckPassesWithPassword(pdf, password, &report))
                << report;
        } else if (check.check == "pdfinfo" && check.arguments.size() == 3) {
            ++pdfinfo;
            EXPECT_EQ(PdfInfo(pdf, check.arguments[0])[check.arguments[1]], check.arguments[2])
                << "pdfinfo " << check.arguments[0] << ": " << check.arguments[1];
        } else {
            ADD_FAILURE() << "not a check of this list";
        }
    }
    EXPECT_GT(qpdf, 0u);
    EXPECT_GT(pdfinfo, 0u);
}
