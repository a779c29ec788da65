// SPDX-License-Identifier: Apache-2.0
#include "tool/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

// Starts the program under test as a child process, gathers what it writes and reports how it
// ended. The child gets either a pseudo-terminal or three pipes; the parent then goes round a loop
// of short polls, draining output, asking waitpid for a stop or an exit and, on a terminal, typing
// answers. A child that stops at the chosen write is passed to the request's callback, signalled
// if asked, and continued. A run still going at the deadline is killed and reaped.
extern char** environ;

namespace pellucid_tool_test {
namespace {

// Limit for a run, counted from just after the fork. The text added on a timeout repeats the
// number 60, so change both together.
constexpr auto kLongest = std::chrono::seconds(60);

// Builds the null-terminated array that execve takes. The pointers lead into the strings of words,
// so words must outlive the result and stay unchanged while it is in use.
std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> p;
    for (std::string& w : words) p.push_back(w.data());
    p.push_back(nullptr);
    return p;
}

// Reads what is there on fd into *to; false at its end.
bool Drain(int fd, std::string* to) {
    char block[65536];
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) to->append(block, static_cast<size_t>(n));
    // EAGAIN on a non-blocking descriptor only means nothing is there yet, so it counts as still
    // open. A read of 0 or another error is the end; on Linux a terminal master gives EIO once its
    // slave side is closed.
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

void Finish(int pid, int raw, ToolResult* r) {
    (void)pid;
    if (WIFEXITED(raw)) r->status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) {
        r->signal = WTERMSIG(raw);
        r->core_dumped = WCOREDUMP(raw);
    }
}

// Whether sig is pending for pid, as /proc tells it; *gone when the
// process has ended (or is a zombie waiting to be reaped).
bool Pending(int pid, int sig, bool* gone) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    *gone = !in.good();
    const unsigned long long bit = 1ULL << (sig - 1);
    bool pending = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) *gone = true;
        if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
        if (std::stoull(line.substr(7), nullptr, 16) & bit) pending = true;
    }
    return pending;
}

// Waits until sig is pending for the stopped process pid: the terminal
// sends the SIGINT of a typed Ctrl-C a moment later, longer on a busy
// machine. False when it was not there by the deadline.
bool WaitUntilPending(int pid, int sig, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        bool gone = false;
        if (Pending(pid, sig, &gone)) return true;
        if (gone) return false;
        ::usleep(2000);
    }
    return false;
}

// Waits until the process, going on, has taken sig: no longer pending, or
// the process has ended. False when it was still pending by the deadline.
bool WaitUntilTaken(int pid, int sig, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        bool gone = false;
        if (!Pending(pid, sig, &gone) || gone) return true;
        ::usleep(2000);
    }
    return false;
}

}  // namespace

std::string ShimPreload() { return std::string("LD_PRELOAD=") + PELLUCID_TOOL_FAULT_SHIM; }

ToolResult RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    ToolRequest request;
    request.args = args;
    request.env = env;
    return RunTool(request);
}

