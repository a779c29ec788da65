// SPDX-License-Identifier: Apache-2.0
// The file owner: the file is closed exactly when its last owner goes, and
// never by an owner it was moved away from or released by. A writer's open
// is refused while anyone holds the file (readers share it only with
// readers), so whether it succeeds shows whether the first is still open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "platform/owned_file.h"

using namespace pellucid;

namespace {

// A folder per test, since ctest runs each test as its own process.
std::string MakeFile(const char* name) {
    namespace fs = std::filesystem;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::temp_directory_path() / "pellucid-owned-file" / (info ? info->name() : "global");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << "bytes";
    return path;
}

bool StillHeld(const std::string& path) {
    platform::OwnedFile probe(platform::OpenForReadWrite(path.c_str()));
    return !probe.IsOpen();
}

}  // namespace

TEST(OwnedFile, ClosesWhenItsLastOwnerGoes) {
    const std::string path = MakeFile("owned.bin");
    {
        platform::OwnedFile first(platform::OpenForRead(path.c_str()));
        ASSERT_TRUE(first.IsOpen());
        platform::OwnedFile second(std::move(first));
        EXPECT_FALSE(first.IsOpen()) << "a moved-from owner holds nothing";
        EXPECT_TRUE(StillHeld(path));
        platform::OwnedFile third;
        third = std::move(second);
        EXPECT_TRUE(StillHeld(path));
    }
    EXPECT_FALSE(StillHeld(path));
}

TEST(OwnedFile, ResetClosesAndReleaseHandsTheFileOn) {
    const std::string path = MakeFile("released.bin");
    platform::OwnedFile owner(platform::OpenForRead(path.c_str()));
    ASSERT_TRUE(owner.IsOpen());
    owner.Reset();
    EXPECT_FALSE(owner.IsOpen());
    EXPECT_FALSE(StillHeld(path));

    owner = platform::OwnedFile(platform::OpenForRead(path.c_str()));
    const platform::FileHandle handle = owner.Release();
    EXPECT_FALSE(owner.IsOpen());
    EXPECT_TRUE(StillHeld(path)) << "released, not closed";
    platform::OwnedFile taker(handle);
    taker = platform::OwnedFile();  // assigning an empty owner closes the file
    EXPECT_FALSE(StillHeld(path));
}
