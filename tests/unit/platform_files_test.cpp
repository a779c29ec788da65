// SPDX-License-Identifier: Apache-2.0
// The file contract of the platform layer, the same on every backend:
// readers share a file with readers only, writers have it alone, opens say
// why they failed, take nothing but regular files, and never empty a file
// they could not take.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <chrono>
#ifndef _WIN32
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/platform.h"

using namespace pellucid;

namespace {

namespace fs = std::filesystem;

// A folder per test, since ctest runs each test as its own process.
std::string ScratchDir() {
    // Remembers the folder already prepared in this process. The first call in a test clears what
    // an earlier run left; later calls return the same folder untouched, so a test can ask for
    // several paths without losing its files.
    static std::string current;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::temp_directory_path() / "pellucid-platform-files" / (info ? info->name() : "global");
    if (current != dir.string()) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        current = dir.string();
    }
    return current;
}

std::string ScratchPath(const std::string& name) { return ScratchDir() + "/" + name; }

// Replaces the whole content. The stream closes at the end of the statement, so it does not hold
// the file when a platform open follows.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A missing file and an empty one both give an empty text, so a comparison with an empty text does
// not prove that the file exists.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// One way of opening, with its name for failure messages. The lambdas capture nothing and so
// convert to plain function pointers, which lets a test tell the cases apart by comparing them.
struct OpenCase {
    const char* what;
    platform::FileHandle (*open)(const std::string& path, platform::OpenError* error);
};

// The order matters: the sharing test takes entry 0 as the reader and entry 2 as the one that
// empties the file. New cases belong at the end.
const OpenCase kOpens[] = {
    {"read", [](const std::string& p, platform::OpenError* e) { return platform::OpenForRead(p.c_str(), e); }},
    {"read-write",
     [](const std::string& p, platform::OpenError* e) { return platform::OpenForReadWrite(p.c_str(), e); }},
    {"replace",
     [](const std::string& p, platform::OpenError* e) { return platform::CreateForWrite(p.c_str(), true, e); }},
};

}  // namespace

// Two readers share a file (two conversions using one cover image); every
// other pair is a sharing violation, so a writer never changes a file that
// someone reads, nor a reader sees one half-written.
TEST(PlatformFiles, ASecondOpenOfAHeldFileIsASharingViolationUnlessBothRead) {
    const std::string path = ScratchPath("held.bin");
    WriteFile(path, "held bytes");
    // Three holders against three second opens make nine pairs, of which only read then read may
    // succeed.
    for (const OpenCase& holder : kOpens) {
        // Restores the content for each holder, since the replacing one empties the file.
        WriteFile(path, "held bytes");
        // Starts at a value that is not expected, so a successful open has to set kNone itself.
        platform::OpenError error = platform::OpenError::kOther;
        platform::FileHandle first = holder.open(path, &error);
        ASSERT_TRUE(platform::IsOpenFile(first)) << holder.what;
        EXPECT_EQ(error, platform::OpenError::kNone);
        for (const OpenCase& second : kOpens) {
            const bool both_read = holder.open == kOpens[0].open && second.open == kOpens[0].open;
            platform::FileHandle h = second.open(path, &error);
            EXPECT_EQ(platform::IsOpenFile(h), both_read) << holder.what << " then " << second.what;
            EXPECT_EQ(error, both_read ? platform::OpenError::kNone : platform::OpenError::kSharing)
                << holder.what << " then " << second.what;
            // Reached after refused opens too, so Close is also handed handles that are not open.
            platform::Close(h);
        }
        platform::Close(first);
        // Only the holder itself may have emptied the file.
        const bool holder_replaced = holder.open == kOpens[2].open;
        // While a reader holds the file, the refused replacing open must leave all ten bytes. An
        // open that truncated first and asked for the lock afterwards would fail here.
        EXPECT_EQ(ReadFile(path), holder_replaced ? "" : "held bytes") << holder.what;
    }
}

