// SPDX-License-Identifier: Apache-2.0
// Pages worked on by a pool of threads and handed back in the order they
// came: the image work of one page (JPEG optimisation, Group 4 recoding,
// Flate, encryption) never depends on another page, but the document is
// written in page order by one thread, so its bytes do not depend on how
// many threads there are or which finished first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "engine_thread.h"

namespace vornex {

// What the pool works on: one page, owned by the pipeline from Submit until
// NextInOrder hands it back.
struct PipelineJob {
    virtual ~PipelineJob() = default;
    virtual void Run() = 0;  // must not throw
    // The bytes the job works on, roughly: small jobs are handed to a
    // sleeping worker a few at a time (see Submit). Unknown: at once.
    size_t bytes = static_cast<size_t>(-1);
    bool done = false;  // guarded by the pipeline's lock
};

class PagePipeline {
public:
    // threads <= 1: every job runs inside Submit, on the caller's thread.
    // Otherwise up to that many workers, each started when a job finds no
    // idle one (a short document of small pages starts one or two, not one
    // per processor).
    explicit PagePipeline(unsigned threads);
    ~PagePipeline();  // jobs not yet started are dropped; running ones finish first
    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    // No job comes any more (every one is handed back): the workers leave
    // now, and the destructor only joins them. Jobs not yet begun are
    // dropped.
    void Retire();

    // Queues the job (or runs it, without workers). False when no memory.
    // A worker that is awake takes it when it is free. A sleeping one is
    // woken (or a new one started) only once the jobs waiting hold enough
    // work to be worth it: waking a thread costs the caller a system call,
    // and on a virtual machine a trip to the host, which for small pages
    // is as long as the page's own work. A caller that waits for a job
    // (NextInOrder) wakes the workers for the rest first.
    bool Submit(std::unique_ptr<PipelineJob> job);
    // The oldest job once it is done; with wait, waits for it (or, when no
    // worker has begun it, runs it on the caller's thread). Null when
    // nothing is in flight, or (without wait) the oldest is not done yet.
    std::unique_ptr<PipelineJob> NextInOrder(bool wait);
    size_t InFlight();
    // Pages allowed in flight at once: two per worker, so that every
    // worker has the next page ready while memory stays bounded.
    size_t Limit() const { return most_workers_ == 0 ? 1 : 2 * size_t{most_workers_}; }
    unsigned Threads() const { return most_workers_ == 0 ? 1 : most_workers_; }
    // Whether jobs run on workers (false: inside Submit).
    bool Parallel() const { return most_workers_ != 0; }

private:
    void Work();

    bool WakeOne();  // claims a sleeping worker for a release of asleep_

    std::mutex lock_;
    EngineSemaphore asleep_;  // sleeping workers wait here
    std::condition_variable job_done_;
    bool caller_waits_ = false;  // on job_done_
    std::deque<std::unique_ptr<PipelineJob>> in_order_;  // every job in flight, oldest first
    std::deque<PipelineJob*> waiting_;                  // not yet started
    size_t waiting_bytes_ = 0;                          // their bytes
    bool stopping_ = false;
    unsigned most_workers_ = 0;  // 0: no workers, every job inside Submit
    size_t idle_ = 0;            // workers asleep that no release has claimed
    std::unique_ptr<EngineThread[]> workers_;  // most_workers_ of them
    unsigned started_ = 0;                     // how many of them run
};

// A page's bytes while they are still arriving, shared between the caller
// that adds them and a job that works on them as they come (the secure
// kind encrypts a page while the next 64 KiB are read, not after the whole
// page). The caller offers the buffer as it stands; the job takes pieces of
// it and gives each back when done, so the caller moves the buffer (to
// grow it) only while the job holds none. One lock per offer, not per
// chunk: the caller offers every few dozen KiB.
class ArrivingBytes {
public:
    // The caller's side. Offer: the buffer and how much of it holds bytes
    // (only ever more). Moving: waits until the job holds no piece; the
    // buffer may then move, and the next Offer tells where it went.
    void Offer(unsigned char* data, size_t size);
    void Moving();
    // No more bytes will come; keep false: the page is dropped, the job
    // stops as soon as it can.
    void Close(bool keep);

    // The job's side: waits until more than `from` bytes have come and the
    // buffer is not moving, or until the page is closed. Answers the
    // buffer and its size then (held until Done), and whether it is the
    // last; false when the page was dropped.
    struct Piece {
        unsigned char* data = nullptr;
        size_t size = 0;
        bool last = false;
    };
    bool Take(size_t from, Piece* piece);
    void Done();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    unsigned char* data_ = nullptr;
    size_t size_ = 0;
    bool moving_ = false, held_ = false, closed_ = false, kept_ = true;
};

// Threads for one document: the processors the process may use (at most
// 64), or VORNEX_THREADS when it is set to a number from 1 to 64.
unsigned PipelineThreads();

}  // namespace vornex
