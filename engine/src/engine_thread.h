// SPDX-License-Identifier: Apache-2.0
// The engine's threads. A thread started here begins on another processor
// than the one that starts it, where the system lets us say so: some
// kernels put a new thread on its starter's processor and leave it there
// for milliseconds, so that the two take turns instead of running side by
// side (measured: a 0.7 ms piece of work beside another took 1.5 ms). Once
// running, the thread may go wherever the system likes. And a semaphore
// for threads to sleep on. A POSIX backend in src/posix/, a std::thread and
// Win32 one in src/win32/.
#pragma once

#include <functional>
#include <memory>

namespace vornex {

class EngineThread {
public:
    EngineThread();
    ~EngineThread();  // joins a thread still running
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // Runs work (which must not throw) on a new thread; false, with work
    // not run, when the system gives no thread or no memory.
    bool Start(std::function<void()> work);
    // Waits for the work to finish; nothing when none was started.
    void Join();
    bool Started() const { return native_ != nullptr; }

    struct Native;  // the backend's

private:
    std::unique_ptr<Native> native_;
};

// A counting semaphore whose Release never waits: a condition variable's
// signal can wait for the threads it woke before to run (glibc), and the
// standard library's semaphore loses wake-ups where it has no futex (the
// MinGW one). Not Ready when the system gives none: then nobody may wait
// on it.
class EngineSemaphore {
public:
    EngineSemaphore();
    ~EngineSemaphore();
    EngineSemaphore(const EngineSemaphore&) = delete;
    EngineSemaphore& operator=(const EngineSemaphore&) = delete;

    bool Ready() const { return native_ != nullptr; }
    void Release(unsigned count = 1);
    void Acquire();

    struct Native;  // the backend's

private:
    std::unique_ptr<Native> native_;
};

// The processors this process may run on: the ones its affinity allows
// (taskset, a container's cpuset), not all the machine has; at least 1.
unsigned EngineProcessors();

}  // namespace vornex
