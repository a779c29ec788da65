// SPDX-License-Identifier: Apache-2.0
#include "page_pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace vornex {
namespace {

// Work a worker is woken for: about a quarter of a millisecond of the
// lightest work (AES), a dozen fax pages.
constexpr size_t kWakeBytes = 256u << 10;

size_t Sum(size_t a, size_t b) { return b > static_cast<size_t>(-1) - a ? static_cast<size_t>(-1) : a + b; }

}  // namespace

unsigned PipelineThreads() {
    if (const char* text = std::getenv("VORNEX_THREADS"); text != nullptr && *text != '\0') {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (*end == '\0' && n >= 1 && n <= 64) return static_cast<unsigned>(n);
    }
    const unsigned machine = EngineProcessors();
    return machine > 64 ? 64 : machine;
}

PagePipeline::PagePipeline(unsigned threads) {
    if (threads <= 1) return;
    workers_.reset(new (std::nothrow) EngineThread[threads]);
    if (workers_ != nullptr && asleep_.Ready()) most_workers_ = threads;
}

PagePipeline::~PagePipeline() {
    Retire();
    for (unsigned i = 0; i < started_; ++i) workers_[i].Join();
}

void PagePipeline::Retire() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) return;
        stopping_ = true;
        waiting_.clear();
    }
    if (started_ > 0) asleep_.Release(started_);
}

void PagePipeline::Work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        while (!stopping_ && waiting_.empty()) {
            // Asleep until a release of asleep_ claimed for it (the job
            // may be gone to a worker that was awake: then back to sleep).
            ++idle_;
            hold.unlock();
            asleep_.Acquire();
            hold.lock();
        }
        if (stopping_) return;
        PipelineJob* job = waiting_.front();
        waiting_.pop_front();
        waiting_bytes_ = waiting_.empty() ? 0 : waiting_bytes_ - std::min(job->bytes, waiting_bytes_);
        // More than this worker can soon take: it wakes another, so that
        // the caller need not.
        const bool more = waiting_bytes_ >= kWakeBytes && WakeOne();
        hold.unlock();
        if (more) asleep_.Release();
        job->Run();
        hold.lock();
        job->done = true;
        if (caller_waits_) job_done_.notify_all();
    }
}

bool PagePipeline::WakeOne() {
    if (idle_ == 0) return false;
    --idle_;
    return true;
}

bool PagePipeline::Submit(std::unique_ptr<PipelineJob> job) {
    PipelineJob* raw = job.get();
    bool run_here = most_workers_ == 0;
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        try {
            in_order_.push_back(std::move(job));
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Once retired, whatever still comes runs here.
        if (stopping_) run_here = true;
        if (!run_here) {
            try {
                waiting_.push_back(raw);
            } catch (const std::bad_alloc&) {
                in_order_.pop_back();
                return false;
            }
            waiting_bytes_ = Sum(waiting_bytes_, raw->bytes);
            // Enough work waiting to be worth a worker more: a sleeping one
            // is woken, or, when every one is busy, one more started, up
            // to the most asked for. The first job always starts one.
            if (started_ == 0 || waiting_bytes_ >= kWakeBytes || waiting_.size() * 2 >= Limit()) {
                if (WakeOne())
                    wake = true;
                else if (started_ < most_workers_ && workers_[started_].Start([this] { Work(); }))
                    ++started_;
            }
            // No thread to be had at all: the caller does the work.
            if (started_ == 0) {
                waiting_.pop_back();
                waiting_bytes_ = 0;
                run_here = true;
            }
        }
    }
    if (run_here) {
        // No worker exists that could see this job: no lock is needed to
        // run it, only to mark it done.
        raw->Run();
        std::lock_guard<std::mutex> hold(lock_);
        raw->done = true;
        return true;
    }
    // A semaphore, not a condition variable: signalling one of those can
    // wait for the threads woken before to run.
    if (wake) asleep_.Release();
    return true;
}

std::unique_ptr<PipelineJob> PagePipeline::NextInOrder(bool wait) {
    std::unique_lock<std::mutex> hold(lock_);
    if (in_order_.empty()) return nullptr;
    PipelineJob* oldest = in_order_.front().get();
    if (!oldest->done) {
        if (!wait) return nullptr;
        // The oldest job not begun yet is the caller's own: it would only
        // wait for a worker to wake and do it.
        const bool here = !waiting_.empty() && waiting_.front() == oldest;
        if (here) {
            waiting_.pop_front();
            waiting_bytes_ = waiting_.empty() ? 0 : waiting_bytes_ - std::min(oldest->bytes, waiting_bytes_);
        }
        // The jobs left waiting for more to come get every sleeping worker.
        unsigned woken = 0;
        while (woken < waiting_.size() && WakeOne()) ++woken;
        if (woken > 0) asleep_.Release(woken);
        if (here) {
            hold.unlock();
            oldest->Run();
            hold.lock();
            oldest->done = true;
        } else {
            caller_waits_ = true;
            job_done_.wait(hold, [oldest] { return oldest->done; });
            caller_waits_ = false;
        }
    }
    std::unique_ptr<PipelineJob> job = std::move(in_order_.front());
    in_order_.pop_front();
    return job;
}

void ArrivingBytes::Offer(unsigned char* data, size_t size) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        data_ = data;
        size_ = size;
        moving_ = false;
    }
    changed_.notify_all();
}

void ArrivingBytes::Moving() {
    std::unique_lock<std::mutex> hold(lock_);
    moving_ = true;
    changed_.wait(hold, [this] { return !held_; });
}

void ArrivingBytes::Close(bool keep) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
        kept_ = keep;
        moving_ = false;
    }
    changed_.notify_all();
}

bool ArrivingBytes::Take(size_t from, Piece* piece) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this, from] { return closed_ || (!moving_ && size_ > from); });
    if (closed_ && !kept_) return false;
    held_ = !closed_;  // once closed, the buffer is the job's alone
    *piece = Piece{data_, size_, closed_};
    return true;
}

void ArrivingBytes::Done() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        held_ = false;
    }
    changed_.notify_all();
}

size_t PagePipeline::InFlight() {
    std::lock_guard<std::mutex> hold(lock_);
    return in_order_.size();
}

}  // namespace vornex
