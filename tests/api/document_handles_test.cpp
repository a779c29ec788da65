// SPDX-License-Identifier: Apache-2.0
// The document functions (PellucidDocument*) as callers use them: many
// documents on many threads at once give the bytes of the same documents
// made one after another, and whatever ends a document short of a
// successful close (a failing call, a free without a close, a cancel from
// another thread, a killed process) leaves nothing at its name, an
// existing file it was to replace as it was, and a file it was appending
// to byte for byte as it was. scripts/threads.sh runs this program under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pellucid.h"
#include "support/file_size_limit.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;
namespace fs = std::filesystem;

namespace {

const DocumentDate kDate{2024, 2, 3, 4, 5, 6, 3600};
const char kPassword[] = "handle password";
const ImageInfo kRgbJpeg{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};
const ImageInfo kGrayJpeg{PELLUCID_IMAGE_JPEG, 240, 320, 150, 150};
const ImageInfo kFax{PELLUCID_IMAGE_FAX, 300, 212, 200, 200};

bool Encrypted(int32_t mode) { return mode == PELLUCID_MODE_ENCRYPTED || mode == PELLUCID_MODE_SECURE; }

// Ghostscript's sRGB profile, for mode 4; read once, and kept for the
// program's life since documents hold it till their close.
const ColorProfileInfo* RgbProfile() {
    static const std::string bytes = ReadFile("/usr/share/color/icc/ghostscript/srgb.icc");
    static const ColorProfileInfo profile{2, static_cast<uint32_t>(bytes.size()), bytes.data()};
    return &profile;
}

PellucidCreateOptions CreateOptions(int32_t mode, int32_t flags) {
    PellucidCreateOptions options{};
    options.size = sizeof options;
    options.flags = flags;
    options.mode = mode;
    options.password = Encrypted(mode) ? kPassword : nullptr;
    options.date = &kDate;
    if (mode == PELLUCID_MODE_PLAIN) options.info.title = "Made on a document handle";
    if (mode == PELLUCID_MODE_PDFA) options.profile = RgbProfile();
    return options;
}

// Appends dated as the documents are, so that an update's bytes (its
// /ModDate, and the new /ID word made from it) are the same every time.
PellucidAppendOptions AppendOptions(const char* password) {
    return {sizeof(PellucidAppendOptions), 0, password, &kDate};
}

PellucidAddOptions Described(const ImageInfo* info) {
    PellucidAddOptions options{};
    options.size = sizeof options;
    options.described = info;
    return options;
}

std::string DocumentError(const PellucidDocument* d) {
    char message[512];
    const int32_t code = PellucidDocumentLastError(d, message, sizeof message);
    return std::to_string(code) + " " + message;
}

std::string ThreadError() {
    char message[512];
    const int32_t code = PellucidLastError(message, sizeof message);
    return std::to_string(code) + " " + message;
}

// The temporary files of unfinished documents in dir.
std::vector<std::string> Leftovers(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(".pellucid-", 0) == 0) names.push_back(entry.path().string());
    return names;
}

