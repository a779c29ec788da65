// SPDX-License-Identifier: Apache-2.0
#include "output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace pellucid_tool {
namespace {

// What an interrupt undoes. Written only with the signals blocked, read by
// the handler, which uses async-signal-safe calls alone.
char g_remove_path[PATH_MAX + 1];
volatile sig_atomic_t g_remove_armed = 0;
// An append's file while the library holds it (and so its lock) between the
// open and the commit: the handler may cut it back itself, to the length it
// had at the open, if it is still that long and its last bytes are still
// the ones it ended with.
volatile sig_atomic_t g_cut_fd = -1;
off_t g_cut_length = 0;
unsigned char g_cut_tail[16];
size_t g_cut_tail_length = 0;
// While the library closes (or abandons) an append it may let go of the
// file at any moment, after which nothing may be cut from outside: an
// interrupt then only cancels the document (the library cuts back under
// its lock; the cancel is one atomic store) and is acted on once the close
// has returned.
volatile sig_atomic_t g_committing = 0;
PellucidDocument* volatile g_cancelled = nullptr;
volatile sig_atomic_t g_deferred_signal = 0;
struct timespec g_started {};
// How long before this run's start a temporary file must have been last
// changed to be taken for one that a killed run left.
constexpr time_t kStaleSeconds = 60;

// Every signal whose default action ends the process, and which can be
// caught: each takes the clean-up path. SIGKILL and SIGSTOP cannot be.
const int kInterrupts[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Signals the process raises at the instruction that faulted: returning
// from their handler would fault again, so they are never deferred.
bool IsFault(int signal_number) {
    return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGILL ||
           signal_number == SIGFPE || signal_number == SIGTRAP || signal_number == SIGSYS ||
           signal_number == SIGABRT;
}

template <typename F>
void ForEachInterrupt(F&& f) {
    for (int s : kInterrupts) f(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
}

// The file is as the append found it up to its old length: not shorter,
// and ending in the bytes it ended with.
bool StillHoldsOldBytes(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < g_cut_length) return false;
    unsigned char tail[sizeof g_cut_tail];
    const size_t n = g_cut_tail_length;
    return n == 0 || (::pread(fd, tail, n, g_cut_length - static_cast<off_t>(n)) == static_cast<ssize_t>(n) &&
                      std::memcmp(tail, g_cut_tail, n) == 0);
}

void UndoPendingWork() {
    if (g_remove_armed) ::unlink(g_remove_path);
    if (g_cut_fd >= 0 && !g_committing && StillHoldsOldBytes(g_cut_fd)) {
        while (::ftruncate(g_cut_fd, g_cut_length) != 0 && errno == EINTR) {
        }
        ::fsync(g_cut_fd);
    }
}

// Ends the process as the signal would have, so the caller sees it.
[[noreturn]] void EndBy(int signal_number) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(signal_number, &plain, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
}

void OnInterrupt(int signal_number) {
    if (g_committing && !IsFault(signal_number)) {
        PellucidDocumentCancel(g_cancelled);
        if (g_deferred_signal == 0) g_deferred_signal = signal_number;
        return;
    }
    UndoPendingWork();
    EndBy(signal_number);
}

// Blocks the interrupts for as long as it lives, so that the record above
// and the step it guards change together.
class InterruptsHeld {
public:
    InterruptsHeld() {
        sigset_t set;
        sigemptyset(&set);
        ForEachInterrupt([&](int s) {
            if (!IsFault(s)) sigaddset(&set, s);
        });
        ::sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_;
};

std::string ErrorText(int code) { return std::strerror(code); }

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Follows symlinks (each one relative to the folder it lies in) to the name
// of the file itself, which need not exist yet.
bool FollowLinks(const std::string& name, std::string* target, std::string* problem) {
    std::string at = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = at;
            return true;
        }
        char link[PATH_MAX + 1];
        const ssize_t n = ::readlink(at.c_str(), link, PATH_MAX);
        if (n < 0) {
            *problem = "is a symlink that cannot be read: " + ErrorText(errno);
            return false;
        }
        const std::string to(link, static_cast<size_t>(n));
        at = to[0] == '/' ? to : FolderOf(at) + "/" + to;
    }
    *problem = "is a symlink in a loop (or a chain of more than 40 links)";
    return false;
}

bool BeginsWithPdf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[5] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n == 5 && std::memcmp(head, "%PDF-", 5) == 0;
}

