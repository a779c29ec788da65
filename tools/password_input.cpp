#include "password_input.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace pellucid_tool {
namespace {

const char kNoCommandLinePassword[] =
    "passwords are never taken from the command line, where other users and the shell history "
    "can see them; give it at the prompt, with --password-file FILE or with --password-stdin";

// Only this many bytes of a password take part in the key.
constexpr size_t kBytesThatCount = 32;

enum class LineResult { kOk, kEmpty, kTooLong, kNulByte, kReadError };

// Reads up to the first line end (LF, or CR LF) or the end of input.
LineResult ReadLine(int fd, Password* password) {
    password->Clear();
    for (;;) {
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LineResult::kReadError;
        if (n == 0 || c == '\n') break;
        if (c == '\0') {
            password->Clear();
            return LineResult::kNulByte;
        }
        if (!password->Append(c)) {
            password->Clear();
            return LineResult::kTooLong;
        }
    }
    // A file written on Windows: the CR belongs to the line end.
    if (password->size() > 0 && password->c_str()[password->size() - 1] == '\r') password->DropLast();
    return password->size() == 0 ? LineResult::kEmpty : LineResult::kOk;
}

bool ReportLine(LineResult result, const std::string& source) {
    switch (result) {
        case LineResult::kOk: return true;
        case LineResult::kEmpty:
            Complain("the password from " + source +
                     " is empty; an empty password would let anyone open the document");
            return false;
        case LineResult::kTooLong:
            Complain("the password from " + source + " is longer than " +
                     std::to_string(Password::kCapacity - 1) + " bytes");
            return false;
        case LineResult::kNulByte:
            Complain("the password from " + source + " holds a NUL byte, which a password cannot contain");
            return false;
        case LineResult::kReadError:
            Complain("cannot read the password from " + source + ": " + std::strerror(errno));
            return false;
    }
    return false;
}

// The terminal's settings while echo is off, so that a signal arriving
// during the prompt can put them back before the process ends.
int g_tty = -1;
struct termios g_saved_tty;

void RestoreTerminalAndRaise(int signal_number) {
    if (g_tty >= 0) ::tcsetattr(g_tty, TCSAFLUSH, &g_saved_tty);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Asks once on the terminal with echo off.
LineResult AskOnTerminal(int tty, const std::string& prompt, Password* password) {
    WriteAll(tty, prompt);
    struct termios quiet;
    if (::tcgetattr(tty, &g_saved_tty) != 0) return LineResult::kReadError;
    quiet = g_saved_tty;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    quiet.c_lflag |= ECHONL;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    void (*previous[4])(int);
    for (int i = 0; i < 4; ++i) previous[i] = std::signal(signals[i], RestoreTerminalAndRaise);
    g_tty = tty;
    LineResult result = LineResult::kReadError;
    if (::tcsetattr(tty, TCSAFLUSH, &quiet) == 0) {
        result = ReadLine(tty, password);
        ::tcsetattr(tty, TCSAFLUSH, &g_saved_tty);
    }
    g_tty = -1;
    for (int i = 0; i < 4; ++i) std::signal(signals[i], previous[i]);
    return result;
}

bool Prompt(const std::string& document, Password* password) {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        Complain("no terminal to ask for the password on; give it with --password-file FILE or --password-stdin");
        return false;
    }
    bool ok = ReportLine(AskOnTerminal(tty, "Password for " + document + ": ", password), "the prompt");
    if (ok) {
        Password again;
        ok = ReportLine(AskOnTerminal(tty, "The same password again: ", &again), "the prompt");
        if (ok && !again.Equals(*password)) {
            Complain("the two passwords differ; nothing was written");
            ok = false;
        }
    }
    ::close(tty);
    if (!ok) password->Clear();
    return ok;
}

bool FromFile(const std::string& path, Password* password) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Complain("cannot read the password file " + path + ": " + std::strerror(errno));
        return false;
    }
    const bool ok = ReportLine(ReadLine(fd, password), "the file " + path);
    ::close(fd);
    return ok;
}

}  // namespace

bool Password::Append(char c) {
    if (size_ + 1 >= kCapacity) return false;
    text_[size_++] = c;
    text_[size_] = '\0';
    return true;
}

void Password::DropLast() {
    if (size_ > 0) text_[--size_] = '\0';
}

void Password::Clear() {
    volatile char* bytes = text_;
    for (size_t i = 0; i < kCapacity; ++i) bytes[i] = 0;
    size_ = 0;
}

bool Password::Equals(const Password& other) const {
    return size_ == other.size_ && std::memcmp(text_, other.text_, size_) == 0;
}

int TakeEncryptionOption(const Args& args, size_t* i, PasswordRequest* request) {
    const std::string& a = args[*i];
    if (a == "--encrypt") {
        request->encrypt = true;
        return 1;
    }
    if (a == "--password-stdin") {
        if (request->source != PasswordSource::kPrompt) {
            Complain("give only one of --password-file and --password-stdin");
            return 2;
        }
        request->source = PasswordSource::kStdin;
        return 1;
    }
    if (a == "--password-file") {
        if (*i + 1 >= args.size()) {
            Complain("--password-file needs the name of a file that holds the password");
            return 2;
        }
        if (request->source != PasswordSource::kPrompt) {
            Complain("give only one of --password-file and --password-stdin");
            return 2;
        }
        request->source = PasswordSource::kFile;
        request->file = args[++*i];
        return 1;
    }
    // Anything that looks like a password on the command line is refused
    // without repeating it.
    if (a.rfind("--pass", 0) == 0 || a == "-p") {
        Complain(kNoCommandLinePassword);
        return 2;
    }
    return 0;
}

bool CheckEncryptionOptions(const PasswordRequest& request, bool encrypting_mode) {
    if (!request.encrypt && !encrypting_mode && request.source != PasswordSource::kPrompt) {
        Complain(std::string(request.source == PasswordSource::kFile ? "--password-file" : "--password-stdin") +
                 " only applies with --encrypt or --mode secure");
        return false;
    }
    return true;
}

bool ReadPassword(const PasswordRequest& request, const std::string& document, Password* password) {
    bool ok = false;
    switch (request.source) {
        case PasswordSource::kPrompt: ok = Prompt(document, password); break;
        case PasswordSource::kFile: ok = FromFile(request.file, password); break;
        case PasswordSource::kStdin: ok = ReportLine(ReadLine(0, password), "standard input"); break;
    }
    // Only the RC4 handler cuts the password; the secure mode keeps it whole.
    if (ok && request.encrypt && password->size() > kBytesThatCount)
        Complain("note: only the first " + std::to_string(kBytesThatCount) +
                 " bytes of the password take part in the encryption");
    return ok;
}

}  // namespace pellucid_tool
