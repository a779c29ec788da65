// SPDX-License-Identifier: Apache-2.0
// A fault injector linked into the fault-injection and result-code test
// programs. It takes the place of the C library's read, pread, write,
// lseek, fstat, close, rename and fsync and of malloc, calloc, realloc and
// operator new for the whole process (the program's own definitions come
// before those of every shared library, libpellucid and the engine
// included), and while a call under
// test runs it counts each kind of operation and can make the Nth one fail
// the way the system fails it (-1 with EIO, ENOSPC or EINVAL; a null pointer, or
// std::bad_alloc from operator new). A failed close still releases the
// descriptor, as Linux's close does. It also wraps pthread_create, to tell
// a new thread's set-up from the work it was started for.
#pragma once

#include <cstdint>

namespace pellucid_faults {

enum class Op { kRead, kWrite, kSeek, kSize, kClose, kRename, kAlloc, kFlush };
inline constexpr int kOpKinds = 8;
const char* OpName(Op op);

// Starts watching: counts from zero, and (with n > 0) fails the nth
// operation of kind op from here on; n = 0 only counts.
void Arm(Op op, uint64_t n);
// Stops counting and failing (the test's own work between calls is not
// watched).
void Pause();
void Resume();
void Disarm();

// Starts watching as Arm(op, 0) does, and before the nth read from here on
// cuts the file it reads to size bytes, as another program would.
void ShrinkAt(uint64_t n, uint64_t size);
bool Shrank();          // the cut has been made

uint64_t Count(Op op);  // operations seen since Arm
// Allocations since Arm that were let through uncounted because the code
// asking cannot survive a failure: those libtiff makes itself (it crashes
// or leaks), and those of a new thread's set-up before its start routine
// runs (the sanitizer runtime aborts there).
uint64_t SparedInLibtiff();
uint64_t SparedInThreadSetUp();
bool Fired();           // the armed fault has been injected
// The file the injected fault hit (read, write, seek, size query, close),
// as /proc names it; empty for the others.
const char* FiredOn();

// Runs f with the injector watching, and answers what f answers.
template <typename F>
auto Watched(F f) {
    Resume();
    auto result = f();
    Pause();
    return result;
}

}  // namespace pellucid_faults