// A folder of its own inside the test's scratch folder, for a case whose
// check is about everything in its folder.
std::string CaseDir(const std::string& name) {
    const std::string dir = ScratchPath(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// What two makings of an encrypted document must have in common. Its /ID
// is made from random bytes and the time, and its keys from the /ID, by
// design, so the bytes differ everywhere. qpdf --decrypt writes every
// object decrypted (the /Encrypt dictionary dropped) in an order of its
// own; --static-id makes the second /ID word a constant, and the first,
// which qpdf keeps from the document, is blanked here. What is left is
// equal exactly when the two hold the same objects, strings and stream
// data.
std::string Decrypted(const std::string& pdf, const std::string& password) {
    const std::string out = pdf + ".decrypted";
    std::string report;
    const int status =
        Run("qpdf --password=" + Quote(password) + " --decrypt --static-id " + Quote(pdf) + " " + Quote(out), &report);
    if (status != 0 && status != 3) return "qpdf failed: " + report;
    std::string bytes = ReadFile(out);
    std::remove(out.c_str());
    const size_t id = bytes.rfind("/ID [<");
    if (id != std::string::npos && id + 6 + 32 <= bytes.size()) bytes.replace(id + 6, 32, 32, '0');
    return bytes;
}

// ---- Many documents on many threads -------------------------------------

// One page, by one of the ways a page is added.
struct Page {
    enum class From { kDescribedFile, kDescribedMemory, kImageFile } from;
    std::string fixture;              // its name under tests/fixtures
    ImageInfo info{};                 // described pages
    int32_t page = 0;                 // image files: the page of a multi-page file
    PellucidPageOptions placement{};  // image files
    std::string path{}, bytes{};      // its scratch copy; a memory page's bytes (set before threads start)
};

// One document: a new one (mode, flags), or pages added to a copy of base.
struct Job {
    std::string name;
    int32_t mode = PELLUCID_MODE_PLAIN;  // a new document's, or the mode base was made in
    int32_t flags = 0;                   // PELLUCID_CREATE_* of a new document
    std::string base;                    // empty for a new document
    std::vector<Page> pages;
    std::string base_bytes{};  // read before threads start
};

// Every way of adding a page and every kind of image file.
std::vector<Page> MixedPages() {
    using F = Page::From;
    const PellucidPageOptions a4_with_border{59500, 84200, PELLUCID_FIT_INTO, 1800, 0, 0, 0};
    const PellucidPageOptions turned{0, 0, PELLUCID_FIT_INTO, 0, 90, 0, 0};
    return {
        {F::kDescribedFile, "rgb.jpg", kRgbJpeg},
        {F::kDescribedMemory, "gray.jpg", kGrayJpeg},
        {F::kDescribedFile, "fax-g3.tif", kFax},
        {F::kDescribedMemory, "fax-g3.tif", kFax},
        {F::kImageFile, "fax-g4.tif"},
        {F::kImageFile, "images/orient-6.jpg"},
        {F::kImageFile, "images/gray.png"},
        {F::kImageFile, "images/palette.png", {}, 0, a4_with_border},
        {F::kImageFile, "images/scan.pgm"},
        {F::kImageFile, "images/two-pages.pbm", {}, 1},
        {F::kImageFile, "images/im-g4-3pages.tif", {}, 0},
        {F::kImageFile, "images/im-g4-3pages.tif", {}, 1, turned},
        {F::kImageFile, "images/im-g4-3pages.tif", {}, 2},
    };
}

std::vector<Page> AppendedPages() {
    using F = Page::From;
    return {
        {F::kDescribedFile, "rgb.jpg", kRgbJpeg},
        {F::kDescribedMemory, "gray.jpg", kGrayJpeg},
        {F::kImageFile, "images/gray.png"},
        {F::kImageFile, "images/im-g4-3pages.tif", {}, 1},
    };
}

// The scratch copy of a fixture, also of one in a folder of fixtures.
std::string Copied(const std::string& name) {
    std::string flat = name;
    for (char& c : flat)
        if (c == '/') c = '-';
    const std::string copy = ScratchPath("fixture-" + flat);
    if (!Exists(copy)) WriteFile(copy, ReadFile(std::string(PELLUCID_FIXTURES) + "/" + name));
    return copy;
}

void Prepare(Job* job) {
    for (Page& p : job->pages) {
        p.path = Copied(p.fixture);
        if (p.from == Page::From::kDescribedMemory) p.bytes = ReadFile(p.path);
    }
    if (!job->base.empty()) job->base_bytes = ReadFile(job->base);
}

// Makes job at path through the document functions; answers what failed,
// or an empty string.
std::string Make(const Job& job, const std::string& path) {
    PellucidDocument* d = nullptr;
    int32_t opened;
    if (!job.base.empty()) {
        WriteFile(path, job.base_bytes);
        const PellucidAppendOptions options = AppendOptions(Encrypted(job.mode) ? kPassword : nullptr);
        opened = PellucidDocumentAppend(path.c_str(), &options, &d);
    } else {
        const PellucidCreateOptions options = CreateOptions(job.mode, job.flags | PELLUCID_CREATE_REPLACE);
        opened = PellucidDocumentCreate(path.c_str(), &options, &d);
    }
    if (opened != PELLUCID_OK) return "open: " + ThreadError();
    int32_t before = -1;
    PellucidDocumentPageCount(d, &before);
    std::string failed;
    for (const Page& p : job.pages) {
        PellucidAddOptions options = Described(&p.info);
        if (p.from == Page::From::kImageFile) {
            options.described = nullptr;
            options.page = p.page;
            options.placement = p.placement;
        }
        const int32_t added =
            p.from == Page::From::kDescribedMemory
                ? PellucidDocumentAddMemory(d, p.bytes.data(), static_cast<uint32_t>(p.bytes.size()), &options)
                : PellucidDocumentAddFile(d, p.path.c_str(), &options);
        if (added != PELLUCID_OK) {
            failed = p.fixture + ": " + DocumentError(d);
            break;
        }
    }
    int32_t count = -1;
    if (failed.empty() && (PellucidDocumentPageCount(d, &count) != PELLUCID_OK ||
                           count != before + static_cast<int32_t>(job.pages.size())))
        failed = "page count " + std::to_string(count) + " after " + std::to_string(before);
    if (failed.empty() && PellucidDocumentClose(d, nullptr) != PELLUCID_OK) failed = "close: " + DocumentError(d);
    PellucidDocumentFree(d);
    return failed;
}

// What two makings of job must share: the bytes; for encrypted documents,
// what Decrypted keeps.
std::string Comparable(const Job& job, const std::string& path) {
    return Encrypted(job.mode) ? Decrypted(path, kPassword) : ReadFile(path);
}

// The number of documents each thread makes: 50, or
// PELLUCID_HANDLE_DOCUMENTS (the ThreadSanitizer run may ask for fewer).
int DocumentsPerThread() {
    const char* text = std::getenv("PELLUCID_HANDLE_DOCUMENTS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : 50;
}

}  // namespace

TEST(DocumentHandlesOnThreads, ManyAtOnceGiveTheBytesOfOneAfterAnother) {
    const std::string dir = ScratchDir();
    std::vector<Job> jobs = {
        {"plain", PELLUCID_MODE_PLAIN, 0, "", MixedPages()},
        {"plain in place", PELLUCID_MODE_PLAIN, PELLUCID_CREATE_IN_PLACE, "", MixedPages()},
        {"encrypted", PELLUCID_MODE_ENCRYPTED, 0, "", MixedPages()},
        {"compact", PELLUCID_MODE_HIGH_COMPRESSION, 0, "", MixedPages()},
        {"compact in place", PELLUCID_MODE_HIGH_COMPRESSION, PELLUCID_CREATE_IN_PLACE, "", MixedPages()},
        {"secure", PELLUCID_MODE_SECURE, 0, "", MixedPages()},
        {"PDF/A", PELLUCID_MODE_PDFA, 0, "", MixedPages()},
        {"append, fast route", PELLUCID_MODE_PLAIN, 0, Copied("append-library.pdf"), AppendedPages()},
        {"append, general route", PELLUCID_MODE_PLAIN, 0, Copied("append-qpdf.pdf"), AppendedPages()},
    };
    // Appends to documents of the other modes, made here first.
    for (int32_t mode :
         {PELLUCID_MODE_ENCRYPTED, PELLUCID_MODE_HIGH_COMPRESSION, PELLUCID_MODE_SECURE, PELLUCID_MODE_PDFA}) {
        Job base{"base", mode, 0, "", {MixedPages()[0], MixedPages()[4]}};
        Prepare(&base);
        const std::string path = dir + "/base-" + std::to_string(mode) + ".pdf";
        ASSERT_EQ(Make(base, path), "") << "base of mode " << mode;
        jobs.push_back({"append to mode " + std::to_string(mode), mode, 0, path, AppendedPages()});
    }
    for (Job& job : jobs) Prepare(&job);
    RgbProfile();

    // One after another first: what each must be.
    std::vector<std::string> expected;
    for (const Job& job : jobs) {
        const std::string path = dir + "/serial-" + std::to_string(expected.size()) + ".pdf";
        ASSERT_EQ(Make(job, path), "") << job.name;
        std::string report;
        if (Encrypted(job.mode)) {
            ASSERT_TRUE(QpdfCheckPassesWithPassword(path, kPassword, &report)) << job.name << ": " << report;
        } else {
            ASSERT_GT(QpdfCheckedPages(path, &report), static_cast<int>(job.pages.size()) - 1)
                << job.name << ": " << report;
        }
        expected.push_back(Comparable(job, path));
        ASSERT_EQ(expected.back().rfind("qpdf failed", 0), std::string::npos) << job.name << ": " << expected.back();
    }

    // Then 16 threads, each making its documents in turn, starting at jobs
    // of its own, so that all kinds run at once. The outputs are compared
    // after the threads are done (qpdf, for the encrypted ones, is better
    // started from one thread).
    constexpr int kThreads = 16;
    const int per_thread = DocumentsPerThread();
    const auto output = [&](int t, int k) {
        return dir + "/thread-" + std::to_string(t) + "-" + std::to_string(k) + ".pdf";
    };
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < per_thread; ++k) {
                const Job& job = jobs[static_cast<size_t>(k + t) % jobs.size()];
                const std::string failed = Make(job, output(t, k));
                if (!failed.empty()) failures[static_cast<size_t>(t)] += job.name + ": " + failed + "; ";
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[static_cast<size_t>(t)], "") << "thread " << t;
        for (int k = 0; k < per_thread; ++k) {
            const size_t j = static_cast<size_t>(k + t) % jobs.size();
            const std::string path = output(t, k);
            // The encrypted ones are also of the same length: keys and /ID
            // differ, their sizes do not.
            EXPECT_EQ(fs::file_size(path), fs::file_size(dir + "/serial-" + std::to_string(j) + ".pdf"))
                << jobs[j].name << ", thread " << t;
            EXPECT_TRUE(Comparable(jobs[j], path) == expected[j]) << jobs[j].name << ", thread " << t << ": " << path;
            if (!HasFailure()) fs::remove(path);
        }
    }
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

// ---- What a new document that does not close leaves ---------------------

namespace {

// The answer of a close whose writes fail: the code of the piece it was
// writing, which depends on how much the writer still held.
constexpr int32_t kWriteFailed = -1;
bool Answers(int32_t answer, int32_t expected) {
    if (expected != kWriteFailed) return answer == expected;
    return answer == PELLUCID_E_WRITE_PAGES || answer == PELLUCID_E_WRITE_INFO || answer == PELLUCID_E_WRITE_XREF ||
           answer == PELLUCID_E_WRITE_TRAILER;
}

const char kOldFile[] = "%PDF-1.4\r\n% the document that stood at the name before\r\n";

// Adds the rgb.jpg fixture as a page; answers the call's result.
int32_t AddJpeg(PellucidDocument* d) {
    static const PellucidAddOptions options = Described(&kRgbJpeg);
    return PellucidDocumentAddFile(d, Copied("rgb.jpg").c_str(), &options);
}

// The size on disk of the one temporary file in dir.
uintmax_t TemporarySize(const std::string& dir) {
    const std::vector<std::string> temporary = Leftovers(dir);
    EXPECT_EQ(temporary.size(), 1u) << dir;
    return temporary.empty() ? 0 : fs::file_size(temporary[0]);
}

// A way a new document ends short of a successful close: end adds its
// pages and makes the ending call, whose answer is answer (0: nothing, the
// free that follows is the ending); later calls then answer later (0: the
// document is still open).
struct Ending {
    const char* name;
    int32_t answer;
    int32_t later;
    bool fresh_only;  // about a name that was free when the document was made
    std::function<int32_t(PellucidDocument*, const std::string& dir, const std::string& target)> end;
};

const std::vector<Ending>& Endings() {
    static const std::vector<Ending> endings = {
        {"a free without a close", 0, 0, false,
         [](PellucidDocument* d, const std::string&, const std::string&) {
             EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
             EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
             return 0;
         }},
        {"a cancel, then the close", PELLUCID_E_CANCELLED, PELLUCID_E_CANCELLED, false,
         [](PellucidDocument* d, const std::string&, const std::string&) {
             EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
             PellucidDocumentCancel(d);
             EXPECT_EQ(AddJpeg(d), PELLUCID_E_CANCELLED);
             return PellucidDocumentClose(d, nullptr);
         }},
        {"a page that fails, then a close with no page", PELLUCID_E_NOTHING_APPENDED, PELLUCID_E_CLOSED, false,
         [](PellucidDocument* d, const std::string& dir, const std::string&) {
             EXPECT_EQ(PellucidDocumentAddFile(d, (dir + "/no such page.jpg").c_str(), nullptr), PELLUCID_E_OPEN_FILE);
             return PellucidDocumentClose(d, nullptr);
         }},
        {"a close whose writes fail (a full disk)", kWriteFailed, PELLUCID_E_CLOSED, false,
         [](PellucidDocument* d, const std::string& dir, const std::string&) {
             EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
             const FileSizeLimit full(TemporarySize(dir));
             return PellucidDocumentClose(d, nullptr);
         }},
        {"a close refused for its options, then a free", PELLUCID_E_BAD_OPTIONS, 0, false,
         [](PellucidDocument* d, const std::string&, const std::string&) {
             EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
             const PellucidCloseOptions at_position{sizeof(PellucidCloseOptions), PELLUCID_CLOSE_AT_POSITION, 0};
             return PellucidDocumentClose(d, &at_position);
         }},
        {"another file takes the name before the close", PELLUCID_E_EXISTS, PELLUCID_E_CLOSED, true,
         [](PellucidDocument* d, const std::string&, const std::string& target) {
             EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
             WriteFile(target, "another program's file");
             return PellucidDocumentClose(d, nullptr);
         }},
    };
    return endings;
}

}  // namespace

TEST(DocumentHandleEndings, NothingIsAtTheNameUnlessTheCloseSucceeds) {
    for (const bool replacing : {false, true}) {
        for (const Ending& e : Endings()) {
            if (replacing && e.fresh_only) continue;
            SCOPED_TRACE(std::string(e.name) + (replacing ? ", replacing a file" : ", a free name"));
            const std::string dir =
                CaseDir(std::string("case-") + (replacing ? "r" : "f") + std::to_string(&e - Endings().data()));
            const std::string target = dir + "/document.pdf";
            if (replacing) WriteFile(target, kOldFile);
            const PellucidCreateOptions options =
                CreateOptions(PELLUCID_MODE_PLAIN, replacing ? PELLUCID_CREATE_REPLACE : 0);
            PellucidDocument* d = nullptr;
            ASSERT_EQ(PellucidDocumentCreate(target.c_str(), &options, &d), PELLUCID_OK) << ThreadError();
            const int32_t answer = e.end(d, dir, target);
            EXPECT_TRUE(Answers(answer, e.answer)) << DocumentError(d);
            if (answer != 0) {
                char message[512];
                EXPECT_EQ(PellucidDocumentLastError(d, message, sizeof message), answer);
                EXPECT_EQ(PellucidLastError(nullptr, 0), answer);
                EXPECT_NE(message[0], '\0');
            }
            if (e.later != 0) {
                EXPECT_EQ(AddJpeg(d), e.later);
            }
            // Up to its free the name holds what it held.
            if (replacing) {
                EXPECT_EQ(ReadFile(target), kOldFile);
            } else if (!e.fresh_only) {
                EXPECT_FALSE(Exists(target));
            }
            PellucidDocumentFree(d);
            if (replacing)
                EXPECT_EQ(ReadFile(target), kOldFile);
            else if (e.fresh_only)
                EXPECT_EQ(ReadFile(target), "another program's file");
            else
                EXPECT_FALSE(Exists(target));
            EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
        }
    }
}

TEST(DocumentHandleEndings, AReplacedFileStaysUntilTheClose) {
    for (const int32_t mode : {PELLUCID_MODE_PLAIN, PELLUCID_MODE_HIGH_COMPRESSION}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const std::string dir = CaseDir("mode-" + std::to_string(mode));
        const std::string target = dir + "/document.pdf";
        WriteFile(target, kOldFile);
        const PellucidCreateOptions options = CreateOptions(mode, PELLUCID_CREATE_REPLACE);
        PellucidDocument* d = nullptr;
        ASSERT_EQ(PellucidDocumentCreate(target.c_str(), &options, &d), PELLUCID_OK) << ThreadError();
        EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
        EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
        EXPECT_EQ(ReadFile(target), kOldFile);
        EXPECT_EQ(Leftovers(dir).size(), 1u);
        ASSERT_EQ(PellucidDocumentClose(d, nullptr), PELLUCID_OK) << DocumentError(d);
        PellucidDocumentFree(d);
        std::string report;
        EXPECT_EQ(QpdfCheckedPages(target, &report), 2) << report;
        EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
    }
}

TEST(DocumentHandleEndings, AFailingCreateLeavesNothing) {
    static const DocumentDate kNoDate{2024, 2, 30, 4, 5, 6, 0};
    struct Refusal {
        const char* name;
        std::function<void(PellucidCreateOptions*)> change;
        const char* folder;  // where the document is to be, under the case's folder
        int32_t answer;
    };
    const Refusal refusals[] = {
        {"mode 4 without a profile", [](PellucidCreateOptions* o) { o->mode = PELLUCID_MODE_PDFA; }, "",
         PELLUCID_E_BAD_OPTIONS},
        {"a profile in mode 2",
         [](PellucidCreateOptions* o) {
             o->mode = PELLUCID_MODE_HIGH_COMPRESSION;
             o->profile = RgbProfile();
         },
         "", PELLUCID_E_BAD_OPTIONS},
        {"mode 5", [](PellucidCreateOptions* o) { o->mode = 5; }, "", PELLUCID_E_BAD_OPTIONS},
        {"an unknown flag", [](PellucidCreateOptions* o) { o->flags |= 4; }, "", PELLUCID_E_BAD_OPTIONS},
        {"February 30th", [](PellucidCreateOptions* o) { o->date = &kNoDate; }, "", PELLUCID_E_BAD_DATE},
        // Refused once the temporary file is made.
        {"a title that is not UTF-8", [](PellucidCreateOptions* o) { o->info.title = "caf\xE9"; }, "",
         PELLUCID_E_BAD_TEXT},
        {"a folder that is not there", [](PellucidCreateOptions*) {}, "/missing", PELLUCID_E_OPEN_FILE},
    };
    for (const bool replacing : {false, true}) {
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(std::string(r.name) + (replacing ? ", replacing a file" : ", a free name"));
            const std::string dir =
                CaseDir(std::string("case-") + (replacing ? "r" : "f") + std::to_string(&r - refusals));
            const std::string target = dir + r.folder + "/document.pdf";
            if (replacing && *r.folder == '\0') WriteFile(target, kOldFile);
            PellucidCreateOptions options = CreateOptions(PELLUCID_MODE_PLAIN, replacing ? PELLUCID_CREATE_REPLACE : 0);
            r.change(&options);
            PellucidDocument* d = reinterpret_cast<PellucidDocument*>(&options);  // must be set to null
            EXPECT_EQ(PellucidDocumentCreate(target.c_str(), &options, &d), r.answer);
            EXPECT_EQ(d, nullptr);
            char message[512];
            EXPECT_EQ(PellucidLastError(message, sizeof message), r.answer) << message;
            if (replacing && *r.folder == '\0')
                EXPECT_EQ(ReadFile(target), kOldFile);
            else
                EXPECT_FALSE(Exists(target));
            EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
        }
    }
}

