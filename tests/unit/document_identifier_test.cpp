// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "security/document_identifier.h"

using namespace pellucid;

TEST(DocumentIdentifier, ThirtyTwoLowerCaseHexDigitsThatDifferFromOpenToOpen) {
    std::string first, second;
    ASSERT_TRUE(BuildDocumentIdentifier(&first, "/tmp/scan.pdf"));
    // Opens a moment apart: the system time and the tick count move.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(BuildDocumentIdentifier(&second, "/tmp/scan.pdf"));
    for (const std::string& id : {first, second}) {
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    }
    EXPECT_NE(first, second);
}
