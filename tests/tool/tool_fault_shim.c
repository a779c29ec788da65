/* SPDX-License-Identifier: Apache-2.0 */
/* Planted faults for the command-line tool, loaded with LD_PRELOAD.
 *
 *   PELLUCID_TOOL_FAULT=read|write|seek|close|rename|alloc|fsync
 *   PELLUCID_TOOL_FAULT_NTH=N      the Nth call of that kind fails, and every
 *                                  Nth after it
 *   PELLUCID_TOOL_FAULT_ONCE=1     only the Nth fails
 *   PELLUCID_TOOL_FAULT_COUNTS=F   at exit, writes "kind count" lines to F
 *   PELLUCID_TOOL_STOP_AT_WRITE=N  the process stops itself (SIGSTOP) before
 *                                  its Nth write to a regular file, so that a
 *                                  test can send a signal at that moment
 *   PELLUCID_TOOL_STOP_AT_FSYNC=N  the same before its Nth fsync or
 *                                  fdatasync, of any file
 *   PELLUCID_TOOL_SHRINK_AT_READ=N before the Nth read, of a regular file,
 *                                  that file is cut to nothing by its name,
 *                                  as another program would cut it
 *
 * Calls are counted from the tool's first getopt_long, so the start-up of
 * the C and C++ runtimes is left alone. Writes to standard error are never
 * failed, so that the tool's messages always get out. A failed close still
 * closes, as close does on Linux. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

/* Makes chosen C library calls fail by defining functions of the same names, which the dynamic
   linker finds before the library's own. Start reads the settings before main runs, Resolve looks
   up the real stdio and allocation functions, and the descriptor, rename and sync calls go
   straight to the kernel through syscall. The first getopt_long arms the counting. From then on a
   wrapper asks Fails, which counts the call under its kind and decides whether an error is
   reported. Finish writes the totals at exit from the counters the wrappers share. */
enum Kind { kRead, kWrite, kSeek, kClose, kRename, kAlloc, kFsync, kKinds };
/* Indexed by Kind, so both lists must keep the same order: Start matches the setting against these
   words and Finish prints them beside the counts. */
static const char* const kNames[kKinds] = {"read", "write", "seek", "close", "rename", "alloc", "fsync"};

static int g_armed;
static int g_kind = -1;
static long g_nth;
static int g_once;
static long g_counts[kKinds];
static long g_stop_at_write;
static long g_regular_writes;
static long g_stop_at_fsync;
static long g_fsyncs;
static const char* g_counts_file;
static long g_shrink_at_read;

static void* (*real_malloc)(size_t);
static void* (*real_calloc)(size_t, size_t);
static void* (*real_realloc)(void*, size_t);
static void (*real_free)(void*);
static size_t (*real_fread)(void*, size_t, size_t, FILE*);
static size_t (*real_fwrite)(const void*, size_t, size_t, FILE*);
static int (*real_fseek)(FILE*, long, int);
static int (*real_fseeko)(FILE*, off_t, int);
static int (*real_fclose)(FILE*);
static int (*real_getopt_long)(int, char* const*, const char*, const struct option*, int*);

/* dlsym itself may allocate before malloc is known: a small arena serves
 * it, and free leaves the arena alone. */
static char g_arena[65536];
static size_t g_arena_used;
/* Set while Resolve is inside dlsym, so that an allocation made by dlsym falls through to the
   arena and does not start the lookup again. */
static int g_resolving;

static void* ArenaAlloc(size_t n) {
    /* Rounds up to a multiple of 16 to keep later blocks aligned within the arena: 1 becomes 16,
       16 stays, 17 becomes 32. */
    n = (n + 15) & ~(size_t)15;
    if (g_arena_used + n > sizeof g_arena) return NULL;
    void* p = g_arena + g_arena_used;
    /* Space is handed out once and not taken back, which is why a block from here still holds the
       zeros that calloc promises. */
    g_arena_used += n;
    return p;
}

static int InArena(const void* p) { return (const char*)p >= g_arena && (const char*)p < g_arena + sizeof g_arena; }

static void Resolve(void) {
    /* A finished lookup leaves here because real_malloc is set, a running one because g_resolving
       is. */
    if (real_malloc != NULL || g_resolving) return;
    g_resolving = 1;
    real_malloc = dlsym(RTLD_NEXT, "malloc");
    real_calloc = dlsym(RTLD_NEXT, "calloc");
    real_realloc = dlsym(RTLD_NEXT, "realloc");
    real_free = dlsym(RTLD_NEXT, "free");
    real_fread = dlsym(RTLD_NEXT, "fread");
    real_fwrite = dlsym(RTLD_NEXT, "fwrite");
    real_fseek = dlsym(RTLD_NEXT, "fseek");
    real_fseeko = dlsym(RTLD_NEXT, "fseeko");
    real_fclose = dlsym(RTLD_NEXT, "fclose");
    real_getopt_long = dlsym(RTLD_NEXT, "getopt_long");
    g_resolving = 0;
}