TEST(DocumentHandleEndings, AnExistingFileIsRefusedWithoutReplace) {
    for (const int32_t flags : {0, PELLUCID_CREATE_IN_PLACE}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        const std::string dir = CaseDir("flags-" + std::to_string(flags));
        const std::string target = dir + "/document.pdf";
        WriteFile(target, kOldFile);
        const PellucidCreateOptions options = CreateOptions(PELLUCID_MODE_PLAIN, flags);
        PellucidDocument* d = nullptr;
        EXPECT_EQ(PellucidDocumentCreate(target.c_str(), &options, &d), PELLUCID_E_EXISTS);
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(PellucidLastError(nullptr, 0), PELLUCID_E_EXISTS);
        EXPECT_EQ(ReadFile(target), kOldFile);
        EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
        // With the flag the same call replaces it.
        const PellucidCreateOptions replacing = CreateOptions(PELLUCID_MODE_PLAIN, flags | PELLUCID_CREATE_REPLACE);
        ASSERT_EQ(PellucidDocumentCreate(target.c_str(), &replacing, &d), PELLUCID_OK) << ThreadError();
        EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
        EXPECT_EQ(PellucidDocumentClose(d, nullptr), PELLUCID_OK) << DocumentError(d);
        PellucidDocumentFree(d);
        EXPECT_EQ(QpdfCheckedPages(target), 1);
    }
}

