// SPDX-License-Identifier: Apache-2.0
#include "fault_shim.h"

#include <dlfcn.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// The allocator underneath: AddressSanitizer's when the program is built
// with it (so that its leak and use-after-free checks keep working), else
// the C library's own.
extern "C" {
void* __interceptor_malloc(size_t) __attribute__((weak));
void* __interceptor_calloc(size_t, size_t) __attribute__((weak));
void* __interceptor_realloc(void*, size_t) __attribute__((weak));
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
}

namespace pellucid_faults {
namespace {

struct State {
    bool watching = false;
    Op armed_op = Op::kRead;
    uint64_t armed_n = 0;
    bool fired = false;
    uint64_t counts[kOpKinds] = {};
    uint64_t spared_libtiff = 0, spared_thread_set_up = 0;
    char fired_on[512] = {};
    uint64_t shrink_at = 0, shrink_to = 0;
    bool shrank = false;
};
State state;

// Answers whether this operation (on descriptor fd, if any) is the one to
// fail.
bool Fail(Op op, int fd = -1) {
    if (!state.watching) return false;
    const uint64_t n = ++state.counts[static_cast<int>(op)];
    if (state.armed_n != 0 && op == state.armed_op && n == state.armed_n) {
        state.fired = true;
        if (fd >= 0) {
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            const ssize_t got = ::readlink(link, state.fired_on, sizeof state.fired_on - 1);
            state.fired_on[got > 0 ? got : 0] = '\0';
        }
        return true;
    }
    return false;
}

// Before the read Fail just counted: the cut ShrinkAt asked for, of the
// file behind fd, by its name (as another program would make it).
void ShrinkBeforeRead(int fd) {
    if (!state.watching || state.shrink_at == 0 || state.counts[static_cast<int>(Op::kRead)] != state.shrink_at)
        return;
    char link[64], path[512];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t got = ::readlink(link, path, sizeof path - 1);
    if (got <= 0) return;
    path[got] = '\0';
    state.shrank = ::truncate(path, static_cast<off_t>(state.shrink_to)) == 0;
}

// Whether this thread runs code of the program's own: false while the
// thread library (and the sanitizer runtime, which aborts when it gets no
// memory there) sets a new thread up, true from its start routine on, and
// for the main thread.
thread_local bool t_running = false;
__attribute__((constructor)) void MainThreadRuns() { t_running = true; }

// Allocations never made to fail, because the code asking cannot survive
// it: libtiff 4.5 crashes (in TIFFReadDirectory) and leaks (blocks of
// _TIFFCheckRealloc) when its own allocations fail, so an allocation whose
// caller is in libtiff's shared object is let through; and so is every
// allocation of a thread's set-up, before its start routine runs. Kept out
// of line: the C library allocates before AddressSanitizer has set up the
// shadow memory that a frame holding Dl_info needs, and the allocator
// itself must then touch none.
__attribute__((noinline)) bool Spared(void* caller) {
    if (!t_running) {
        ++state.spared_thread_set_up;
        return true;
    }
    Dl_info info{};
    if (caller == nullptr || ::dladdr(caller, &info) == 0) return false;
    if (info.dli_fname == nullptr || std::strstr(info.dli_fname, "libtiff") == nullptr) return false;
    ++state.spared_libtiff;
    return true;
}

// Fail for an allocation: those the caller cannot survive are only
// counted as spared.
bool FailAlloc(void* caller) {
    if (!state.watching) return false;
    if (Spared(caller)) return false;
    return Fail(Op::kAlloc);
}

template <typename T>
T Next(const char* name) {
    void* f = ::dlsym(RTLD_NEXT, name);
    if (f == nullptr) {
        std::fprintf(stderr, "fault injector: no %s underneath\n", name);
        std::abort();
    }
    return reinterpret_cast<T>(f);
}

void* RealMalloc(size_t size) { return __interceptor_malloc ? __interceptor_malloc(size) : __libc_malloc(size); }
void RealFree(void* block) { std::free(block); }

}  // namespace

const char* OpName(Op op) {
    switch (op) {
        case Op::kRead: return "read";
        case Op::kWrite: return "write";
        case Op::kSeek: return "seek";
        case Op::kSize: return "size query";
        case Op::kClose: return "close";
        case Op::kRename: return "rename";
        case Op::kAlloc: return "allocation";
        case Op::kFlush: return "flush";
    }
    return "?";
}

void Arm(Op op, uint64_t n) {
    state = State{};
    state.armed_op = op;
    state.armed_n = n;
}
void ShrinkAt(uint64_t n, uint64_t size) {
    state = State{};
    state.shrink_at = n;
    state.shrink_to = size;
}
bool Shrank() { return state.shrank; }
void Pause() { state.watching = false; }
void Resume() { state.watching = true; }
void Disarm() { state = State{}; }
uint64_t Count(Op op) { return state.counts[static_cast<int>(op)]; }
uint64_t SparedInLibtiff() { return state.spared_libtiff; }
uint64_t SparedInThreadSetUp() { return state.spared_thread_set_up; }
bool Fired() { return state.fired; }
const char* FiredOn() { return state.fired_on; }

}  // namespace pellucid_faults

// The project builds with hidden symbols; these must be seen by every
// library the program loads.
#define INTERPOSED __attribute__((visibility("default")))

