// SPDX-License-Identifier: Apache-2.0
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "password_channel.h"

namespace pellucid_tool {

// Reads password bytes through a file descriptor and hides typing on the controlling terminal. A
// channel comes from one of three open functions, is read a byte at a time, and ends in
// ClosePasswordChannel, which closes the descriptor only when the channel owns it. EchoOff saves
// the terminal settings in the channel and publishes it in g_quiet_terminal for the signal
// handler; EchoOn restores the settings and withdraws the pointer. With a single global pointer,
// one terminal at a time can be quiet.
struct PasswordChannel {
    int fd;
    bool owned;
    struct termios saved;
    bool echo_off = false;
    void (*previous[4])(int) = {};
};

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminal whose echo is off, so that a signal arriving during the
// prompt can put its settings back before the process ends.
PasswordChannel* g_quiet_terminal = nullptr;

// Puts the default action back before raising again, so the process still ends by the signal
// itself and its parent sees that.
void RestoreTerminalAndRaise(int signal_number) {
    if (g_quiet_terminal != nullptr) ::tcsetattr(g_quiet_terminal->fd, TCSAFLUSH, &g_quiet_terminal->saved);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

PasswordChannel* OpenPasswordFile(const std::string& path, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    return new PasswordChannel{fd, true, {}};
}

PasswordChannel* StandardInputChannel() { return new PasswordChannel{0, false, {}}; }

PasswordChannel* OpenTerminal() {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return new PasswordChannel{fd, true, {}};
}

int ReadPasswordByte(PasswordChannel* channel, char* c, std::string* why) {
    for (;;) {
        const ssize_t n = ::read(channel->fd, c, 1);
        // A signal can interrupt the read before a byte arrives; that is no input error.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::strerror(errno);
            return -1;
        }
        return n == 0 ? 0 : 1;
    }
}

void WriteToTerminal(PasswordChannel* channel, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(channel->fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

bool EchoOff(PasswordChannel* channel) {
    if (::tcgetattr(channel->fd, &channel->saved) != 0) return false;
    struct termios quiet = channel->saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    quiet.c_lflag |= ECHONL;
    // Handlers and pointer go in after the settings are saved and before echo goes off, so echo is
    // not off without a handler to restore it.
    for (int i = 0; i < 4; ++i) channel->previous[i] = std::signal(kSignals[i], RestoreTerminalAndRaise);
    g_quiet_terminal = channel;
    if (::tcsetattr(channel->fd, TCSAFLUSH, &quiet) != 0) {
        EchoOn(channel);
        return false;
    }
    channel->echo_off = true;
    return true;
}

void EchoOn(PasswordChannel* channel) {
    // Must precede clearing the pointer, so that a signal in between still restores the settings.
    if (channel->echo_off) ::tcsetattr(channel->fd, TCSAFLUSH, &channel->saved);
    channel->echo_off = false;
    g_quiet_terminal = nullptr;
    for (int i = 0; i < 4; ++i)
        if (channel->previous[i] != nullptr) std::signal(kSignals[i], channel->previous[i]);
}

void ClosePasswordChannel(PasswordChannel* channel) {
    if (channel == nullptr) return;
    if (channel->echo_off) EchoOn(channel);
    if (channel->owned) ::close(channel->fd);
    delete channel;
}

}  // namespace pellucid_tool