// ---- What an append that does not close leaves --------------------------

TEST(DocumentHandleEndings, AnAbandonedAppendLeavesTheFileAsItWas) {
    struct Abandoning {
        const char* name;
        int32_t answer;  // of the ending call (0: the free is the ending)
        std::function<int32_t(PellucidDocument*, const std::string& file)> end;
    };
    const Abandoning cases[] = {
        {"a free without a close", 0,
         [](PellucidDocument* d, const std::string&) {
             EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
             EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
             return 0;
         }},
        {"a cancel, then a page and the close", PELLUCID_E_CANCELLED,
         [](PellucidDocument* d, const std::string&) {
             EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
             PellucidDocumentCancel(d);
             EXPECT_EQ(AddJpeg(d), PELLUCID_E_CANCELLED);
             return PellucidDocumentClose(d, nullptr);
         }},
        {"a page that fails, then a close with no page", PELLUCID_E_NOTHING_APPENDED,
         [](PellucidDocument* d, const std::string& file) {
             EXPECT_EQ(PellucidDocumentAddFile(d, (file + ".missing.jpg").c_str(), nullptr), PELLUCID_E_OPEN_FILE);
             return PellucidDocumentClose(d, nullptr);
         }},
        {"a close at a position past the end, then a free", PELLUCID_E_BAD_OPTIONS,
         [](PellucidDocument* d, const std::string&) {
             EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
             const PellucidCloseOptions past{sizeof(PellucidCloseOptions), PELLUCID_CLOSE_AT_POSITION, 99};
             return PellucidDocumentClose(d, &past);
         }},
        {"a close whose writes fail (a full disk)", kWriteFailed,
         [](PellucidDocument* d, const std::string& file) {
             EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
             const FileSizeLimit full(fs::file_size(file));
             return PellucidDocumentClose(d, nullptr);
         }},
    };
    // A file of the library's layout, one of another producer, and an
    // encrypted one.
    const std::string encrypted = ScratchPath("encrypted.pdf");
    {
        const PellucidCreateOptions options = CreateOptions(PELLUCID_MODE_ENCRYPTED, 0);
        PellucidDocument* d = nullptr;
        ASSERT_EQ(PellucidDocumentCreate(encrypted.c_str(), &options, &d), PELLUCID_OK) << ThreadError();
        EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
        ASSERT_EQ(PellucidDocumentClose(d, nullptr), PELLUCID_OK) << DocumentError(d);
        PellucidDocumentFree(d);
    }
    struct Base {
        std::string original;
        const char* password;
    };
    const Base bases[] = {
        {Copied("append-library.pdf"), nullptr}, {Copied("append-qpdf.pdf"), nullptr}, {encrypted, kPassword}};
    for (const Base& base : bases) {
        const std::string before = ReadFile(base.original);
        for (const Abandoning& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + fs::path(base.original).filename().string());
            const std::string file = ScratchPath("appended.pdf");
            WriteFile(file, before);
            const PellucidAppendOptions options = AppendOptions(base.password);
            PellucidDocument* d = nullptr;
            ASSERT_EQ(PellucidDocumentAppend(file.c_str(), &options, &d), PELLUCID_OK) << ThreadError();
            EXPECT_TRUE(Answers(c.end(d, file), c.answer)) << DocumentError(d);
            PellucidDocumentFree(d);
            EXPECT_TRUE(ReadFile(file) == before) << "the file changed";
            // ...and it was let go.
            ASSERT_EQ(PellucidDocumentAppend(file.c_str(), &options, &d), PELLUCID_OK) << ThreadError();
            PellucidDocumentFree(d);
        }
    }
}