using pellucid_faults::Fail;
using pellucid_faults::FailAlloc;
using pellucid_faults::ShrinkBeforeRead;
using pellucid_faults::Next;
using pellucid_faults::Op;

extern "C" {

INTERPOSED ssize_t read(int fd, void* data, size_t length) {
    static auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
    if (Fail(Op::kRead, fd)) {
        errno = EIO;
        return -1;
    }
    ShrinkBeforeRead(fd);
    return real(fd, data, length);
}

INTERPOSED ssize_t pread(int fd, void* data, size_t length, off_t offset) {
    static auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (Fail(Op::kRead, fd)) {
        errno = EIO;
        return -1;
    }
    ShrinkBeforeRead(fd);
    return real(fd, data, length, offset);
}

INTERPOSED ssize_t pread64(int fd, void* data, size_t length, off64_t offset) {
    static auto real = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    if (Fail(Op::kRead, fd)) {
        errno = EIO;
        return -1;
    }
    ShrinkBeforeRead(fd);
    return real(fd, data, length, offset);
}

INTERPOSED ssize_t write(int fd, const void* data, size_t length) {
    static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (Fail(Op::kWrite, fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, data, length);
}

INTERPOSED off_t lseek(int fd, off_t offset, int whence) {
    static auto real = Next<off_t (*)(int, off_t, int)>("lseek");
    if (Fail(Op::kSeek, fd)) {
        errno = EINVAL;
        return -1;
    }
    return real(fd, offset, whence);
}

INTERPOSED off64_t lseek64(int fd, off64_t offset, int whence) {
    static auto real = Next<off64_t (*)(int, off64_t, int)>("lseek64");
    if (Fail(Op::kSeek, fd)) {
        errno = EINVAL;
        return -1;
    }
    return real(fd, offset, whence);
}

INTERPOSED int fstat(int fd, struct stat* st) {
    static auto real = Next<int (*)(int, struct stat*)>("fstat");
    if (Fail(Op::kSize, fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, st);
}

INTERPOSED int fstat64(int fd, struct stat64* st) {
    static auto real = Next<int (*)(int, struct stat64*)>("fstat64");
    if (Fail(Op::kSize, fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, st);
}

INTERPOSED int close(int fd) {
    static auto real = Next<int (*)(int)>("close");
    const bool fail = Fail(Op::kClose, fd);
    const int result = real(fd);  // the descriptor is gone either way
    if (fail) {
        errno = EIO;
        return -1;
    }
    return result;
}

INTERPOSED int rename(const char* from, const char* to) {
    static auto real = Next<int (*)(const char*, const char*)>("rename");
    if (Fail(Op::kRename)) {
        errno = EIO;
        return -1;
    }
    return real(from, to);
}

INTERPOSED int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    if (Fail(Op::kRename)) {
        errno = EIO;
        return -1;
    }
    return real(from_dir, from, to_dir, to);
}

INTERPOSED int fsync(int fd) {
    static auto real = Next<int (*)(int)>("fsync");
    if (Fail(Op::kFlush, fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

INTERPOSED int fdatasync(int fd) {
    static auto real = Next<int (*)(int)>("fdatasync");
    if (Fail(Op::kFlush, fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

// A new thread's start routine, which marks where the thread's set-up ends.
struct ThreadStart {
    void* (*routine)(void*);
    void* argument;
};

static void* RunThread(void* start) {
    const ThreadStart s = *static_cast<ThreadStart*>(start);
    pellucid_faults::RealFree(start);
    pellucid_faults::t_running = true;
    return s.routine(s.argument);
}

INTERPOSED int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) {
    static auto real = Next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
    // The record is the injector's own, never made to fail.
    auto* start = static_cast<ThreadStart*>(pellucid_faults::RealMalloc(sizeof(ThreadStart)));
    if (start == nullptr) return EAGAIN;
    *start = ThreadStart{routine, argument};
    const int result = real(thread, attributes, RunThread, start);
    if (result != 0) pellucid_faults::RealFree(start);
    return result;
}

INTERPOSED void* malloc(size_t size) {
    if (FailAlloc(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return pellucid_faults::RealMalloc(size);
}

INTERPOSED void* calloc(size_t count, size_t size) {
    if (FailAlloc(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return __interceptor_calloc ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}

INTERPOSED void* realloc(void* block, size_t size) {
    if (FailAlloc(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return __interceptor_realloc ? __interceptor_realloc(block, size) : __libc_realloc(block, size);
}

}  // extern "C"

// operator new and delete over the same malloc and free, so that a failing
// allocation of the library's C++ code is counted too, and AddressSanitizer
// sees one allocator.
INTERPOSED void* operator new(size_t size) {
    if (void* p = malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
INTERPOSED void* operator new[](size_t size) { return operator new(size); }
INTERPOSED void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
INTERPOSED void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
INTERPOSED void operator delete(void* p) noexcept { free(p); }
INTERPOSED void operator delete[](void* p) noexcept { free(p); }
INTERPOSED void operator delete(void* p, size_t) noexcept { free(p); }
INTERPOSED void operator delete[](void* p, size_t) noexcept { free(p); }
INTERPOSED void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
INTERPOSED void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
