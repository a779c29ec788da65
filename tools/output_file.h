// SPDX-License-Identifier: Apache-2.0
// Where the tool's documents go, and how nothing is lost on the way.
//
// A new document is written to a short temporary name in the folder of its
// target and moved into place only when it is complete and on disk, so a
// failure or an interrupt never leaves a broken PDF behind nor destroys the
// file it would replace. "-" sends the finished document to standard
// output. An append grows the file in place; the tool puts the file back to
// its old length after an interrupt while the library holds it, and the
// library does after any failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pellucid.h"

namespace pellucid_tool {

// count random letters and digits, for the temporary names beside a target.
inline std::string RandomLetters(size_t count) {
    static std::random_device device;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string text;
    for (size_t i = 0; i < count; ++i) text.push_back(kLetters[pick(device)]);
    return text;
}

// Where a new document goes, decided before anything is written.
struct OutputPlan {
    std::string name;        // as the user gave it, for messages
    bool to_stdout = false;  // "-"
    std::string target;      // the file that receives it: a symlink's final target
    bool replaces = false;   // target exists, is a PDF, and --overwrite was given
    uint32_t mode = 0;       // the replaced file's permission bits
    int64_t owner = -1, group = -1;  // and its owner, where the system has one
};

// Follows symlinks to the file they name and checks it: a directory, device,
// FIFO or other non-regular file is refused, and so is an existing file that
// is not a PDF (it does not begin with %PDF-) or is read-only, whatever
// overwrite says; an existing PDF is replaced only with overwrite. false
// with *problem, the rest of a sentence that starts with the name.
bool PlanOutput(const std::string& name, bool overwrite, OutputPlan* plan, std::string* problem);

// A temporary file that a run which never finished left behind.
struct StaleTemporary {
    std::string path;
    uint64_t size = 0;
};

// The temporary file of one new document. Until Publish succeeds, the
// destructor, a failure and an interrupt (any signal that would end the
// process and can be caught) all remove it.
class PendingOutput {
public:
    explicit PendingOutput(const OutputPlan& plan);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // A short fresh name (".pellucid-" and six letters) in the target's
    // folder, or in the temporary folder for standard output, that nothing
    // uses yet; it is removed on an interrupt from now on.
    std::string NextName();
    // Removes what killed runs left in that folder (a SIGKILL or a power cut
    // gives no chance to clean up): files of the temporary names' pattern,
    // regular, this user's, last changed a minute or more before this
    // process started, and held by no run (neither the library's lock nor
    // the one a run keeps until its rename). Answers what went.
    std::vector<StaleTemporary> RemoveStaleTemporaries();
    // After the library has created the file under that name: it takes the
    // replaced file's permission bits (and owner, where allowed).
    bool Created(std::string* problem);
    // While the library writes it: starts writing to disk what it holds so
    // far, without waiting, so that the flush before publishing has less
    // left to wait for. Nothing is reported: Publish's flush is the check.
    void StartFlush();
    // After the library has closed it: on disk, then moved into place (the
    // folder flushed too), or copied to standard output.
    bool Publish(std::string* problem);
    // Removes the temporary file now.
    void Discard();

private:
    // The target's folder, or the temporary folder for standard output.
    std::string TemporaryFolder() const;

    OutputPlan plan_;
    std::string temp_;
    int kept_ = -1;      // standard output: the unlinked temporary file, kept open
    int flushing_ = -1;  // the temporary file, opened to start its flushes
    bool published_ = false;
};

// The file an append adds to. The library holds it, and its lock, from the
// open until its commit has put the update on disk or cut it back; the tool
// cuts it back itself only in that time, and only to its old length.
class AppendGuard {
public:
    AppendGuard() = default;
    ~AppendGuard();
    AppendGuard(const AppendGuard&) = delete;
    AppendGuard& operator=(const AppendGuard&) = delete;

    // Before the library opens it: it must be a regular file; notes its
    // length for the size estimate. false with *problem (after the name).
    bool Begin(const std::string& file, std::string* problem);
    // Once the library has opened it: notes the length and the last bytes
    // again under the library's lock, and from now on an interrupt cuts it
    // back to that (when it still ends in those bytes). false with
    // *problem when they cannot be read (the file shrank meanwhile): the
    // append is then to be abandoned.
    bool Opened(std::string* problem);
    // Just before the library's close of the document (or its abandon),
    // which may let go of the file at any moment: from now on an interrupt
    // does not touch the file but cancels document (when not null), which
    // the close answers by cutting back itself, under its lock.
    void BeginCommit(PellucidDocument* document);
    // An interrupt came since BeginCommit.
    bool Interrupted() const;
    // After the close: nothing is undone any more, and an interrupt that
    // came meanwhile now ends the process as it would have. The document
    // is no longer cancelled from here on, and may be freed.
    void EndCommit();

    const std::string& file() const { return file_; }
    uint64_t old_length() const { return old_length_; }

private:
    std::string file_;
    uint64_t old_length_ = 0;
    int fd_ = -1;
    bool armed_ = false;
};

// The signal handlers that undo a pending output or append, for every
// signal that ends a process and can be caught; once, at start.
void InstallInterruptCleanup();
// Loads what the system's lookups need (the user database) while nothing is
// at stake yet; once, at start.
void WarmUpSystemLookups();
// What an exception caught at the top must undo: the same as an interrupt.
void CleanUpAfterAbandonedWork();

// The folder part of a path ("." for a bare name), and the last part.
std::string FolderOf(const std::string& path);
std::string LastPartOf(const std::string& path);

bool FileExists(const std::string& path);
// A regular file (after symlinks) that can be opened for reading: false
// with *problem (after the name) for anything else, so that a FIFO or a
// device never makes the tool wait.
bool CheckInputFile(const std::string& path, std::string* problem);
// Its size in bytes, or 0 when it cannot be had.
uint64_t FileSizeOf(const std::string& path);

// Makes the process undumpable (no core image, no ptrace by others) while
// it holds a password; for the rest of its life.
void ProtectSecrets();

// Cuts the file at path from size bytes to length bytes and puts that on
// disk, holding the lock an append holds (so it never cuts an append in
// progress); false with *problem (after the name) when the file is in use
// or is no longer size bytes long, or the cut failed.
bool CutFileTo(const std::string& path, uint64_t size, uint64_t length, std::string* problem);

// Standard error is a terminal (for the progress line).
bool StandardErrorIsTerminal();

}  // namespace pellucid_tool