// ---- Option records ------------------------------------------------------

TEST(DocumentHandleRecords, ASizeTooSmallOrUnknownBytesSetAreRefused) {
    struct Sizing {
        const char* name;
        int32_t size;   // the record's size field: bytes, or with relative
        bool relative;  // bytes beyond this library's record (may be < 0)
        int32_t set;    // the byte set beyond it, counted from its end (-1: none)
        int32_t answer;
    };
    const Sizing sizings[] = {
        {"size 0", 0, false, -1, PELLUCID_E_BAD_OPTIONS},
        {"the size field alone", 4, false, -1, PELLUCID_E_BAD_OPTIONS},
        {"one byte short", -1, true, -1, PELLUCID_E_BAD_OPTIONS},
        {"exactly this library's", 0, true, -1, PELLUCID_OK},
        {"a newer record with zeros beyond", 16, true, -1, PELLUCID_OK},
        {"a newer record with its first new byte set", 16, true, 0, PELLUCID_E_BAD_OPTIONS},
        {"a newer record with its last byte set", 16, true, 15, PELLUCID_E_BAD_OPTIONS},
    };
    // The record as a caller's version of it lays it out: size first, the
    // fields this library knows, then those it does not (16 bytes, at most
    // as many as the size field says are there).
    const auto record = [](const void* known, size_t known_size, const Sizing& s) {
        std::vector<unsigned char> bytes(known_size + 16, 0);
        std::memcpy(bytes.data(), known, known_size);
        const uint32_t size = static_cast<uint32_t>(s.relative ? static_cast<int32_t>(known_size) + s.size : s.size);
        std::memcpy(bytes.data(), &size, sizeof size);
        if (s.set >= 0) bytes[known_size + static_cast<size_t>(s.set)] = 1;
        return bytes;
    };
    const std::string dir = ScratchDir();
    const std::string library = ReadFile(Copied("append-library.pdf"));
    for (const Sizing& s : sizings) {
        SCOPED_TRACE(s.name);
        const bool taken = s.answer == PELLUCID_OK;
        char message[512];
        {
            const PellucidCreateOptions known = CreateOptions(PELLUCID_MODE_PLAIN, 0);
            const std::vector<unsigned char> r = record(&known, sizeof known, s);
            const std::string target = dir + "/created.pdf";
            PellucidDocument* d = nullptr;
            EXPECT_EQ(
                PellucidDocumentCreate(target.c_str(), reinterpret_cast<const PellucidCreateOptions*>(r.data()), &d),
                s.answer);
            PellucidLastError(message, sizeof message);
            if (!taken) {
                EXPECT_NE(std::string(message).find("PellucidCreateOptions"), std::string::npos) << message;
            }
            EXPECT_EQ(d != nullptr, taken);
            if (d != nullptr) {
                EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
                EXPECT_EQ(PellucidDocumentClose(d, nullptr), PELLUCID_OK);
                PellucidDocumentFree(d);
            }
            EXPECT_EQ(Exists(target), taken);
            fs::remove(target);
        }
        {
            const PellucidAppendOptions known = AppendOptions(nullptr);
            const std::vector<unsigned char> r = record(&known, sizeof known, s);
            const std::string file = dir + "/appended.pdf";
            WriteFile(file, library);
            PellucidDocument* d = nullptr;
            EXPECT_EQ(
                PellucidDocumentAppend(file.c_str(), reinterpret_cast<const PellucidAppendOptions*>(r.data()), &d),
                s.answer);
            PellucidLastError(message, sizeof message);
            if (!taken) {
                EXPECT_NE(std::string(message).find("PellucidAppendOptions"), std::string::npos) << message;
            }
            EXPECT_EQ(d != nullptr, taken);
            PellucidDocumentFree(d);
            EXPECT_TRUE(ReadFile(file) == library);
        }
        {
            const std::string target = dir + "/pages.pdf";
            fs::remove(target);
            const PellucidCreateOptions create = CreateOptions(PELLUCID_MODE_PLAIN, PELLUCID_CREATE_REPLACE);
            PellucidDocument* d = nullptr;
            ASSERT_EQ(PellucidDocumentCreate(target.c_str(), &create, &d), PELLUCID_OK);
            const PellucidAddOptions known = Described(&kRgbJpeg);
            const std::vector<unsigned char> add = record(&known, sizeof known, s);
            EXPECT_EQ(PellucidDocumentAddFile(d, Copied("rgb.jpg").c_str(),
                                              reinterpret_cast<const PellucidAddOptions*>(add.data())),
                      s.answer);
            PellucidDocumentLastError(d, message, sizeof message);
            if (!taken) {
                EXPECT_NE(std::string(message).find("PellucidAddOptions"), std::string::npos) << message;
            }
            int32_t count = -1;
            EXPECT_EQ(PellucidDocumentPageCount(d, &count), PELLUCID_OK);
            EXPECT_EQ(count, taken ? 1 : 0);
            // A refused close leaves the document open for another.
            EXPECT_EQ(AddJpeg(d), PELLUCID_OK);
            const PellucidCloseOptions close_known{sizeof(PellucidCloseOptions), 0, 0};
            const std::vector<unsigned char> close = record(&close_known, sizeof close_known, s);
            EXPECT_EQ(PellucidDocumentClose(d, reinterpret_cast<const PellucidCloseOptions*>(close.data())), s.answer);
            PellucidDocumentLastError(d, message, sizeof message);
            if (!taken) {
                EXPECT_NE(std::string(message).find("PellucidCloseOptions"), std::string::npos) << message;
                EXPECT_FALSE(Exists(target));
                EXPECT_EQ(PellucidDocumentClose(d, nullptr), PELLUCID_OK) << DocumentError(d);
            }
            PellucidDocumentFree(d);
            EXPECT_EQ(QpdfCheckedPages(target), taken ? 2 : 1);
        }
    }
}