// The checks of an existing target, made when planning and again just
// before it is replaced.
bool CheckExisting(const OutputPlan& plan, const struct stat& st, bool overwrite, std::string* problem) {
    const std::string via = plan.target == plan.name ? "" : " (the file its symlink names, " + plan.target + ")";
    if (!S_ISREG(st.st_mode)) {
        *problem = std::string("is ") + KindOf(st.st_mode) + via + ", not a file a document can be written to";
        return false;
    }
    if (!BeginsWithPdf(plan.target)) {
        *problem = "exists and is not a PDF file" + via +
                   " (it does not begin with %PDF-); it is left alone: give a new name for the document";
        return false;
    }
    if ((st.st_mode & 0222) == 0) {
        *problem = "is read-only" + via + "; it is left alone (make it writable to replace it)";
        return false;
    }
    if (!overwrite) {
        *problem = "already exists (use --overwrite to replace it)";
        return false;
    }
    return true;
}

void ArmRemoval(const std::string& path) {
    InterruptsHeld held;
    g_remove_armed = 0;
    if (path.size() > PATH_MAX) return;
    std::memcpy(g_remove_path, path.c_str(), path.size() + 1);
    // The handler may run on another thread (the engine's): the name is
    // whole before it is armed.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    g_remove_armed = 1;
}

void DisarmRemoval() {
    InterruptsHeld held;
    g_remove_armed = 0;
}

bool SyncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// ".pellucid-" and six of the letters RandomLetters draws from: the names
// NextName gives, and nothing else.
bool IsTemporaryName(const std::string& name) {
    static const char kPrefix[] = ".pellucid-";
    const size_t prefix = sizeof kPrefix - 1;
    if (name.size() != prefix + 6 || name.compare(0, prefix, kPrefix) != 0) return false;
    for (size_t i = prefix; i < name.size(); ++i)
        if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9'))) return false;
    return true;
}

bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string LastPartOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool PlanOutput(const std::string& name, bool overwrite, OutputPlan* plan, std::string* problem) {
    *plan = OutputPlan{};
    plan->name = name;
    if (name == "-") {
        if (::isatty(STDOUT_FILENO)) {
            *problem = "(standard output) is a terminal; send the document to a file or a pipe instead";
            return false;
        }
        plan->to_stdout = true;
        return true;
    }
    if (name.empty() || name.back() == '/') {
        *problem = "is not a file name";
        return false;
    }
    if (!FollowLinks(name, &plan->target, problem)) return false;
    const long most = ::pathconf(FolderOf(plan->target).c_str(), _PC_NAME_MAX);
    const std::string last = LastPartOf(plan->target);
    if (most > 0 && last.size() > static_cast<size_t>(most)) {
        *problem = "has a name of " + std::to_string(last.size()) + " bytes; the folder's file system takes at most " +
                   std::to_string(most);
        return false;
    }
    struct stat st;
    if (::stat(plan->target.c_str(), &st) == 0) {
        if (!CheckExisting(*plan, st, overwrite, problem)) return false;
        plan->replaces = true;
        plan->mode = st.st_mode & 07777;
        plan->owner = st.st_uid;
        plan->group = st.st_gid;
        return true;
    }
    if (errno != ENOENT) {
        *problem = "cannot be checked: " + ErrorText(errno);
        return false;
    }
    // A link the system resolves itself, such as /dev/stdout through
    // /proc/self/fd/1 to a pipe, names no path of its own.
    struct stat named;
    if (plan->target != name && ::stat(name.c_str(), &named) == 0) {
        *problem = S_ISREG(named.st_mode) ? std::string("is a symlink that cannot be followed to a file's name")
                                          : std::string("is ") + KindOf(named.st_mode) +
                                                ", not a file a document can be written to";
        return false;
    }
    const std::string folder = FolderOf(plan->target);
    struct stat folder_st;
    if (::stat(folder.c_str(), &folder_st) != 0 || !S_ISDIR(folder_st.st_mode)) {
        *problem = "cannot be written: its folder " + folder + " does not exist";
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        *problem = "cannot be written: its folder " + folder + " is not writable";
        return false;
    }
    return true;
}

