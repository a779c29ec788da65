// SPDX-License-Identifier: Apache-2.0
// Paths that name something other than a regular file (a FIFO, a device),
// and images that other readers hold, through the C interface. POSIX only:
// the Win32 side of the same rules is in the platform layer's tests.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "pellucid.h"
#include "support/test_files.h"

using namespace pellucid_test;

namespace {

const ImageInfo kJpeg{PELLUCID_IMAGE_JPEG, 16, 16, 72, 72};

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Nothing here may wait: a FIFO opened the ordinary way blocks until its
// other end is opened, which no one here does.
class SpecialPaths : public testing::Test {
protected:
    void SetUp() override {
        fifo_ = ScratchPath("fifo");
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0666), 0);
        start_ = std::chrono::steady_clock::now();
        ::alarm(60);  // a hang ends the test program rather than the run
    }
    void TearDown() override {
        ::alarm(0);
        EXPECT_LT(std::chrono::steady_clock::now() - start_, std::chrono::seconds(10));
    }
    std::string fifo_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

TEST_F(SpecialPaths, AFifoOrDeviceAsTheImageFailsThePage) {
    const std::string pdf = ScratchPath("out.pdf");
    const DocumentDate date{2024, 5, 17, 10, 30, 0, 0};
    for (const std::string& image : {fifo_, std::string("/dev/zero")}) {
        ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
        ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &date, PELLUCID_CREATOR_DEFAULT), 1);
        EXPECT_EQ(PellucidFileWrite(image.c_str(), &kJpeg), 0) << image;
        PellucidClose();
    }
}

TEST_F(SpecialPaths, AFifoOrDeviceAsTheOutputIsRefused) {
    for (const std::string& out : {fifo_, std::string("/dev/null")}) {
        EXPECT_EQ(PellucidOpenOverWrite(out.c_str(), 1), 0) << out;
        EXPECT_EQ(PellucidOpenOverWrite(out.c_str(), 0), 0) << out;
        int32_t count = -1;
        EXPECT_EQ(PellucidAppendWriteOpen(out.c_str(), &count), PELLUCID_E_OPEN_FILE) << out;
        EXPECT_EQ(count, -1);
        const std::u16string wide = Wide(out);
        int32_t order[1] = {-1};
        EXPECT_EQ(PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(wide.c_str()), 1, order),
                  PELLUCID_E_OPEN_FILE)
            << out;
        // Nothing is left open: a real document still opens.
        const std::string pdf = ScratchPath("after.pdf");
        EXPECT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
        PellucidClose();
    }
    struct stat st;
    ASSERT_EQ(::stat(fifo_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it was";
}

// Two conversions that share one image (a cover page, a logo) both read it;
// a process writing the image keeps the library out.
TEST(SharedImages, AnImageOtherReadersHoldIsReadAndOneAWriterHoldsIsNot) {
    const std::string image = ScratchPath("cover.jpg");
    WriteFile(image, TinyJpeg(16, 16, 3));
    const std::string pdf = ScratchPath("out.pdf");
    const DocumentDate date{2024, 5, 17, 10, 30, 0, 0};
    const int other = ::open(image.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    for (int lock : {LOCK_SH, LOCK_EX}) {
        ASSERT_EQ(::flock(other, lock | LOCK_NB), 0);
        ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
        ASSERT_EQ(PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &date, PELLUCID_CREATOR_DEFAULT), 1);
        EXPECT_EQ(PellucidFileWrite(image.c_str(), &kJpeg), lock == LOCK_SH ? 1 : 0)
            << (lock == LOCK_SH ? "beside another reader" : "beside a writer");
        PellucidClose();
        ::flock(other, LOCK_UN);
    }
    ::close(other);
}

// Conversions running side by side, all of them using one image for every
// page: none may fail for the others' reads.
TEST(SharedImages, ParallelConversionsOfOneImageAllSucceed) {
    const std::string image = ScratchPath("logo.jpg");
    WriteFile(image, TinyJpeg(16, 16, 3));
    const DocumentDate date{2024, 5, 17, 10, 30, 0, 0};
    constexpr int kConversions = 8, kPages = 50;
    pid_t children[kConversions];
    for (int i = 0; i < kConversions; ++i) {
        const std::string pdf = ScratchPath("out-" + std::to_string(i) + ".pdf");
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            bool ok = PellucidOpenOverWrite(pdf.c_str(), 1) == 1 &&
                      PellucidSetupId(PELLUCID_MODE_PLAIN, nullptr, &date, PELLUCID_CREATOR_DEFAULT) == 1;
            for (int page = 0; ok && page < kPages; ++page) ok = PellucidFileWrite(image.c_str(), &kJpeg) == 1;
            ok = PellucidClose() == 1 && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (int i = 0; i < kConversions; ++i) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "conversion " << i;
    }
}

#endif  // _WIN32
