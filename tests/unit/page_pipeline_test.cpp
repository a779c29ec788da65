// SPDX-License-Identifier: Apache-2.0
// The engine's pool of page workers: every job runs once and comes back in
// the order it went in, whatever the number of threads, the jobs' sizes
// (small ones wait for company before a worker is woken) and whether the
// caller waits for them as it goes or only at the end.
#include <gtest/gtest.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "page_pipeline.h"

namespace {

struct CountedJob : vornex::PipelineJob {
    int number = 0;
    std::atomic<int>* runs = nullptr;
    std::chrono::microseconds work{0};
    void Run() override {
        if (work.count() > 0) std::this_thread::sleep_for(work);
        runs->fetch_add(1);
        ran = true;
    }
    bool ran = false;
};

struct Scenario {
    const char* name;
    unsigned threads;
    int jobs;
    size_t bytes;  // each job's; -1: unknown
    std::chrono::microseconds work;
    bool emit_as_going;  // the caller takes finished jobs after each submit, waiting at the pool's limit
};

TEST(PagePipeline, EveryJobRunsOnceAndComesBackInOrder) {
    using std::chrono::microseconds;
    const size_t unknown = static_cast<size_t>(-1);
    const Scenario scenarios[] = {
        {"no workers", 1, 50, 1000, microseconds(0), true},
        {"small jobs, emitted as they go", 4, 300, 2000, microseconds(0), true},
        {"small jobs, all waited for at the end", 4, 40, 2000, microseconds(20), false},
        {"one small job only", 8, 1, 100, microseconds(0), false},
        {"large jobs", 4, 60, 1u << 20, microseconds(50), true},
        {"jobs of unknown size", 3, 60, unknown, microseconds(10), true},
        {"mixed sizes, many threads", 15, 200, 0, microseconds(5), true},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        std::atomic<int> runs{0};
        vornex::PagePipeline pool(s.threads);
        int next_out = 0;
        auto take = [&](bool wait, size_t limit) {
            while (pool.InFlight() > limit) {
                std::unique_ptr<vornex::PipelineJob> job = pool.NextInOrder(wait);
                if (job == nullptr) return;
                auto& counted = static_cast<CountedJob&>(*job);
                EXPECT_TRUE(counted.ran);
                EXPECT_EQ(counted.number, next_out++);
            }
        };
        for (int i = 0; i < s.jobs; ++i) {
            auto job = std::make_unique<CountedJob>();
            job->number = i;
            job->runs = &runs;
            job->work = s.work;
            job->bytes = s.bytes != 0 ? s.bytes : (i % 3 == 0 ? (512u << 10) : 1500u);
            ASSERT_TRUE(pool.Submit(std::move(job)));
            if (s.emit_as_going) {
                take(false, 0);
                take(true, pool.Limit() - 1);
            }
        }
        take(true, 0);
        EXPECT_EQ(next_out, s.jobs);
        EXPECT_EQ(runs.load(), s.jobs);
        EXPECT_EQ(pool.InFlight(), 0u);
    }
}

// A pool told that no more jobs come still runs one that does (on the
// caller's thread), and is destroyed with jobs it never began.
TEST(PagePipeline, RetiredPoolRunsLateJobsAndDropsUnbegunOnes) {
    std::atomic<int> runs{0};
    {
        vornex::PagePipeline pool(4);
        pool.Retire();
        auto job = std::make_unique<CountedJob>();
        job->runs = &runs;
        job->bytes = 10;
        ASSERT_TRUE(pool.Submit(std::move(job)));
        EXPECT_EQ(runs.load(), 1);
        std::unique_ptr<vornex::PipelineJob> back = pool.NextInOrder(false);
        ASSERT_NE(back, nullptr);
    }
    {
        // Small jobs left waiting for company when the pool goes: they are
        // dropped or finished, never run after the pool is gone.
        vornex::PagePipeline pool(4);
        for (int i = 0; i < 5; ++i) {
            auto job = std::make_unique<CountedJob>();
            job->runs = &runs;
            job->bytes = 10;
            ASSERT_TRUE(pool.Submit(std::move(job)));
        }
    }
    const int after = runs.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(runs.load(), after);
    EXPECT_LE(after, 6);
}

#if defined(__linux__)
// Sized to the processors the process may use (taskset, a container's
// cpuset), not to all the machine has: a worker of the compact kind holds
// a whole page's coefficients, tens of MiB.
TEST(PagePipeline, ThreadsFollowTheProcessorsTheProcessMayUse) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    const char* set = std::getenv("VORNEX_THREADS");
    const std::string kept = set != nullptr ? set : "";
    unsetenv("VORNEX_THREADS");
    EXPECT_EQ(vornex::PipelineThreads(), std::min(64u, static_cast<unsigned>(CPU_COUNT(&before))));
    if (CPU_COUNT(&before) >= 2) {
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
            if (CPU_ISSET(cpu, &before)) CPU_SET(cpu, &two), ++n;
        ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
        EXPECT_EQ(vornex::PipelineThreads(), 2u);
        setenv("VORNEX_THREADS", "5", 1);
        EXPECT_EQ(vornex::PipelineThreads(), 5u) << "the variable still decides";
        ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    }
    if (set != nullptr) setenv("VORNEX_THREADS", kept.c_str(), 1);
    else unsetenv("VORNEX_THREADS");
}
#endif

}  // namespace
