// SPDX-License-Identifier: Apache-2.0
#include "password_input.h"

#include <cstring>

#include "password_channel.h"

namespace pellucid_tool {
namespace {

// Only this many bytes of a password take part in the key.
constexpr size_t kBytesThatCount = 32;

// How reading one password line ended. kOk promises at least one byte once the line end is gone;
// ReportLine turns each of the other four into a complaint, so a new value needs a case there too.
enum class LineResult { kOk, kEmpty, kTooLong, kNulByte, kReadError };

// Reads up to the first line end (LF, or CR LF) or the end of input.
LineResult ReadLine(PasswordChannel* channel, Password* password, std::string* why) {
    password->Clear();
    for (;;) {
        char c;
        const int n = ReadPasswordByte(channel, &c, why);
        if (n < 0) return LineResult::kReadError;
        // The end of input closes the line as LF does, so a file without a final newline works.
        // From "abc\ndef" the password is "abc"; what follows the LF is not read here.
        if (n == 0 || c == '\n') break;
        // The password is handed out through c_str(), where a NUL ends the text: "ab", NUL, "cd"
        // would pass for "ab". It is refused rather than shortened.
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

// Turns a result into the caller's yes or no, with the complaint already made on false. why is
// used for kReadError alone.
bool ReportLine(LineResult result, const std::string& source, const std::string& why = "") {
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
            Complain("cannot read the password from " + source + ": " + why);
            return false;
    }
    return false;
}

// Asks once on the terminal with echo off.
LineResult AskOnTerminal(PasswordChannel* tty, const std::string& prompt, Password* password, std::string* why) {
    WriteToTerminal(tty, prompt);
    // Nothing is read unless echo is off, or the answer would show on the screen.
    if (!EchoOff(tty)) return LineResult::kReadError;
    const LineResult result = ReadLine(tty, password, why);
    // ReadLine hands back its failures as results, so this line is reached after each of them as
    // well.
    EchoOn(tty);
    return result;
}

bool Prompt(const std::string& document, Password* password) {
    PasswordChannel* tty = OpenTerminal();
    if (tty == nullptr) {
        Complain("no terminal to ask for the password on; give it with --password-file FILE or --password-stdin");
        return false;
    }
    std::string why;
    // why is bound by reference, so ReportLine sees the text that AskOnTerminal put there while
    // the arguments were evaluated.
    bool ok = ReportLine(AskOnTerminal(tty, "Password for " + document + ": ", password, &why), "the prompt", why);
    // The second question is asked only after a usable first answer. again wipes itself at the end
    // of this block, whichever way the comparison goes.
    if (ok) {
        Password again;
        ok = ReportLine(AskOnTerminal(tty, "The same password again: ", &again, &why), "the prompt", why);
        if (ok && !again.Equals(*password)) {
            Complain("the two passwords differ; nothing was written");
            ok = false;
        }
    }
    ClosePasswordChannel(tty);
    // After a mismatch or a failed second answer the first one is still in the caller's buffer, so
    // it is wiped here.
    if (!ok) password->Clear();
    return ok;
}

bool FromFile(const std::string& path, Password* password) {
    std::string why;
    PasswordChannel* file = OpenPasswordFile(path, &why);
    if (file == nullptr) {
        Complain("cannot read the password file " + path + ": " + why);
        return false;
    }
    const bool ok = ReportLine(ReadLine(file, password, &why), "the file " + path, why);
    ClosePasswordChannel(file);
    return ok;
}

bool FromStandardInput(Password* password) {
    std::string why;
    PasswordChannel* in = StandardInputChannel();
    const bool ok = ReportLine(ReadLine(in, password, &why), "standard input", why);
    ClosePasswordChannel(in);
    return ok;
}

}  // namespace

// Keeps text_ NUL-terminated, with size_ at most kCapacity - 1. At size_ 1022 the byte fits and
// the NUL lands at index 1023; at 1023 the test is 1024 >= 1024 and the byte is refused, with the
// buffer unchanged.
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
    // Through a volatile pointer the compiler must keep these writes, even in the destructor,
    // where nothing reads the buffer afterwards. The whole capacity is wiped, not just size_
    // bytes.
    volatile char* bytes = text_;
    for (size_t i = 0; i < kCapacity; ++i) bytes[i] = 0;
    size_ = 0;
}

bool Password::Equals(const Password& other) const {
    // The sizes are compared first, so memcmp never runs past the shorter password.
    return size_ == other.size_ && std::memcmp(text_, other.text_, size_) == 0;
}

// The caller keeps *given across its options, so the same option given twice is refused as well.
bool TakeExistingFilePassword(bool from_file, const std::string& file, bool* given, PasswordRequest* request) {
    if (*given) {
        Complain("give only one of --password-file and --password-stdin");
        return false;
    }
    *given = true;
    request->source_given = true;
    request->source = from_file ? PasswordSource::kFile : PasswordSource::kStdin;
    request->file = file;
    return true;
}

bool ParseEncryptionKind(const std::string& text, Encryption* kind) {
    if (text == "aes-256" || text == "aes256" || text == "aes") {
        *kind = Encryption::kAes256;
        return true;
    }
    if (text == "rc4-40" || text == "rc4") {
        *kind = Encryption::kRc4_40;
        return true;
    }
    return false;
}

// A source of kPrompt passes, as it is the default when no password option was given. With kFile,
// kNone and encrypting_mode false, the complaint names --password-file.
bool CheckEncryptionOptions(const PasswordRequest& request, bool encrypting_mode) {
    if (request.encryption == Encryption::kNone && !encrypting_mode && request.source != PasswordSource::kPrompt) {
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
        case PasswordSource::kStdin: ok = FromStandardInput(password); break;
    }
    // Only the RC4 handler cuts the password; the secure mode keeps it whole.
    if (ok && request.encryption == Encryption::kRc4_40 && password->size() > kBytesThatCount)
        Complain("note: only the first " + std::to_string(kBytesThatCount) +
                 " bytes of the password take part in the encryption");
    return ok;
}

}  // namespace pellucid_tool