// Nothing but a regular file is opened, and no open waits for a FIFO's
// other end or a device.
TEST(PlatformFiles, FifosAndDevicesAreRefusedWithoutWaiting) {
#ifdef _WIN32
    const std::string device = "NUL";
    std::vector<std::string> specials = {device};
#else
    const std::string fifo = ScratchPath("fifo");
    // No process opens the other end, so a plain blocking open for reading or for writing would
    // wait. The mode grants reading and writing, which keeps the refusal from being one of
    // permission.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    std::vector<std::string> specials = {fifo, "/dev/null"};
#endif
    for (const std::string& path : specials) {
        // One time span covers all three ways of opening the same path.
        const auto start = std::chrono::steady_clock::now();
        for (const OpenCase& open : kOpens) {
            // Set anew for each open, so a kNotRegular left by the previous one cannot pass for
            // this one's answer.
            platform::OpenError error = platform::OpenError::kNone;
            platform::FileHandle h = open.open(path, &error);
            EXPECT_FALSE(platform::IsOpenFile(h)) << path << ", " << open.what;
            EXPECT_EQ(error, platform::OpenError::kNotRegular) << path << ", " << open.what;
            platform::Close(h);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << path;
    }
}

#ifndef _WIN32
// A reader's shared lock admits other readers and keeps writers out; the
// lock of another process is what the open meets.
TEST(PlatformFiles, ReadersTakeASharedLock) {
    const std::string path = ScratchPath("shared.bin");
    WriteFile(path, "image");
    platform::FileHandle reader = platform::OpenForRead(path.c_str());
    ASSERT_TRUE(platform::IsOpenFile(reader));
    // A flock lock belongs to the open file description, so this separate open conflicts with the
    // reader's lock as another process would, although both are in one process.
    const int other = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0) << "another reader";
    // This asks to turn the shared lock just gained into an exclusive one. A descriptor does not
    // conflict with its own lock, so the refusal comes from the reader's. LOCK_NB makes both calls
    // return at once instead of waiting.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "a writer";
    ::close(other);
    platform::Close(reader);
}
#endif

TEST(PlatformFiles, OpenFailuresSayWhy) {
    const std::string existing = ScratchPath("there.bin");
    WriteFile(existing, "x");
    // One variable serves every case. Each expects a different code, so a value left over from the
    // case before cannot satisfy the next check.
    platform::OpenError error = platform::OpenError::kNone;
    EXPECT_FALSE(platform::IsOpenFile(platform::OpenForRead(ScratchPath("missing.bin").c_str(), &error)));
    EXPECT_EQ(error, platform::OpenError::kNotFound);
    // With replace false an existing file is a failure; the last line of the test checks that its
    // content survived the attempt.
    EXPECT_FALSE(platform::IsOpenFile(platform::CreateForWrite(existing.c_str(), false, &error)));
    EXPECT_EQ(error, platform::OpenError::kExists);
    EXPECT_FALSE(platform::IsOpenFile(platform::OpenForReadWrite(ScratchDir().c_str(), &error)));
    EXPECT_EQ(error, platform::OpenError::kIsDirectory);
    EXPECT_FALSE(platform::IsOpenFile(platform::OpenForRead("", &error)));
    EXPECT_EQ(error, platform::OpenError::kBadName);
    EXPECT_EQ(ReadFile(existing), "x");
}

TEST(PlatformFiles, AFileWithoutWritePermissionIsRefusedForWriting) {
    const std::string path = ScratchPath("read-only.bin");
    WriteFile(path, "old");
    // Replaces all permission bits, leaving nobody a write bit. The file is written before this,
    // while that is still possible.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    platform::OpenError error = platform::OpenError::kNone;
    EXPECT_FALSE(platform::IsOpenFile(platform::CreateForWrite(path.c_str(), true, &error)));
    EXPECT_EQ(error, platform::OpenError::kAccess);
    EXPECT_FALSE(platform::IsOpenFile(platform::OpenForReadWrite(path.c_str(), &error)));
    EXPECT_EQ(error, platform::OpenError::kAccess);
    platform::FileHandle reader = platform::OpenForRead(path.c_str(), &error);
    EXPECT_TRUE(platform::IsOpenFile(reader)) << "reading is still allowed";
    platform::Close(reader);
    // Adds the owner's write bit to the present ones instead of replacing them, so the file
    // remains readable for the check below.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(ReadFile(path), "old");
}

