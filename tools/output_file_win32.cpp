// SPDX-License-Identifier: Apache-2.0
// The tool's outputs on Windows: MoveFileEx (write-through) replaces the
// target only when asked to and refuses an existing one otherwise;
// FlushFileBuffers puts a document on disk before it takes an old one's
// place. A console interrupt (Ctrl-C, Ctrl-Break, closing the window)
// removes the temporary file or cuts an append back where Windows lets it:
// the library holds its files without sharing until it closes them.
#include "output_file.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace pellucid_tool {
namespace {

// Turns a Windows error code into the tail of a message. The system's text ends in a full stop and
// a line break, which would spoil the sentence built around it, so these are trimmed: "Access is
// denied.\r\n" becomes "Access is denied". A code the system has no text for gives its number,
// such as "error 1234".
std::string LastErrorText(DWORD code) {
    char text[512] = {};
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                               sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
        text[--n] = '\0';
    return n > 0 ? std::string(text) : "error " + std::to_string(code);
}

// What an interrupt undoes; the console handler runs on a thread of its own.
CRITICAL_SECTION g_lock;
std::string* g_remove = nullptr;
std::string* g_cut = nullptr;
uint64_t g_cut_length = 0;
// While the library closes an append, an interrupt cancels the document
// (the library cuts back while it still holds the file) and waits for the
// close before the process ends.
PellucidDocument* g_cancelled = nullptr;
bool g_committing = false;
bool g_interrupted = false;
HANDLE g_committed = nullptr;

// Holds g_lock for the length of a scope, so that every return releases it.
struct Locked {
    Locked() { ::EnterCriticalSection(&g_lock); }
    ~Locked() { ::LeaveCriticalSection(&g_lock); }
};

// Reports nothing, so a caller that must know the outcome has to measure the file afterwards. The
// share mode of 0 makes the open fail while another handle to the file is open, and the file then
// stays as it is.
void CutBack(const std::string& path, uint64_t length) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    if (::SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) ::SetEndOfFile(h);
    ::FlushFileBuffers(h);
    ::CloseHandle(h);
}

// Carries out the registered undo but leaves the registrations in place. The lock is held
// throughout, so the main thread can't swap a path while it is in use.
void UndoPendingWork() {
    Locked held;
    if (g_remove != nullptr) ::DeleteFileA(g_remove->c_str());
    if (g_cut != nullptr) CutBack(*g_cut, g_cut_length);
}

BOOL WINAPI OnConsoleEvent(DWORD) {
    bool committing;
    {
        Locked held;
        committing = g_committing;
        if (committing) {
            PellucidDocumentCancel(g_cancelled);
            g_interrupted = true;
        }
    }
    // Windows ends the process a few seconds after a close event whatever
    // the handler does; the commit is seldom longer.
    if (committing) ::WaitForSingleObject(g_committed, 4000);
    UndoPendingWork();
    return FALSE;  // and the process ends as it would have
}

// Replaces the registered path with a copy of the given one; null clears it. The caller's string
// may change or die afterwards without affecting the handler.
void SetRemoval(const std::string* path) {
    Locked held;
    delete g_remove;
    g_remove = path != nullptr ? new std::string(*path) : nullptr;
}

// Path and length change under one lock, so the handler never pairs a new path with an old length.
void SetCut(const std::string* path, uint64_t length) {
    Locked held;
    delete g_cut;
    g_cut = path != nullptr ? new std::string(*path) : nullptr;
    g_cut_length = length;
}

// A file that can't be opened or is shorter than five bytes counts as not a PDF, so callers refuse
// it rather than replace it.
bool BeginsWithPdf(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char head[5] = {};
    const bool pdf = std::fread(head, 1, 5, f) == 5 && std::string(head, 5) == "%PDF-";
    std::fclose(f);
    return pdf;
}

// The order decides which refusal the user reads. A directory comes first, since it would
// otherwise fail the PDF test and be described wrongly. The overwrite test comes last, so
// --overwrite is suggested only where it would help.
bool CheckExisting(const OutputPlan& plan, DWORD attributes, bool overwrite, std::string* problem) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *problem = "is a directory, not a file a document can be written to";
        return false;
    }
    if (!BeginsWithPdf(plan.target)) {
        *problem = "exists and is not a PDF file (it does not begin with %PDF-); it is left alone: give a new "
                   "name for the document";
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        *problem = "is read-only; it is left alone (make it writable to replace it)";
        return false;
    }
    if (!overwrite) {
        *problem = "already exists (use --overwrite to replace it)";
        return false;
    }
    return true;
}

