// SPDX-License-Identifier: Apache-2.0
// The runtime version query against the header's version macros (both come
// from the project version), through the export as callers reach it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pellucid.h"

TEST(Version, TheLibraryAnswersTheVersionOfItsHeader) {
    const char* version = PellucidVersion();
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, PELLUCID_VERSION);
    // The same static string every time: callers may keep the pointer.
    EXPECT_EQ(PellucidVersion(), version);
}

TEST(Version, TheMacrosAgreeWithEachOther) {
    char parts[32];
    std::snprintf(parts, sizeof parts, "%d.%d.%d", PELLUCID_VERSION_MAJOR, PELLUCID_VERSION_MINOR,
                  PELLUCID_VERSION_PATCH);
    EXPECT_EQ(std::string(parts), PELLUCID_VERSION);
    EXPECT_EQ(PELLUCID_VERSION_NUMBER,
              (PELLUCID_VERSION_MAJOR << 16) | (PELLUCID_VERSION_MINOR << 8) | PELLUCID_VERSION_PATCH);
}
