#include <gtest/gtest.h>

#include <string>

#include "security/document_identifier.h"

using namespace pellucid;

TEST(DocumentIdentifier, ThirtyTwoLowerCaseHexDigitsThatDifferFromOpenToOpen) {
    std::string first, second;
    ASSERT_TRUE(BuildDocumentIdentifier(&first, "/tmp/scan.pdf"));
    ASSERT_TRUE(BuildDocumentIdentifier(&second, "/tmp/scan.pdf"));
    for (const std::string& id : {first, second}) {
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    }
    // The system time (milliseconds) and tick count move between the two,
    // or at least the clock does; allow for a coarse clock by retrying.
    for (int i = 0; i < 50 && second == first; ++i) ASSERT_TRUE(BuildDocumentIdentifier(&second, "/tmp/scan.pdf"));
    EXPECT_NE(first, second);
}