PendingOutput::PendingOutput(const OutputPlan& plan) : plan_(plan) {}

PendingOutput::~PendingOutput() {
    if (!published_) Discard();
}

std::string PendingOutput::TemporaryFolder() const {
    if (!plan_.to_stdout) return FolderOf(plan_.target);
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::string PendingOutput::NextName() {
    const std::string folder = TemporaryFolder();
    for (;;) {
        std::string name = folder + "/.pellucid-" + RandomLetters(6);
        if (!FileExists(name)) {
            temp_ = name;
            ArmRemoval(temp_);
            return temp_;
        }
    }
}

std::vector<StaleTemporary> PendingOutput::RemoveStaleTemporaries() {
    std::vector<StaleTemporary> removed;
    const std::string folder = TemporaryFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return removed;
    // Last changed a minute before this run began: another run's file is
    // unlocked for a moment after its creation, and the file system's
    // clock may run a little behind the one this run read its start from,
    // so a file just made by a run beside this one must not look old.
    const auto older_than_this_run = [](const struct stat& st) {
        return st.st_mtim.tv_sec < g_started.tv_sec - kStaleSeconds;
    };
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryName(name)) continue;
        const std::string path = folder + "/" + name;
        struct stat named;
        if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid() ||
            !older_than_this_run(named))
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        // Held by no one: neither by the library writing it (its flock) nor
        // by a run between the library's close and its rename (its own lock).
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        struct stat opened;
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fcntl(fd, F_OFD_GETLK, &probe) == 0 &&
                          probe.l_type == F_UNLCK && ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
                          opened.st_ino == named.st_ino && older_than_this_run(opened);
        if (free && ::unlink(path.c_str()) == 0) removed.push_back({path, static_cast<uint64_t>(opened.st_size)});
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

bool PendingOutput::Created(std::string* problem) {
    // While the library writes it, its lock tells other runs that the file
    // is in use; from its close to the rename, this one does (a lock of
    // another kind, which the library's does not exclude).
    if (!plan_.to_stdout && flushing_ < 0) {
        flushing_ = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        if (flushing_ >= 0) {
            struct flock in_use {};
            in_use.l_type = F_RDLCK;
            in_use.l_whence = SEEK_SET;
            ::fcntl(flushing_, F_OFD_SETLK, &in_use);
        }
    }
    if (plan_.to_stdout) {
        // Held open and unlinked at once: nothing of it can be left behind,
        // whatever ends the process.
        kept_ = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        if (kept_ < 0) {
            *problem = "cannot be written: the temporary file " + temp_ + " cannot be read back: " + ErrorText(errno);
            return false;
        }
        ::unlink(temp_.c_str());
        DisarmRemoval();
        temp_.clear();  // no name of it is left to remove
        return true;
    }
    if (!plan_.replaces) return true;
    // The replaced file's owner first: changing it may clear the set-ID bits
    // that the mode then puts back. Without the right to give the file away,
    // the new one keeps the caller's and loses any set-ID bit.
    uint32_t mode = plan_.mode;
    if (::chown(temp_.c_str(), static_cast<uid_t>(plan_.owner), static_cast<gid_t>(plan_.group)) != 0) {
        if (::chown(temp_.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(plan_.group)) != 0) mode &= 0777;
        mode &= ~static_cast<uint32_t>(S_ISUID);
    }
    if (::chmod(temp_.c_str(), mode) != 0) {
        *problem = "cannot be written: the permissions of " + plan_.target + " cannot be given to its replacement: " +
                   ErrorText(errno);
        return false;
    }
    return true;
}

