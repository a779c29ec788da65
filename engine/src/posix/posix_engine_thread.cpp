// SPDX-License-Identifier: Apache-2.0
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

#include <cerrno>
#include <new>
#include <thread>
#include <utility>

#include "engine_thread.h"

namespace vornex {

// Runs one piece of work on its own pthread, started away from the starter's processor where
// possible, and wraps an unnamed POSIX semaphore for waiting. Start hands the address of a Native
// to Run on the new thread and keeps it in native_ until Join has waited, so the work outlives its
// use. A null native_ means no thread is held, or that the semaphore could not be made.
struct EngineThread::Native {
    pthread_t thread{};
    std::function<void()> work;
    cpu_set_t allowed{};      // the starter's processors, given back at once
    bool give_back = false;

    static void* Run(void* self) {
        Native& n = *static_cast<Native*>(self);
        // With 0 to 3 allowed and the starter on 2, the thread begins on 0, 1 or 3 and regains 2
        // here, before the work.
        if (n.give_back) pthread_setaffinity_np(pthread_self(), sizeof n.allowed, &n.allowed);
        n.work();
        return nullptr;
    }
};

EngineThread::EngineThread() = default;
EngineThread::~EngineThread() { Join(); }

bool EngineThread::Start(std::function<void()> work) {
    if (native_ != nullptr) return false;
    std::unique_ptr<Native> n(new (std::nothrow) Native);
    if (n == nullptr) return false;
    n->work = std::move(work);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    // Every processor the starter may use but its current one, for the
    // start only. With one processor allowed, or no answer, the system
    // chooses.
    const int here = sched_getcpu();
    if (here >= 0 && here < CPU_SETSIZE && sched_getaffinity(0, sizeof n->allowed, &n->allowed) == 0 &&
        CPU_ISSET(here, &n->allowed) && CPU_COUNT(&n->allowed) > 1) {
        cpu_set_t elsewhere = n->allowed;
        CPU_CLR(here, &elsewhere);
        n->give_back = pthread_attr_setaffinity_np(&attr, sizeof elsewhere, &elsewhere) == 0;
    }
    const bool started = pthread_create(&n->thread, &attr, &Native::Run, n.get()) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return false;
    // Only ownership moves; the Native keeps its address, which Run is already using.
    native_ = std::move(n);
    return true;
}

void EngineThread::Join() {
    if (native_ == nullptr) return;
    pthread_join(native_->thread, nullptr);
    // Freed only after the join, since Run uses it until then; Start may then be called again.
    native_.reset();
}

struct EngineSemaphore::Native {
    sem_t semaphore;
};

EngineSemaphore::EngineSemaphore() {
    std::unique_ptr<Native> n(new (std::nothrow) Native);
    if (n != nullptr && sem_init(&n->semaphore, 0, 0) == 0) native_ = std::move(n);
}

EngineSemaphore::~EngineSemaphore() {
    if (native_ != nullptr) sem_destroy(&native_->semaphore);
}

void EngineSemaphore::Release(unsigned count) {
    for (unsigned i = 0; i < count; ++i) sem_post(&native_->semaphore);
}

void EngineSemaphore::Acquire() {
    // A signal handler can interrupt the wait before a count is taken, so EINTR waits again.
    while (sem_wait(&native_->semaphore) != 0 && errno == EINTR) {
    }
}

unsigned EngineProcessors() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    const unsigned machine = std::thread::hardware_concurrency();
    return machine == 0 ? 1 : machine;
}

}  // namespace vornex