static long Number(const char* name) {
    const char* text = getenv(name);
    /* An unset variable and text without a leading number both give 0, which g_nth, g_once and
       g_stop_at_write take as off. */
    return text != NULL ? strtol(text, NULL, 10) : 0;
}

__attribute__((constructor)) static void Start(void) {
    Resolve();
    const char* kind = getenv("PELLUCID_TOOL_FAULT");
    for (int k = 0; kind != NULL && k < kKinds; ++k)
        if (strcmp(kind, kNames[k]) == 0) g_kind = k;
    g_nth = Number("PELLUCID_TOOL_FAULT_NTH");
    g_once = Number("PELLUCID_TOOL_FAULT_ONCE") != 0;
    g_stop_at_write = Number("PELLUCID_TOOL_STOP_AT_WRITE");
    g_stop_at_fsync = Number("PELLUCID_TOOL_STOP_AT_FSYNC");
    g_counts_file = getenv("PELLUCID_TOOL_FAULT_COUNTS");
    g_shrink_at_read = Number("PELLUCID_TOOL_SHRINK_AT_READ");
}

__attribute__((destructor)) static void Finish(void) {
    if (g_counts_file == NULL) return;
    /* The report goes through raw system calls, past the wrappers below, so a planted fault cannot
       spoil it and it does not add to the counts it prints. */
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, g_counts_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    for (int k = 0; k < kKinds; ++k) {
        char line[64];
        const int n = snprintf(line, sizeof line, "%s %ld\n", kNames[k], g_counts[k]);
        syscall(SYS_write, fd, line, (size_t)n);
    }
    syscall(SYS_close, fd);
}

/* Counts a call; answers 1 when this one is to fail. */
static int Fails(enum Kind kind) {
    if (!g_armed) return 0;
    const long n = ++g_counts[kind];
    /* With g_nth at 3, calls 3, 6 and 9 fail, or call 3 alone when g_once is set. The test for
       g_nth > 0 must come before the remainder, which would otherwise divide by zero. */
    return (int)kind == g_kind && g_nth > 0 && (g_once ? n == g_nth : n % g_nth == 0);
}

int getopt_long(int argc, char* const* argv, const char* letters, const struct option* options, int* index) {
    Resolve();
    g_armed = 1;
    return real_getopt_long(argc, argv, letters, options, index);
}

void* malloc(size_t n) {
    if (real_malloc == NULL) {
        Resolve();
        /* Still null after Resolve means that this call came from dlsym during the lookup. */
        if (real_malloc == NULL) return ArenaAlloc(n);
    }
    if (Fails(kAlloc)) {
        errno = ENOMEM;
        return NULL;
    }
    return real_malloc(n);
}

void* calloc(size_t count, size_t size) {
    if (real_calloc == NULL) {
        Resolve();
        if (real_calloc == NULL) return ArenaAlloc(count * size); /* the arena is zeroed */
    }
    if (Fails(kAlloc)) {
        errno = ENOMEM;
        return NULL;
    }
    return real_calloc(count, size);
}

void* realloc(void* p, size_t n) {
    if (real_realloc == NULL) Resolve();
    /* The real realloc does not know arena addresses, so such a block moves to malloc, which also
       does the counting. A null p is not in the arena and goes on to the real function. */
    if (InArena(p)) {
        void* q = malloc(n);
        if (q != NULL) memcpy(q, p, n);
        return q;
    }
    if (Fails(kAlloc)) {
        errno = ENOMEM;
        return NULL;
    }
    return real_realloc(p, n);
}

void free(void* p) {
    /* Arena blocks must not reach the real free, which did not hand them out. */
    if (p == NULL || InArena(p)) return;
    if (real_free == NULL) Resolve();
    real_free(p);
}

static int IsRegular(int fd) {
    struct stat st;
    return syscall(SYS_fstat, fd, &st) == 0 && S_ISREG(st.st_mode);
}

static void MaybeStop(int fd) {
    /* The regular-file test comes before the increment, so writes to pipes and terminals do not
       move the count. This count is separate from g_counts and does not look at g_armed. */
    if (g_stop_at_write > 0 && IsRegular(fd) && ++g_regular_writes == g_stop_at_write) kill(getpid(), SIGSTOP);
}

/* After Fails counted the read: the cut PELLUCID_TOOL_SHRINK_AT_READ asks for. */
static void MaybeShrink(int fd) {
    if (!g_armed || g_shrink_at_read <= 0 || g_counts[kRead] != g_shrink_at_read || !IsRegular(fd)) return;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const long got = syscall(SYS_readlinkat, AT_FDCWD, link, path, sizeof path - 1);
    if (got <= 0) return;
    path[got] = '\0';
    syscall(SYS_truncate, path, 0L);
}