// ---- In place, as the classic functions write -----------------------------

TEST(DocumentHandleInPlace, WritesTheBytesOfTheClassicFunctions) {
    struct Placed {
        const char* fixture;
        int32_t page;
        PellucidPageOptions placement;
    };
    const Placed pages[] = {
        {"rgb.jpg", 0, {}},
        {"images/gray.png", 0, {61200, 79200, PELLUCID_FIT_FILL, 0, 0, 0, 0}},
        {"images/im-g4-3pages.tif", 0, {}},
        {"images/im-g4-3pages.tif", 2, {0, 0, PELLUCID_FIT_INTO, 720, 270, 0, 0}},
        {"images/scan.pbm", 0, {}},
    };
    std::vector<std::string> paths;
    for (const Placed& p : pages) paths.push_back(Copied(p.fixture));
    const std::string target = ScratchPath("document.pdf");
    for (int32_t mode = PELLUCID_MODE_PLAIN; mode <= PELLUCID_MODE_PDFA; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const PellucidCreateOptions options = CreateOptions(mode, 0);
        fs::remove(target);
        ASSERT_EQ(PellucidOpenOverWrite(target.c_str(), 0), PELLUCID_OK);
        ASSERT_EQ(PellucidSetupDocument(mode, options.password, options.date, &options.info), PELLUCID_OK);
        if (mode == PELLUCID_MODE_PDFA) {
            ASSERT_EQ(PellucidSetColorProfile(RgbProfile()), PELLUCID_OK);
        }
        for (size_t i = 0; i < paths.size(); ++i)
            ASSERT_EQ(PellucidImageFileWrite(paths[i].c_str(), pages[i].page, &pages[i].placement), PELLUCID_OK);
        ASSERT_EQ(PellucidClose(), PELLUCID_OK);
        const uintmax_t size = fs::file_size(target);
        const std::string classic = Encrypted(mode) ? Decrypted(target, kPassword) : ReadFile(target);

        // In place, then published: the same bytes at the same name.
        for (const int32_t flags : {PELLUCID_CREATE_IN_PLACE, 0}) {
            SCOPED_TRACE(flags != 0 ? "in place" : "published");
            fs::remove(target);
            const PellucidCreateOptions handle = CreateOptions(mode, flags);
            PellucidDocument* d = nullptr;
            ASSERT_EQ(PellucidDocumentCreate(target.c_str(), &handle, &d), PELLUCID_OK) << ThreadError();
            for (size_t i = 0; i < paths.size(); ++i) {
                PellucidAddOptions add{};
                add.size = sizeof add;
                add.page = pages[i].page;
                add.placement = pages[i].placement;
                ASSERT_EQ(PellucidDocumentAddFile(d, paths[i].c_str(), &add), PELLUCID_OK) << DocumentError(d);
            }
            // In place it is at its name from the start, with nothing beside it.
            EXPECT_EQ(Exists(target), flags != 0);
            EXPECT_EQ(Leftovers(ScratchDir()).size(), flags != 0 ? 0u : 1u);
            ASSERT_EQ(PellucidDocumentClose(d, nullptr), PELLUCID_OK) << DocumentError(d);
            PellucidDocumentFree(d);
            EXPECT_EQ(fs::file_size(target), size);
            EXPECT_TRUE((Encrypted(mode) ? Decrypted(target, kPassword) : ReadFile(target)) == classic);
        }
        std::string report;
        EXPECT_TRUE(Encrypted(mode) ? QpdfCheckPassesWithPassword(target, kPassword, &report)
                                    : QpdfCheckPasses(target, &report))
            << report;
    }
}

// ---- A cancel from another thread -----------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// A grey page of noise, 2000 x 2000: tens of milliseconds of compressing
// in any mode, long enough for a cancel to come during its call.
std::string NoisePage() {
    std::string pgm = "P5\n2000 2000\n255\n";
    uint32_t x = 12345;
    for (int i = 0; i < 2000 * 2000; ++i) {
        x = x * 1103515245u + 12345u;
        pgm.push_back(static_cast<char>(x >> 24));
    }
    return pgm;
}

}  // namespace