ToolResult RunTool(const ToolRequest& request) {
    ToolResult r;
    std::vector<std::string> argv{PELLUCID_TOOL};
    argv.insert(argv.end(), request.args.begin(), request.args.end());
    std::vector<std::string> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.emplace_back(*e);
    envp.insert(envp.end(), request.env.begin(), request.env.end());
    const bool stops = request.stop_at_write > 0 || request.stop_at_fsync > 0;
    if (stops) {
        envp.push_back(ShimPreload());
        if (request.stop_at_write > 0)
            envp.push_back("PELLUCID_TOOL_STOP_AT_WRITE=" + std::to_string(request.stop_at_write));
        if (request.stop_at_fsync > 0)
            envp.push_back("PELLUCID_TOOL_STOP_AT_FSYNC=" + std::to_string(request.stop_at_fsync));
    }
    std::vector<char*> argp = Pointers(argv), envpp = Pointers(envp);

    int out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1};
    int master = -1;
    pid_t pid;
    if (request.terminal) {
        pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    } else {
        if (::pipe(out) != 0 || ::pipe(err) != 0 || ::pipe(in) != 0) return r;
        pid = ::fork();
    }
    if (pid < 0) return r;
    if (pid == 0) {
        if (!request.terminal) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        }
        ::execve(argp[0], argp.data(), envpp.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kLongest;
    int raw = 0;
    bool ended = false;
    if (request.terminal) {
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        size_t answered = 0;
        size_t seen = 0;
        bool stopped_done = !stops;
        bool waited = false;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && !Drain(master, &r.out)) {
                // The terminal closed: the program has ended.
                ::waitpid(pid, &raw, 0);
                ended = true;
                break;
            }
            const int w = ::waitpid(pid, &raw, WNOHANG | WUNTRACED);
            if (w == pid && WIFSTOPPED(raw) && !stopped_done) {
                stopped_done = true;
                r.stopped = true;
                if (request.while_waiting != nullptr) request.while_waiting(pid, request.context);
                if (request.signal != 0) {
                    ::kill(pid, request.signal);
                } else {
                    const char ctrl_c = 3;
                    if (::write(master, &ctrl_c, 1) != 1) break;
                    // The terminal sends its SIGINT a moment later: the
                    // program goes on only once it is there, so that it
                    // meets the interrupt where it stopped.
                    r.interrupt_pending = WaitUntilPending(pid, SIGINT, deadline);
                }
                ::kill(pid, SIGCONT);
                if (request.signal == 0 && r.interrupt_pending)
                    r.interrupt_taken = WaitUntilTaken(pid, SIGINT, deadline);
            } else if (w == pid && !WIFSTOPPED(raw)) {
                // What it wrote last is still in the terminal.
                for (;;) {
                    pollfd q{master, POLLIN, 0};
                    if (::poll(&q, 1, 50) <= 0 || !Drain(master, &r.out)) break;
                }
                ended = true;
                break;
            }
            // An answer is typed once the program has turned echo off for
            // it (the slave side's settings): what is typed before is
            // flushed with the old settings.
            termios settings{};
            bool echo_off = false;
            if (answered < request.answers.size()) {
                const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
                echo_off = slave >= 0 && ::tcgetattr(slave, &settings) == 0 && (settings.c_lflag & ECHO) == 0;
                if (slave >= 0) ::close(slave);
            }
            // The prompt is new output other than the line end echoed for
            // the previous answer.
            const bool prompted =
                r.out.size() > seen && r.out.find_first_not_of("\r\n", seen) != std::string::npos;
            if (answered < request.answers.size() && prompted && echo_off) {
                if (!waited && request.while_waiting != nullptr && !stops) {
                    waited = true;
                    request.while_waiting(pid, request.context);
                }
                const std::string line = request.answers[answered++] + "\n";
                if (::write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
                seen = r.out.size();
            }
            if (std::chrono::steady_clock::now() > deadline) break;
        }
        ::close(master);
    } else {
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (!request.input.empty() && ::write(in[1], request.input.data(), request.input.size()) < 0) {
        }
        ::close(in[1]);
        ::fcntl(out[0], F_SETFL, O_NONBLOCK);
        ::fcntl(err[0], F_SETFL, O_NONBLOCK);
        bool out_open = true, err_open = true, stopped_done = !stops;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
            ::poll(p, 2, 20);
            if (out_open && (p[0].revents & (POLLIN | POLLHUP)) != 0) out_open = Drain(out[0], &r.out);
            if (err_open && (p[1].revents & (POLLIN | POLLHUP)) != 0) err_open = Drain(err[0], &r.err);
            const int w = ::waitpid(pid, &raw, WNOHANG | WUNTRACED);
            if (w == pid && WIFSTOPPED(raw)) {
                if (!stopped_done) {
                    stopped_done = true;
                    r.stopped = true;
                    if (request.while_waiting != nullptr) request.while_waiting(pid, request.context);
                    if (request.signal != 0) ::kill(pid, request.signal);
                }
                ::kill(pid, SIGCONT);
            } else if (w == pid) {
                while (out_open && Drain(out[0], &r.out)) {
                }
                while (err_open && Drain(err[0], &r.err)) {
                }
                ended = true;
                break;
            }
        }
        ::close(out[0]);
        ::close(err[0]);
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &raw, 0);
        r.err += "\n[the program did not end within 60 seconds]";
        r.status = -2;
        return r;
    }
    Finish(pid, raw, &r);
    return r;
}

}  // namespace pellucid_tool_test