ssize_t read(int fd, void* data, size_t n) {
    if (Fails(kRead)) {
        errno = EIO;
        return -1;
    }
    MaybeShrink(fd);
    return syscall(SYS_read, fd, data, n);
}

ssize_t pread(int fd, void* data, size_t n, off_t at) {
    if (Fails(kRead)) {
        errno = EIO;
        return -1;
    }
    MaybeShrink(fd);
    return syscall(SYS_pread64, fd, data, n, at);
}
ssize_t pread64(int fd, void* data, size_t n, off_t at) { return pread(fd, data, n, at); }

ssize_t write(int fd, const void* data, size_t n) {
    /* Writes to descriptor 2 skip the count as well as the fault, so messages do not shift which
       write is the Nth. */
    if (fd != 2) {
        MaybeStop(fd);
        if (Fails(kWrite)) {
            errno = ENOSPC;
            return -1;
        }
    }
    return syscall(SYS_write, fd, data, n);
}

ssize_t pwrite(int fd, const void* data, size_t n, off_t at) {
    MaybeStop(fd);
    if (Fails(kWrite)) {
        errno = ENOSPC;
        return -1;
    }
    return syscall(SYS_pwrite64, fd, data, n, at);
}
ssize_t pwrite64(int fd, const void* data, size_t n, off_t at) { return pwrite(fd, data, n, at); }

off_t lseek(int fd, off_t at, int whence) {
    if (Fails(kSeek)) {
        errno = EIO;
        return -1;
    }
    return (off_t)syscall(SYS_lseek, fd, at, whence);
}
off_t lseek64(int fd, off_t at, int whence) { return lseek(fd, at, whence); }

int close(int fd) {
    const int fails = Fails(kClose);
    /* The descriptor is released even when a failure is to be reported. errno is set afterwards,
       so the system call cannot overwrite it. */
    const int r = (int)syscall(SYS_close, fd);
    if (fails) {
        errno = EIO;
        return -1;
    }
    return r;
}

int rename(const char* from, const char* to) {
    if (Fails(kRename)) {
        errno = EIO;
        return -1;
    }
    /* With flags 0 and AT_FDCWD on both sides, renameat2 behaves as a plain rename. The three
       rename wrappers share one count. */
    return (int)syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    if (Fails(kRename)) {
        errno = EIO;
        return -1;
    }
    return (int)syscall(SYS_renameat2, from_dir, from, to_dir, to, 0);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    if (Fails(kRename)) {
        errno = EIO;
        return -1;
    }
    return (int)syscall(SYS_renameat2, from_dir, from, to_dir, to, flags);
}

static void MaybeStopAtFsync(void) {
    if (g_armed && g_stop_at_fsync > 0 && ++g_fsyncs == g_stop_at_fsync) kill(getpid(), SIGSTOP);
}

int fsync(int fd) {
    MaybeStopAtFsync();
    if (Fails(kFsync)) {
        errno = EIO;
        return -1;
    }
    return (int)syscall(SYS_fsync, fd);
}

int fdatasync(int fd) {
    MaybeStopAtFsync();
    if (Fails(kFsync)) {
        errno = EIO;
        return -1;
    }
    return (int)syscall(SYS_fdatasync, fd);
}

size_t fread(void* data, size_t size, size_t count, FILE* f) {
    if (Fails(kRead)) {
        /* As a failed read does: the stream's error indicator is set too
         * (glibc's _IO_ERR_SEEN). */
        f->_flags |= 0x20;
        errno = EIO;
        return 0;
    }
    return real_fread(data, size, count, f);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* f) {
    /* The stderr test comes first and short-circuits, so messages are not counted either. */
    if (f != stderr && Fails(kWrite)) {
        f->_flags |= 0x20;
        errno = ENOSPC;
        return 0;
    }
    return real_fwrite(data, size, count, f);
}

int fseek(FILE* f, long at, int whence) {
    if (Fails(kSeek)) {
        errno = EIO;
        return -1;
    }
    return real_fseek(f, at, whence);
}

int fseeko(FILE* f, off_t at, int whence) {
    if (Fails(kSeek)) {
        errno = EIO;
        return -1;
    }
    return real_fseeko(f, at, whence);
}

int fclose(FILE* f) {
    const int fails = f != stderr && Fails(kClose);
    /* The real fclose runs in either case, so buffered data is flushed and the stream is gone even
       when EOF is reported. */
    const int r = real_fclose(f);
    if (fails) {
        errno = EIO;
        return EOF;
    }
    return r;
}