void PendingOutput::StartFlush() {
    // Standard output's copy is never flushed to disk.
    if (plan_.to_stdout || temp_.empty()) return;
    if (flushing_ < 0) flushing_ = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (flushing_ >= 0) ::sync_file_range(flushing_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool PendingOutput::Publish(std::string* problem) {
    if (plan_.to_stdout) {
        if (::lseek(kept_, 0, SEEK_SET) != 0) {
            *problem = "could not be read back: " + ErrorText(errno);
            return false;
        }
        char block[65536];
        for (;;) {
            const ssize_t n = ::read(kept_, block, sizeof block);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *problem = "could not be read back: " + ErrorText(errno);
                return false;
            }
            if (n == 0) break;
            if (!WriteAll(STDOUT_FILENO, block, static_cast<size_t>(n))) {
                *problem = "could not be written to standard output: " + ErrorText(errno);
                return false;
            }
        }
        ::close(kept_);
        kept_ = -1;
        published_ = true;
        return true;
    }
    // On disk before it takes the old document's place, so that a crash
    // leaves one of the two whole.
    const std::string folder = FolderOf(plan_.target);  // nothing may fail after the rename
    const bool synced = flushing_ >= 0 ? ::fsync(flushing_) == 0 : SyncPath(temp_, O_RDONLY);
    if (!synced) {
        *problem = "could not be written to disk: " + ErrorText(errno);
        return false;
    }
    {
        InterruptsHeld held;
        if (plan_.replaces) {
            // Checked again: the file may have changed since the plan.
            struct stat st;
            if (::stat(plan_.target.c_str(), &st) == 0 && !CheckExisting(plan_, st, true, problem)) return false;
            if (::rename(temp_.c_str(), plan_.target.c_str()) != 0) {
                *problem = "cannot be replaced: " + ErrorText(errno);
                return false;
            }
        } else if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, plan_.target.c_str(), RENAME_NOREPLACE) != 0) {
            const int code = errno;
            if (code == EEXIST) {
                *problem = BeginsWithPdf(plan_.target) ? "already exists (use --overwrite to replace it)"
                                                       : "appeared meanwhile and is not a PDF file; it is left alone";
                return false;
            }
            // A file system without renameat2: a hard link also refuses an
            // existing target.
            if (::link(temp_.c_str(), plan_.target.c_str()) != 0) {
                *problem = errno == EEXIST ? "already exists (use --overwrite to replace it)"
                                           : "cannot be written: " + ErrorText(errno);
                return false;
            }
            ::unlink(temp_.c_str());
        }
        g_remove_armed = 0;
        published_ = true;
    }
    // Held until the name is gone: its lock kept other runs from taking it
    // for one that a killed run left behind.
    if (flushing_ >= 0) {
        ::close(flushing_);
        flushing_ = -1;
    }
    // The rename itself reaches the disk with the folder. The document is
    // in place by now, so a failure here cannot be undone, only told.
    if (!SyncPath(folder, O_RDONLY | O_DIRECTORY)) {
        *problem = "was written, but its folder " + folder + " could not be flushed to disk (" + ErrorText(errno) +
                   "): the document is in place, but it may not survive a crash";
        return false;
    }
    return true;
}

void PendingOutput::Discard() {
    if (kept_ >= 0) {
        ::close(kept_);
        kept_ = -1;
    }
    if (flushing_ >= 0) {
        ::close(flushing_);
        flushing_ = -1;
    }
    if (!temp_.empty() && !published_) {
        InterruptsHeld held;
        ::unlink(temp_.c_str());
        g_remove_armed = 0;
    }
}

AppendGuard::~AppendGuard() {
    InterruptsHeld held;
    // Left with the library still holding the file (it cannot be, but if):
    // the update is undone as an interrupt would undo it.
    if (armed_) UndoPendingWork();
    g_cut_fd = -1;
    g_committing = 0;
    g_cancelled = nullptr;
    if (fd_ >= 0) ::close(fd_);
}

bool AppendGuard::Begin(const std::string& file, std::string* problem) {
    file_ = file;
    if (file == "-") {
        *problem = "is standard input or output, which cannot be appended to (name a file; ./- for one named -)";
        return false;
    }
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
        *problem = errno == ENOENT ? "does not exist" : "cannot be opened: " + ErrorText(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *problem = std::string("is ") + KindOf(st.st_mode) + ", not a PDF file";
        return false;
    }
    old_length_ = static_cast<uint64_t>(st.st_size);
    return true;
}