#ifndef _WIN32
// A file the open creates is written even when the umask leaves it no
// write bit; nothing is left behind as an empty file that failed to open.
TEST(PlatformFiles, ANewFileIsWritableWhateverTheUmask) {
    // The umask belongs to the whole process. A file asked for with mode 0666 would get 0666 &
    // ~0222 = 0444, with no write bit for anyone, yet the handle that creates it must be able to
    // write.
    const mode_t previous = ::umask(0222);
    for (bool replace : {false, true}) {
        const std::string path = ScratchDir() + (replace ? "/replaced.pdf" : "/new.pdf");
        platform::FileHandle out = platform::CreateForWrite(path.c_str(), replace);
        // The checks in this loop do not abort the test, so the old umask is put back even when
        // one fails.
        EXPECT_TRUE(platform::IsOpenFile(out)) << path;
        uint32_t written = 0;
        EXPECT_TRUE(platform::Write(out, "abc", 3, &written)) << path;
        platform::Close(out);
    }
    ::umask(previous);
}
#endif

TEST(PlatformFiles, SizeSeekReadAndWrite) {
    const std::string path = ScratchPath("data.bin");
    platform::FileHandle out = platform::CreateForWrite(path.c_str(), false);
    ASSERT_TRUE(platform::IsOpenFile(out));
    uint32_t written = 0;
    ASSERT_TRUE(platform::Write(out, "0123456789", 10, &written));
    EXPECT_EQ(written, 10u);
    uint32_t size = 0, at = 0;
    ASSERT_TRUE(platform::FileSize(out, &size));
    EXPECT_EQ(size, 10u);
    // Writing moves the position along: after ten bytes at the start it stands at 10.
    ASSERT_TRUE(platform::Tell(out, &at));
    EXPECT_EQ(at, 10u);
    // A writer has the file alone, so the open for reading below would be a sharing violation
    // without this.
    platform::Close(out);

    platform::FileHandle in = platform::OpenForRead(path.c_str());
    ASSERT_TRUE(platform::IsOpenFile(in));
    ASSERT_TRUE(platform::Seek(in, 6));
    char buffer[8] = {};
    uint32_t got = 0;
    // From position 6 only four bytes remain for a buffer of eight. Read still succeeds and
    // reports the short count, which is why the text is built with that length.
    ASSERT_TRUE(platform::Read(in, buffer, sizeof buffer, &got));
    EXPECT_EQ(std::string(buffer, got), "6789");
    // At the end Read succeeds with a count of 0, so callers recognise the end by the count and
    // not by the result.
    ASSERT_TRUE(platform::Read(in, buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 0u) << "the end of the file";
    ASSERT_TRUE(platform::Seek(in, 2));
    // From position 2 exactly eight bytes remain. This takes them all, and the next call fails for
    // lack of a single byte: unlike Read, ReadExact treats a short read as failure.
    EXPECT_TRUE(platform::ReadExact(in, buffer, 8));
    EXPECT_FALSE(platform::ReadExact(in, buffer, 1));
    platform::Close(in);
}

TEST(PlatformFiles, WideNamesOutsideAscii) {
    const std::string folder = ScratchDir();
    // Turns each byte of the folder path into one UTF-16 unit, which gives the right name as long
    // as that path is ASCII.
    std::u16string wide(folder.begin(), folder.end());
    wide += u"/\u00C4rger-\u65E5\u672C.bin";
    const auto* name = reinterpret_cast<const PellucidWChar*>(wide.c_str());
    platform::FileHandle out = platform::CreateForWriteWide(name, false);
    ASSERT_TRUE(platform::IsOpenFile(out));
    uint32_t written = 0;
    EXPECT_TRUE(platform::Write(out, "abc", 3, &written));
    platform::Close(out);
    // Finding three bytes here shows that creating and reopening turn the wide name into the same
    // file name.
    platform::FileHandle again = platform::OpenForReadWriteWide(name);
    ASSERT_TRUE(platform::IsOpenFile(again));
    uint32_t size = 0;
    EXPECT_TRUE(platform::FileSize(again, &size));
    EXPECT_EQ(size, 3u);
    platform::Close(again);
    platform::OpenError error = platform::OpenError::kNone;
    // Creating without replace must meet the file made above, so the existence check has to work
    // on the converted name as well.
    EXPECT_FALSE(platform::IsOpenFile(platform::CreateForWriteWide(name, false, &error)));
    EXPECT_EQ(error, platform::OpenError::kExists);
}

TEST(PlatformFiles, IdleAndNullHandlesAreNotOpenFiles) {
    EXPECT_FALSE(platform::IsOpenFile(platform::kInvalidFile));
#ifdef _WIN32
    // Checked on Windows only: elsewhere a handle of 0 can be a real descriptor, that of standard
    // input.
    EXPECT_FALSE(platform::IsOpenFile(0)) << "a null HANDLE";
#endif
}