// The open asks for write access because FlushFileBuffers requires it, and shares with nobody, so
// it succeeds only once every other handle to the file is closed.
bool FlushPath(const std::string& path) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::FlushFileBuffers(h) != 0;
    ::CloseHandle(h);
    return ok;
}

}  // namespace

// Either kind of slash separates. A slash in first place is kept, so "/a.pdf" gives "/" and not an
// empty string; "out\a.pdf" gives "out".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

std::string LastPartOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool PlanOutput(const std::string& name, bool overwrite, OutputPlan* plan, std::string* problem) {
    *plan = OutputPlan{};
    plan->name = name;
    if (name == "-") {
        if (_isatty(_fileno(stdout))) {
            *problem = "(standard output) is a console; send the document to a file or a pipe instead";
            return false;
        }
        plan->to_stdout = true;
        return true;
    }
    plan->target = name;
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    // A target whose attributes can't be had is treated as new. Then replaces stays false even
    // when overwrite was given, and Publish refuses a file that turns up under that name in the
    // meantime.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (!CheckExisting(*plan, attributes, overwrite, problem)) return false;
        plan->replaces = true;
    }
    return true;
}

PendingOutput::PendingOutput(const OutputPlan& plan) : plan_(plan) {}

PendingOutput::~PendingOutput() {
    if (!published_) Discard();
}

std::string PendingOutput::NextName() {
    std::string folder;
    if (plan_.to_stdout) {
        char path[MAX_PATH + 1] = {};
        // GetTempPath returns 0 on failure and the size it needs when the buffer is too small;
        // both fall back to the current folder. The path it gives ends in a backslash, which is
        // stripped because the name below brings its own.
        const DWORD n = ::GetTempPathA(sizeof path, path);
        folder = n > 0 && n < sizeof path ? std::string(path, n) : ".";
        while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    } else {
        folder = FolderOf(plan_.target);
    }
    for (;;) {
        std::string name = folder + "\\.pellucid-" + RandomLetters(6);
        if (!FileExists(name)) {
            temp_ = name;
            // Registered before the name is returned, so the file is covered from the moment it is
            // created. Deleting a name that doesn't exist yet does no harm.
            SetRemoval(&temp_);
            return temp_;
        }
    }
}

// The library holds a file it writes without sharing, and what a killed
// run leaves is not told from one being written by its lock alone here:
// nothing is removed.
std::vector<StaleTemporary> PendingOutput::RemoveStaleTemporaries() { return {}; }

// PlanOutput leaves mode, owner and group at their defaults here, so there is nothing to carry
// over and problem is never set.
bool PendingOutput::Created(std::string*) { return true; }

// The system's own write-behind serves; the flush before publishing waits
// for what is left.
void PendingOutput::StartFlush() {}

// Needs the temporary file closed, because FlushPath opens it unshared. On each false return
// published_ stays false, so the destructor still removes the temporary file.
bool PendingOutput::Publish(std::string* problem) {
    if (!FlushPath(temp_)) {
        *problem = "could not be written to disk: " + LastErrorText(::GetLastError());
        return false;
    }
    if (plan_.to_stdout) {
        std::FILE* in = std::fopen(temp_.c_str(), "rb");
        if (in == nullptr) {
            *problem = "could not be read back from " + temp_;
            return false;
        }
        // In text mode the runtime would turn each \n into \r\n, which would corrupt the PDF's
        // binary data and shift its byte offsets.
        _setmode(_fileno(stdout), _O_BINARY);
        char block[65536];
        bool ok = true;
        for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;)
            if (std::fwrite(block, 1, n, stdout) != n) ok = false;
        // fread returns 0 both at the end and on an error, so ferror tells them apart. The fflush
        // brings out write errors that were still hidden in the stream's buffer.
        ok = ok && !std::ferror(in) && std::fflush(stdout) == 0;
        std::fclose(in);
        if (!ok) {
            *problem = "could not be written to standard output";
            return false;
        }
        // Must come before published_ is set, since Discard does nothing once it is true.
        Discard();
        published_ = true;
        return true;
    }
    if (plan_.replaces) {
        // The target may have changed since PlanOutput ran, so it is checked again. Overwrite is
        // passed as true because replaces is set only when it was given. A target that has
        // vanished is no obstacle to the move.
        const DWORD attributes = ::GetFileAttributesA(plan_.target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !CheckExisting(plan_, attributes, true, problem)) return false;
    }
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (plan_.replaces ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExA(temp_.c_str(), plan_.target.c_str(), flags)) {
        // Saved at once, because BeginsWithPdf makes file calls that can change the last error.
        const DWORD e = ::GetLastError();
        if (!plan_.replaces && (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)) {
            *problem = BeginsWithPdf(plan_.target) ? "already exists (use --overwrite to replace it)"
                                                   : "appeared meanwhile and is not a PDF file; it is left alone";
            return false;
        }
        *problem = std::string(plan_.replaces ? "cannot be replaced: " : "cannot be written: ") + LastErrorText(e);
        return false;
    }
    // The move took the temporary name away, so nothing is left for an interrupt to remove.
    SetRemoval(nullptr);
    published_ = true;
    return true;
}

