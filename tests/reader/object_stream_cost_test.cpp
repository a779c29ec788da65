// SPDX-License-Identifier: Apache-2.0
// Files whose object streams cost far more than their size
// (scripts/object_stream_pdfs.py, tests/fixtures/objstm/): the reader reads
// each page tree, or refuses it, in bounded time and memory, and its page
// count is qpdf's. Each read runs in a child process, so that a reader that
// hangs fails the test at its bound instead of holding it, and the child's
// peak memory is its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "pdfread/byte_source.h"
#include "pdfread/page_tree.h"
#include "platform/platform.h"

namespace pellucid::pdfread {
namespace {

struct Outcome {
    bool finished = false;
    double seconds = 0;
    long peak_kib = 0;
    int error = -1;  // the ReadError, as a number
    long pages = -1;
};

// Opens the file and reads its page tree, as the page order query does.
void ReadAndReport(const std::string& pdf, int out) {
    long answer[2] = {static_cast<long>(ReadError::kRead), -1};
    const platform::FileHandle h = platform::OpenForRead(pdf.c_str());
    FileSource source;
    if (platform::IsOpenFile(h) && source.Attach(h)) {
        PdfDocument doc;
        PageTree tree;
        ReadError e = doc.Open(source);
        if (e == ReadError::kNone) e = ReadPageTree(doc, &tree);
        answer[0] = static_cast<long>(e);
        answer[1] = static_cast<long>(tree.pages.size());
    }
    (void)!::write(out, answer, sizeof answer);
}

Outcome ReadInChild(const std::string& pdf, int limit_seconds) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ReadAndReport(pdf, fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    Outcome o;
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(limit_seconds)) {
            ::kill(child, SIGKILL);
            ::wait4(child, &status, 0, &usage);
            ::close(fds[0]);
            o.seconds = limit_seconds;
            return o;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.peak_kib = usage.ru_maxrss;
    long answer[2] = {-1, -1};
    o.finished = WIFEXITED(status) && ::read(fds[0], answer, sizeof answer) == sizeof answer;
    ::close(fds[0]);
    o.error = static_cast<int>(answer[0]);
    o.pages = answer[1];
    return o;
}

long QpdfPageCount(const std::string& pdf) {
    long n = -1;
    if (FILE* p = ::popen(("qpdf --show-npages '" + pdf + "' 2>/dev/null").c_str(), "r")) {
        if (std::fscanf(p, "%ld", &n) != 1) n = -1;
        ::pclose(p);
    }
    return n;
}

struct Case {
    const char* file;
    ReadError error;  // kNone: read, with qpdf's page count
    long max_mib;     // the child's peak memory
};

// The bounds are generous (a loaded machine of two cores): the files read
// in about a second here (the refusal of big-objects in four); before the
// object streams were indexed once, the first of them ran for minutes.
constexpr int kSeconds = 30;
const Case kCases[] = {
    // Two streams of 96 MiB each, pages alternating between them.
    {"objstm-alternating.pdf", ReadError::kNone, 400},
    // 300 streams of 512 KiB: each decoded once, none of it kept.
    {"objstm-many.pdf", ReadError::kNone, 64},
    // One stream of 128 MiB: decoded once, whole (a stream's own limit is
    // 512 MiB).
    {"objstm-huge.pdf", ReadError::kNone, 400},
    // /Extends is not followed: a circle of them costs nothing.
    {"objstm-extends.pdf", ReadError::kNone, 64},
    // Three streams whose objects' own bytes (24 MiB arrays) outgrow the
    // cache, looked up in turn: refused once decoding again has cost as
    // much as decoding them all once.
    {"objstm-big-objects.pdf", ReadError::kNoMemory, 400},
    // Each stream's /Length in the next stream, twelve deep: beyond the
    // depth the reader follows.
    {"objstm-length-chain.pdf", ReadError::kTooDeep, 64},
};

TEST(ObjectStreamCost, EachFileIsReadOrRefusedInBoundedTimeAndMemory) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string pdf = std::string(PELLUCID_FIXTURES "/objstm/") + c.file;
        const Outcome o = ReadInChild(pdf, kSeconds);
        ASSERT_TRUE(o.finished) << "still reading after " << o.seconds << " s";
        std::printf("%s: %.2f s, %ld MiB\n", c.file, o.seconds, o.peak_kib / 1024);
        EXPECT_EQ(o.error, static_cast<int>(c.error));
        if (c.error == ReadError::kNone) {
            EXPECT_EQ(o.pages, QpdfPageCount(pdf));
        }
        EXPECT_LT(o.peak_kib / 1024, c.max_mib);
    }
}

}  // namespace
}  // namespace pellucid::pdfread
