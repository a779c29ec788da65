// SPDX-License-Identifier: Apache-2.0
// Windows spreads new threads over idle processors itself: a plain
// std::thread (winpthreads, linked in statically). The semaphore is the
// system's own.
#include <windows.h>

#include <climits>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "engine_thread.h"

namespace vornex {

// Runs one piece of work on a std::thread and wraps a Windows semaphore for waiting. Start stores
// the Native in native_ only once the thread exists, and Join waits and clears it, so a further
// Join does nothing and Start can be used again. The semaphore begins at zero, so Acquire blocks
// until Release adds a count.
struct EngineThread::Native {
    std::thread thread;
};

EngineThread::EngineThread() = default;
EngineThread::~EngineThread() { Join(); }

bool EngineThread::Start(std::function<void()> work) {
    if (native_ != nullptr) return false;
    std::unique_ptr<Native> n(new (std::nothrow) Native);
    if (n == nullptr) return false;
    try {
        // The constructor reports failure by throwing; both handlers turn that into false, with
        // native_ still null.
        n->thread = std::thread(std::move(work));
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    native_ = std::move(n);
    return true;
}

void EngineThread::Join() {
    if (native_ == nullptr) return;
    // Must precede the reset: destroying a std::thread that is still joinable ends the process.
    native_->thread.join();
    native_.reset();
}

struct EngineSemaphore::Native {
    HANDLE semaphore = nullptr;
};

EngineSemaphore::EngineSemaphore() {
    std::unique_ptr<Native> n(new (std::nothrow) Native);
    if (n == nullptr) return;
    n->semaphore = CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr);
    if (n->semaphore != nullptr) native_ = std::move(n);
}

EngineSemaphore::~EngineSemaphore() {
    if (native_ != nullptr) CloseHandle(native_->semaphore);
}

void EngineSemaphore::Release(unsigned count) {
    // ReleaseSemaphore rejects a count of zero, so that case is skipped.
    if (count > 0) ReleaseSemaphore(native_->semaphore, static_cast<LONG>(count), nullptr);
}

void EngineSemaphore::Acquire() { WaitForSingleObject(native_->semaphore, INFINITE); }

unsigned EngineProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        unsigned count = 0;
        // Each step clears the lowest set bit: 1011 becomes 1010, 1000, then 0, giving 3.
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine == 0 ? 1 : machine;
}

}  // namespace vornex
