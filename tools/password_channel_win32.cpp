// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <cstring>

#include "password_channel.h"

namespace pellucid_tool {

// Reads password bytes through Windows handles and hides typing on the console. A file or standard
// input uses only the input handle and leaves the output one invalid, which makes WriteToTerminal
// do nothing; a terminal opens the console's two sides separately. EchoOff saves the console mode
// in the channel and points g_quiet_console at it for the control handler, and EchoOn reverses
// this. ClosePasswordChannel closes only owned handles.
struct PasswordChannel {
    HANDLE in;
    HANDLE out;  // the console's output, for the prompt
    bool owned;
    DWORD saved_mode = 0;
    bool echo_off = false;
};

namespace {

// Must run right after the failed call, before another one replaces the error code. The system
// ends its messages with a period and a line break, so "Access is denied.\r\n" becomes "Access is
// denied" and fits into a longer sentence. Without a message the text is empty.
std::string LastErrorText() {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, text,
                   sizeof text, nullptr);
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = '\0';
    return text;
}

// The console whose echo is off, so that Ctrl+C during the prompt can put
// its mode back before the process ends.
PasswordChannel* g_quiet_console = nullptr;

BOOL WINAPI RestoreConsole(DWORD) {
    if (g_quiet_console != nullptr) SetConsoleMode(g_quiet_console->in, g_quiet_console->saved_mode);
    return FALSE;  // go on to the default handler, which ends the process
}

}  // namespace

PasswordChannel* OpenPasswordFile(const std::string& path, std::string* why) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *why = LastErrorText();
        return nullptr;
    }
    return new PasswordChannel{h, INVALID_HANDLE_VALUE, true};
}

PasswordChannel* StandardInputChannel() {
    return new PasswordChannel{GetStdHandle(STD_INPUT_HANDLE), INVALID_HANDLE_VALUE, false};
}

PasswordChannel* OpenTerminal() {
    HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return nullptr;
    DWORD mode = 0;
    // Succeeds only on a real console handle. The mode itself is dropped here, since EchoOff reads
    // it afresh.
    if (!GetConsoleMode(in, &mode)) {
        CloseHandle(in);
        return nullptr;
    }
    HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    return new PasswordChannel{in, out, true};
}

int ReadPasswordByte(PasswordChannel* channel, char* c, std::string* why) {
    DWORD got = 0;
    if (!ReadFile(channel->in, c, 1, &got, nullptr)) {
        // A pipe whose writer has closed its end reports this error instead of zero bytes; it is
        // the normal end of input.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        *why = LastErrorText();
        return -1;
    }
    return got == 0 ? 0 : 1;
}

void WriteToTerminal(PasswordChannel* channel, const std::string& text) {
    DWORD written = 0;
    if (channel->out != INVALID_HANDLE_VALUE)
        WriteFile(channel->out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool EchoOff(PasswordChannel* channel) {
    if (!GetConsoleMode(channel->in, &channel->saved_mode)) return false;
    // The saved mode and the pointer are set before the handler is registered, and the handler
    // before echo goes off, so Ctrl+C finds a mode to restore.
    g_quiet_console = channel;
    SetConsoleCtrlHandler(RestoreConsole, TRUE);
    if (!SetConsoleMode(channel->in, channel->saved_mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
        EchoOn(channel);
        return false;
    }
    channel->echo_off = true;
    return true;
}

void EchoOn(PasswordChannel* channel) {
    if (channel->echo_off) {
        SetConsoleMode(channel->in, channel->saved_mode);
        WriteToTerminal(channel, "\r\n");  // the line end the hidden answer did not show
    }
    channel->echo_off = false;
    g_quiet_console = nullptr;
    // Each registration adds an entry to the process's handler list, so every EchoOff that
    // registered needs this removal.
    SetConsoleCtrlHandler(RestoreConsole, FALSE);
}

void ClosePasswordChannel(PasswordChannel* channel) {
    if (channel == nullptr) return;
    if (channel->echo_off) EchoOn(channel);
    if (channel->owned) {
        CloseHandle(channel->in);
        if (channel->out != INVALID_HANDLE_VALUE) CloseHandle(channel->out);
    }
    delete channel;
}

}  // namespace pellucid_tool