TEST(DocumentHandleCancel, ACancelFromAnotherThreadEndsTheRunningCallAndTheDocument) {
    struct Cancelling {
        const char* name;
        int32_t mode;
        bool append;
        bool during_close;  // else during a page
    };
    const Cancelling cases[] = {
        {"a new document, during a page", PELLUCID_MODE_PLAIN, false, false},
        {"a compact document, during a page", PELLUCID_MODE_HIGH_COMPRESSION, false, false},
        {"an append, during a page", PELLUCID_MODE_PLAIN, true, false},
        {"a compact document, during the close", PELLUCID_MODE_HIGH_COMPRESSION, false, true},
        {"an append, during the close", PELLUCID_MODE_PLAIN, true, true},
    };
    const std::string noise = ScratchPath("noise.pgm");
    WriteFile(noise, NoisePage());
    const std::string scan = Copied("page-2480x3508.jpg");
    const ImageInfo scan_info{PELLUCID_IMAGE_JPEG, 2480, 3508, 300, 300};
    const std::string library = ReadFile(Copied("append-library.pdf"));
    // The margin past the cancel by which a call that was running when it
    // came must have noticed it.
    // (A page takes some 60 ms here, and the cancel comes 5 ms into one.)
    const auto margin = std::chrono::milliseconds(40);
    for (const Cancelling& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = CaseDir("case-" + std::to_string(&c - cases));
        const std::string target = dir + "/document.pdf";
        PellucidDocument* d = nullptr;
        int32_t existing = 0;
        if (c.append) {
            WriteFile(target, library);
            const PellucidAppendOptions options = AppendOptions(nullptr);
            ASSERT_EQ(PellucidDocumentAppend(target.c_str(), &options, &d), PELLUCID_OK) << ThreadError();
            ASSERT_EQ(PellucidDocumentPageCount(d, &existing), PELLUCID_OK);
        } else {
            const PellucidCreateOptions options = CreateOptions(c.mode, 0);
            ASSERT_EQ(PellucidDocumentCreate(target.c_str(), &options, &d), PELLUCID_OK) << ThreadError();
        }
        // The canceller waits for the second page's call (or the close) to
        // begin, and cancels a little into it.
        std::atomic<int> begun{0};
        Clock::time_point cancelled_at;
        std::thread canceller([&] {
            while (begun.load() < 2) std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            PellucidDocumentCancel(d);
            cancelled_at = Clock::now();
        });
        struct Call {
            Clock::time_point begin, end;
            int32_t answer;
        };
        std::vector<Call> calls;
        if (c.during_close) {
            const PellucidAddOptions described = Described(&scan_info);
            for (int i = 0; i < 4; ++i) ASSERT_EQ(PellucidDocumentAddFile(d, scan.c_str(), &described), PELLUCID_OK);
            begun = 2;
            const Clock::time_point begin = Clock::now();
            const int32_t answer = PellucidDocumentClose(d, nullptr);
            calls.push_back({begin, Clock::now(), answer});
        } else {
            for (int i = 0; i < 1000; ++i) {
                ++begun;
                const Clock::time_point begin = Clock::now();
                const int32_t answer = PellucidDocumentAddFile(d, noise.c_str(), nullptr);
                calls.push_back({begin, Clock::now(), answer});
                if (answer != PELLUCID_OK) break;
            }
        }
        canceller.join();
        const Call& last = calls.back();
        if (c.during_close) {
            // A close already past its last check succeeds; else nothing is
            // made (or appended).
            EXPECT_TRUE(last.answer == PELLUCID_OK || last.answer == PELLUCID_E_CANCELLED) << DocumentError(d);
        } else {
            EXPECT_EQ(last.answer, PELLUCID_E_CANCELLED) << DocumentError(d);
            EXPECT_LT(last.begin, cancelled_at) << "the cancel came between two calls";
            for (const Call& call : calls) {
                // A call still running well after the cancel came answers it.
                if (call.end > cancelled_at + margin) {
                    EXPECT_EQ(call.answer, PELLUCID_E_CANCELLED)
                        << "call " << &call - calls.data() << " began "
                        << std::chrono::duration<double, std::milli>(cancelled_at - call.begin).count()
                        << " ms before the cancel and ended "
                        << std::chrono::duration<double, std::milli>(call.end - cancelled_at).count() << " ms after it";
                }
            }
        }
        // Every later call answers the cancel (a document closed before it
        // came may answer that it is closed).
        const bool made = last.answer == PELLUCID_OK;
        for (const int32_t later :
             {PellucidDocumentAddFile(d, noise.c_str(), nullptr), PellucidDocumentClose(d, nullptr)})
            EXPECT_TRUE(later == PELLUCID_E_CANCELLED || (made && later == PELLUCID_E_CLOSED)) << later;
        PellucidDocumentFree(d);
        if (c.append) {
            if (made) {
                EXPECT_EQ(QpdfCheckedPages(target), existing + 4);
            } else {
                EXPECT_TRUE(ReadFile(target) == library) << "the file changed";
            }
        } else if (made) {
            EXPECT_EQ(QpdfCheckedPages(target), 4);
        } else {
            EXPECT_FALSE(Exists(target));
        }
        EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
    }
}

// ---- A killed process -----------------------------------------------------

namespace {

// A forked child that runs work and is killed by the test. work writes a
// byte to its pipe at each point the parent waits for.
struct Child {
    pid_t pid = -1;
    int from_child = -1;

    explicit Child(const std::function<void(int to_parent)>& work) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            work(fds[1]);
            ::_exit(0);
        }
        ::close(fds[1]);
        from_child = fds[0];
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (from_child >= 0) ::close(from_child);
    }
    // The next byte the child wrote, or 0 when it wrote none (it ended).
    char Next() const {
        char c = 0;
        return ::read(from_child, &c, 1) == 1 ? c : 0;
    }
    // Kills the child; answers whether it was killed (not ended on its own).
    bool Kill() {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
};

void Tell(int to_parent, char what) {
    if (::write(to_parent, &what, 1) != 1) ::_exit(3);
}

}  // namespace

TEST(DocumentHandleKilled, AProcessKilledWhilePagesAreAddedLeavesNothingAtTheName) {
    const std::string dir = CaseDir("folder");
    const std::string target = dir + "/document.pdf";
    const std::string page = Copied("rgb.jpg");
    Child child([&](int to_parent) {
        const PellucidCreateOptions options = CreateOptions(PELLUCID_MODE_PLAIN, 0);
        PellucidDocument* d = nullptr;
        if (PellucidDocumentCreate(target.c_str(), &options, &d) != PELLUCID_OK) ::_exit(1);
        const PellucidAddOptions described = Described(&kRgbJpeg);
        for (int i = 0;; ++i) {
            if (PellucidDocumentAddFile(d, page.c_str(), &described) != PELLUCID_OK) ::_exit(2);
            if (i == 50) Tell(to_parent, 'p');
        }
    });
    ASSERT_EQ(child.Next(), 'p');
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(child.Kill());
    EXPECT_FALSE(Exists(target));
    // Only the temporary file may be left, and it is not the name.
    EXPECT_EQ(Leftovers(dir).size(), 1u);
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir)) entries += entry.exists();
    EXPECT_EQ(entries, Leftovers(dir).size());
}

