// SPDX-License-Identifier: Apache-2.0
// A file that another program cuts while the page order query or the append
// open reads it: before each read in turn (faults/fault_shim.h, ShrinkAt)
// the file is truncated, to nothing, to half and to one byte short. Each
// such run must end in PELLUCID_E_READ, never a crash (a shared mapping of
// the file died of SIGBUS here) and never an answer from bytes the file no
// longer holds; the append open writes nothing to the cut file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_shim.h"
#include "pellucid.h"
#include "support/test_files.h"

namespace {

using namespace pellucid_test;

enum class Call { kPageCount, kPageOrder, kAppendOpen };

struct Case {
    const char* name;
    const char* fixture;  // under tests/fixtures
    Call call;
};

const Case kCases[] = {
    {"page count, library layout", "append-library.pdf", Call::kPageCount},
    {"page order, Ghostscript's layout", "append-gs.pdf", Call::kPageOrder},
    {"page count, object streams", "reader/qpdf-objstm.pdf", Call::kPageCount},
    {"append open, library layout (fast route)", "append-library.pdf", Call::kAppendOpen},
    {"append open, qpdf's layout (general update)", "append-qpdf.pdf", Call::kAppendOpen},
    {"append open, object streams (general update)", "reader/qpdf-objstm.pdf", Call::kAppendOpen},
};

int32_t RunCall(Call call, const std::string& path) {
    const std::u16string wide(path.begin(), path.end());
    const auto* w = reinterpret_cast<const PellucidWChar*>(wide.c_str());
    int32_t count = 0;
    switch (call) {
        case Call::kPageCount: return pellucid_faults::Watched([&] { return PellucidGetPageCount(w, &count); });
        case Call::kPageOrder: {
            int32_t n = 0;
            (void)PellucidGetPageCount(w, &n);  // unwatched: the file is whole yet
            if (n <= 0) return -1;
            std::vector<int32_t> out(static_cast<size_t>(n));
            return pellucid_faults::Watched(
                [&] { return PellucidGetPageOrderToBinaryOrder(w, n, out.data()); });
        }
        case Call::kAppendOpen: {
            const int32_t r = pellucid_faults::Watched([&] { return PellucidAppendWriteOpen(path.c_str(), &count); });
            // An open that succeeds is closed without a page: the file stays.
            if (r == PELLUCID_APPEND_FAST) PellucidAppendClose(-1);
            if (r == PELLUCID_APPEND_FIRMWARE) PellucidAppendCloseForKestrelFirmRoute(-1);
            return r;
        }
    }
    return -1;
}

TEST(ShrinkingInput, AFileCutBeforeAnyReadFailsTheReadAndStaysAsItWasCut) {
    const std::string dir = ScratchDir();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string original = ReadFile(std::string(PELLUCID_FIXTURES) + "/" + c.fixture);
        const std::string path = dir + "/file.pdf";
        WriteFile(path, original);
        pellucid_faults::Arm(pellucid_faults::Op::kRead, 0);
        pellucid_faults::Pause();
        const int32_t sound = RunCall(c.call, path);
        const uint64_t reads = pellucid_faults::Count(pellucid_faults::Op::kRead);
        pellucid_faults::Disarm();
        ASSERT_TRUE(sound == PELLUCID_APPEND_FAST || sound == PELLUCID_APPEND_FIRMWARE) << sound;
        ASSERT_GT(reads, 0u);
        for (uint64_t n = 1; n <= reads; ++n) {
            for (const size_t size : {size_t{0}, original.size() / 2, original.size() - 1}) {
                SCOPED_TRACE("cut to " + std::to_string(size) + " bytes before read " + std::to_string(n));
                WriteFile(path, original);
                pellucid_faults::ShrinkAt(n, size);
                pellucid_faults::Pause();
                const int32_t result = RunCall(c.call, path);
                const bool shrank = pellucid_faults::Shrank();
                pellucid_faults::Disarm();
                ASSERT_TRUE(shrank);
                EXPECT_EQ(result, PELLUCID_E_READ);
                EXPECT_EQ(ReadFile(path), original.substr(0, size));
            }
        }
    }
}

}  // namespace