bool AppendGuard::Opened(std::string* problem) {
    // A descriptor of the tool's own (the library's holds the lock), so
    // that the interrupt handler can cut the file back while the library
    // holds it.
    const int fd = ::open(file_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The length to cut back to is taken now, under the library's lock: one
    // noted before the open could miss another process's append in between.
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) old_length_ = static_cast<uint64_t>(st.st_size);
    unsigned char tail[sizeof g_cut_tail];
    const size_t want = old_length_ < sizeof tail ? static_cast<size_t>(old_length_) : sizeof tail;
    const bool tail_read =
        fd >= 0 && ::pread(fd, tail, want, static_cast<off_t>(old_length_ - want)) == static_cast<ssize_t>(want);
    InterruptsHeld held;
    fd_ = fd;
    if (!tail_read) {
        // Opened, it was this long; shorter now, another program cut it.
        *problem = "shrank while it was read (another program cut it); it is left as it is";
        return false;
    }
    std::memcpy(g_cut_tail, tail, want);
    g_cut_tail_length = want;
    g_cut_length = static_cast<off_t>(old_length_);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    g_cut_fd = fd;
    armed_ = true;
    return true;
}

void AppendGuard::BeginCommit(PellucidDocument* document) {
    InterruptsHeld held;
    g_cancelled = document;
    g_deferred_signal = 0;
    // A handler on another thread sees the document once it sees the commit.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    g_committing = 1;
}

bool AppendGuard::Interrupted() const { return g_deferred_signal != 0; }

void AppendGuard::EndCommit() {
    int deferred = 0;
    {
        InterruptsHeld held;
        armed_ = false;
        g_cut_fd = -1;
        g_committing = 0;
        g_cancelled = nullptr;
        deferred = g_deferred_signal;
        g_deferred_signal = 0;
    }
    if (deferred != 0) EndBy(deferred);
}

void InstallInterruptCleanup() {
    ::clock_gettime(CLOCK_REALTIME, &g_started);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ForEachInterrupt([&](int s) {
        if (!IsFault(s)) sigaddset(&action.sa_mask, s);
    });
    ForEachInterrupt([&](int s) {
        struct sigaction old {};
        // A signal ignored by whoever started the tool (nohup) stays ignored.
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
        ::sigaction(s, &action, nullptr);
    });
}

void WarmUpSystemLookups() {
    // glibc's NSS aborts or crashes when memory runs out while it loads its
    // configuration, which the library's first user-name lookup makes it
    // do; loaded here, before any file is touched, later lookups only read
    // it.
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    ::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found);
}

void CleanUpAfterAbandonedWork() {
    InterruptsHeld held;
    UndoPendingWork();
    g_remove_armed = 0;
    g_cut_fd = -1;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool CheckInputFile(const std::string& path, std::string* problem) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        *problem = errno == ENOENT ? "does not exist" : "cannot be read: " + ErrorText(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *problem = "is a directory, not an image file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *problem = std::string("is ") + KindOf(st.st_mode) + ", not a regular file (copy it to a file first)";
        return false;
    }
    if (::access(path.c_str(), R_OK) != 0) {
        *problem = "cannot be read: " + ErrorText(errno);
        return false;
    }
    return true;
}

uint64_t FileSizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void ProtectSecrets() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const struct rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

bool CutFileTo(const std::string& path, uint64_t size, uint64_t length, std::string* problem) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *problem = "cannot be opened for writing: " + ErrorText(errno);
        return false;
    }
    // The library's append holds this lock while it writes.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *problem = "is in use by another program";
        ::close(fd);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != size) {
        *problem = "changed while it was being read";
        ::close(fd);
        return false;
    }
    bool ok = ::ftruncate(fd, static_cast<off_t>(length)) == 0;
    if (!ok) *problem = "could not be cut to " + std::to_string(length) + " bytes: " + ErrorText(errno);
    if (ok && ::fsync(fd) != 0) {
        *problem = "could not be written to disk: " + ErrorText(errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

}  // namespace pellucid_tool