TEST(DocumentHandleKilled, AProcessKilledDuringTheCloseLeavesNothingOrTheWholeDocument) {
    // A compact document's close does the engine's work for its pages: a
    // kill soon after it begins comes in the middle of it, one later may
    // find it done.
    const std::string scan = Copied("page-2480x3508.jpg");
    const ImageInfo scan_info{PELLUCID_IMAGE_JPEG, 2480, 3508, 300, 300};
    constexpr int kPages = 6;
    int mid_close = 0, finished = 0;
    for (const int delay_ms : {0, 1, 5, 20, 80, 400}) {
        SCOPED_TRACE("killed " + std::to_string(delay_ms) + " ms into the close");
        const std::string dir = CaseDir("delay-" + std::to_string(delay_ms));
        const std::string target = dir + "/document.pdf";
        Child child([&](int to_parent) {
            const PellucidCreateOptions options = CreateOptions(PELLUCID_MODE_HIGH_COMPRESSION, 0);
            PellucidDocument* d = nullptr;
            if (PellucidDocumentCreate(target.c_str(), &options, &d) != PELLUCID_OK) ::_exit(1);
            const PellucidAddOptions described = Described(&scan_info);
            for (int i = 0; i < kPages; ++i)
                if (PellucidDocumentAddFile(d, scan.c_str(), &described) != PELLUCID_OK) ::_exit(2);
            Tell(to_parent, 'c');
            const int32_t closed = PellucidDocumentClose(d, nullptr);
            Tell(to_parent, closed == PELLUCID_OK ? 'd' : 'f');
            ::pause();  // till the kill
        });
        ASSERT_EQ(child.Next(), 'c');
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ASSERT_TRUE(child.Kill());
        const char after = child.Next();
        EXPECT_NE(after, 'f');
        if (after == 'd') {
            ++finished;
        } else if (!Exists(target)) {
            ++mid_close;
        }
        // A close that answered left the document at its name; one cut
        // short left nothing there, or (past its move) the whole document.
        if (after == 'd' || Exists(target)) {
            std::string report;
            EXPECT_EQ(QpdfCheckedPages(target, &report), kPages) << report;
            EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
        } else {
            EXPECT_LE(Leftovers(dir).size(), 1u);
        }
    }
    RecordProperty("killed_mid_close", mid_close);
    RecordProperty("killed_after_the_close", finished);
    // The first kills came before the close could have answered.
    EXPECT_GT(mid_close, 0);
}

// ---- The classic document beside the handles ------------------------------

TEST(DocumentHandlesWithClassic, TheClassicDocumentAndAHandleOnTwoThreadsDoNotDisturbEachOther) {
    const std::string dir = ScratchDir();
    struct Placed {
        std::string path;
        int32_t page;
    };
    const std::vector<Placed> pages = {
        {Copied("rgb.jpg"), 0}, {Copied("images/gray.png"), 0}, {Copied("images/im-g4-3pages.tif"), 1}};
    const PellucidCreateOptions options = CreateOptions(PELLUCID_MODE_PLAIN, PELLUCID_CREATE_REPLACE);
    // Each writes its document; a failing call of its own (a missing page)
    // comes first each round, so that its thread's last error is its own.
    const auto classic = [&](const std::string& path) {
        if (PellucidOpenOverWrite(path.c_str(), 1) != PELLUCID_OK) return std::string("open");
        if (PellucidSetupDocument(PELLUCID_MODE_PLAIN, nullptr, &kDate, &options.info) != PELLUCID_OK)
            return std::string("set-up");
        if (PellucidImageFileWrite((dir + "/missing.png").c_str(), 0, nullptr) != PELLUCID_E_OPEN_FILE)
            return std::string("a missing page was taken");
        for (const Placed& p : pages)
            if (PellucidImageFileWrite(p.path.c_str(), p.page, nullptr) != PELLUCID_OK) return "page " + p.path;
        return std::string(PellucidClose() == PELLUCID_OK ? "" : "close");
    };
    const auto handle = [&](const std::string& path) {
        PellucidDocument* d = nullptr;
        if (PellucidDocumentCreate(path.c_str(), &options, &d) != PELLUCID_OK) return "create: " + ThreadError();
        std::string failed;
        const PellucidAddOptions no_size{};
        if (PellucidDocumentAddFile(d, pages[0].path.c_str(), &no_size) != PELLUCID_E_BAD_OPTIONS)
            failed = "a record of size 0 was taken";
        for (const Placed& p : pages) {
            PellucidAddOptions add{};
            add.size = sizeof add;
            add.page = p.page;
            if (failed.empty() && PellucidDocumentAddFile(d, p.path.c_str(), &add) != PELLUCID_OK)
                failed = "page " + p.path + ": " + DocumentError(d);
        }
        if (failed.empty() && PellucidDocumentClose(d, nullptr) != PELLUCID_OK) failed = "close: " + DocumentError(d);
        if (failed.empty() && PellucidDocumentLastError(d, nullptr, 0) != PELLUCID_E_BAD_OPTIONS)
            failed = "the document's last error is another's";
        PellucidDocumentFree(d);
        return failed;
    };
    ASSERT_EQ(classic(dir + "/classic.pdf"), "");
    ASSERT_EQ(handle(dir + "/handle.pdf"), "");
    const std::string expected = ReadFile(dir + "/classic.pdf");
    ASSERT_EQ(QpdfCheckedPages(dir + "/classic.pdf"), 3);
    ASSERT_TRUE(ReadFile(dir + "/handle.pdf") == expected);

    constexpr int kRounds = 40;
    std::string classic_failures, handle_failures;
    std::thread classic_thread([&] {
        for (int i = 0; i < kRounds; ++i) {
            const std::string path = dir + "/classic-" + std::to_string(i % 2) + ".pdf";
            const std::string failed = classic(path);
            if (!failed.empty())
                classic_failures += failed + "; ";
            else if (ReadFile(path) != expected)
                classic_failures += "other bytes; ";
            if (PellucidLastError(nullptr, 0) != PELLUCID_E_OPEN_FILE) classic_failures += "another's last error; ";
        }
    });
    std::thread handle_thread([&] {
        for (int i = 0; i < kRounds; ++i) {
            const std::string path = dir + "/handle-" + std::to_string(i % 2) + ".pdf";
            const std::string failed = handle(path);
            if (!failed.empty())
                handle_failures += failed + "; ";
            else if (ReadFile(path) != expected)
                handle_failures += "other bytes; ";
            if (PellucidLastError(nullptr, 0) != PELLUCID_E_BAD_OPTIONS) handle_failures += "another's last error; ";
        }
    });
    classic_thread.join();
    handle_thread.join();
    EXPECT_EQ(classic_failures, "");
    EXPECT_EQ(handle_failures, "");
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}