void PendingOutput::Discard() {
    if (!temp_.empty() && !published_) {
        ::DeleteFileA(temp_.c_str());
        SetRemoval(nullptr);
    }
}

AppendGuard::~AppendGuard() {
    // The library holds the file without sharing until its commit has let
    // go of it; nothing the tool could cut is reachable before that, and
    // nothing may be cut after it.
    SetCut(nullptr, 0);
}

bool AppendGuard::Begin(const std::string& file, std::string* problem) {
    file_ = file;
    if (file == "-") {
        *problem = "is standard input or output, which cannot be appended to (name a file; .\\- for one named -)";
        return false;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)) {
        *problem = "cannot be opened: " + LastErrorText(::GetLastError());
        return false;
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *problem = "is a directory, not a PDF file";
        return false;
    }
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301 bytes.
    old_length_ = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool AppendGuard::Opened(std::string*) {
    armed_ = true;
    return true;
}

void AppendGuard::BeginCommit(PellucidDocument* document) {
    Locked held;
    g_cancelled = document;
    g_interrupted = false;
    g_committing = true;
    ::ResetEvent(g_committed);
}

bool AppendGuard::Interrupted() const {
    Locked held;
    return g_interrupted;
}

void AppendGuard::EndCommit() {
    bool interrupted;
    {
        Locked held;
        armed_ = false;
        g_committing = false;
        g_cancelled = nullptr;
        interrupted = g_interrupted;
    }
    ::SetEvent(g_committed);
    // The console handler is waiting to end the process: it does so now.
    if (interrupted) ::Sleep(INFINITE);
}

void InstallInterruptCleanup() {
    ::InitializeCriticalSection(&g_lock);
    g_committed = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void WarmUpSystemLookups() {}

// The undo reads the registrations, so it comes before they are cleared. Clearing them keeps a
// later interrupt from undoing the same work again.
void CleanUpAfterAbandonedWork() {
    UndoPendingWork();
    SetRemoval(nullptr);
    SetCut(nullptr, 0);
}

// True for a directory as well, which suits NextName: any entry makes a name unusable.
bool FileExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool CheckInputFile(const std::string& path, std::string* problem) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = ::GetLastError();
        *problem = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? "does not exist"
                                                                          : "cannot be read: " + LastErrorText(e);
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *problem = "is a directory, not an image file";
        return false;
    }
    return true;
}

// An empty file and one that can't be examined both give 0.
uint64_t FileSizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Windows writes no core images of its own accord; nothing to turn off.
void ProtectSecrets() {}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool CutFileTo(const std::string& path, uint64_t size, uint64_t length, std::string* problem) {
    // No sharing: an append in progress keeps it from opening.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *problem = "cannot be opened for writing: " + LastErrorText(::GetLastError());
        return false;
    }
    LARGE_INTEGER now;
    // Compared through the unshared handle, so the size can't change between this test and the
    // cut. With size 1000 and length 800, a file that has grown to 1200 is refused and keeps all
    // its bytes.
    if (!::GetFileSizeEx(h, &now) || static_cast<uint64_t>(now.QuadPart) != size) {
        *problem = "changed while it was being read";
        ::CloseHandle(h);
        return false;
    }
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    // SetEndOfFile ends the file at the handle's position, so the pointer is moved first. It would
    // also lengthen a file, so length must not exceed size.
    bool ok = ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
    if (!ok) *problem = "could not be cut to " + std::to_string(length) + " bytes: " + LastErrorText(::GetLastError());
    // A failure here returns false although the file already has its new length.
    if (ok && !::FlushFileBuffers(h)) {
        *problem = "could not be written to disk: " + LastErrorText(::GetLastError());
        ok = false;
    }
    ::CloseHandle(h);
    return ok;
}

}  // namespace pellucid_tool
