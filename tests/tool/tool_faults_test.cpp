// SPDX-License-Identifier: Apache-2.0
// Planted faults through the program's create, append and order: every Nth
// read, write, seek, close, rename, allocation and fsync fails in turn, and
// then only the Nth. Each
// run either fails with a message and leaves every file as it was (no
// partial file, no grown document, no changed input), or succeeds with the
// output of a run without faults; it never aborts, crashes or hangs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "support/test_files.h"
#include "tool/tool_runner.h"

using namespace pellucid_test;
using namespace pellucid_tool_test;

namespace {

const char* const kKinds[] = {"read", "write", "seek", "close", "rename", "alloc", "fsync"};

// Every N up to this is tried; above it, this many spread over the rest.
constexpr long kEveryUpTo = 150;
constexpr long kSpreadOver = 100;

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The append writes the time of the update into the document.
std::string WithoutDates(std::string bytes) {
    static const std::regex date("D:[0-9]{14}");
    return std::regex_replace(bytes, date, "D:00000000000000");
}

struct Job {
    std::string name;
    std::vector<std::string> args;
    std::string document;  // the file the job writes or changes ("" for none)
    bool output_on_stdout = false;
};

struct Tally {
    long calls = 0, runs = 0, failed_cleanly = 0, succeeded = 0;
};

class FaultSweep {
public:
    explicit FaultSweep(const std::string& dir) : dir_(dir) {}

    // The files as they are before every run, and put back after it.
    void Keep(const std::string& path) { kept_[path] = ReadFile(path); }

    void Restore() {
        for (const auto& [path, bytes] : kept_) {
            std::filesystem::remove(path);
            WriteFile(path, bytes);
        }
        for (const std::string& name : Names(dir_))
            if (!before_.count(name)) std::filesystem::remove_all(dir_ + "/" + name);
    }

    void Run(const Job& job, std::map<std::string, Tally>* tallies) {
        before_ = Names(dir_);
        // The output of a run without faults.
        const ToolResult clean = RunTool(job.args);
        ASSERT_EQ(clean.status, 0) << job.name << ": " << clean.err;
        const std::string expected = Output(job, clean);
        Restore();
        for (const char* kind : kKinds) {
            const std::string counts_file = dir_ + "/../" + job.name + "-counts";
            RunTool(job.args, {ShimPreload(), "PELLUCID_TOOL_FAULT_COUNTS=" + counts_file});
            const long calls = Count(counts_file, kind);
            std::filesystem::remove(counts_file);
            Restore();
            Tally& tally = (*tallies)[job.name + " " + kind];
            tally.calls = calls;
            for (const bool once : {false, true})
            for (long n : Ns(calls)) {
                const ToolResult r = RunTool(job.args, {ShimPreload(), std::string("PELLUCID_TOOL_FAULT=") + kind,
                                                        "PELLUCID_TOOL_FAULT_NTH=" + std::to_string(n),
                                                        std::string("PELLUCID_TOOL_FAULT_ONCE=") + (once ? "1" : "0")});
                ++tally.runs;
                const std::string what =
                    job.name + (once ? ", only the " : ", every ") + std::to_string(n) + "th " + kind;
                EXPECT_EQ(r.signal, 0) << what << " ended by signal " << r.signal << ": " << r.err;
                EXPECT_NE(r.status, -2) << what << " did not end";
                if (r.status == 0) {
                    ++tally.succeeded;
                    EXPECT_EQ(Output(job, r), expected) << what << " succeeded with another output: " << r.err;
                } else if (r.status > 0 && r.err.find("may not survive a crash") != std::string::npos) {
                    // The folder's flush failed after the rename: the new
                    // document is in place, and the command says it may not
                    // be on disk.
                    ++tally.failed_cleanly;
                    EXPECT_EQ(std::string(kind), "fsync") << what << ": " << r.err;
                    EXPECT_EQ(Output(job, r), expected) << what << " left another document: " << r.err;
                    EXPECT_EQ(Names(dir_), before_) << what << " left a file behind: " << r.err;
                } else if (r.status > 0) {
                    ++tally.failed_cleanly;
                    EXPECT_NE(r.err.find("pellucid: "), std::string::npos) << what << " failed without a word";
                    // Standard output gets the finished document or nothing;
                    // only a failure while it is being sent can cut it short.
                    if (job.output_on_stdout) {
                        EXPECT_EQ(expected.compare(0, r.out.size(), WithoutDates(r.out)), 0)
                            << what << " sent something else than the document";
                    }
                    for (const auto& [path, bytes] : kept_) {
                        EXPECT_EQ(ReadFile(path), bytes) << what << " changed " << path << ": " << r.err;
                    }
                    EXPECT_EQ(Names(dir_), before_) << what << " left a file behind: " << r.err;
                }
                Restore();
            }
        }
    }

private:
    std::string Output(const Job& job, const ToolResult& r) {
        if (job.output_on_stdout) return WithoutDates(r.out);
        return WithoutDates(ReadFile(job.document));
    }

    static long Count(const std::string& file, const std::string& kind) {
        std::ifstream in(file);
        std::string name;
        long n = 0;
        while (in >> name >> n)
            if (name == kind) return n;
        return 0;
    }

    // Every N from 1 to the number of calls (and one past it, which plants
    // no fault), spread out above kEveryUpTo.
    static std::vector<long> Ns(long calls) {
        std::vector<long> ns;
        for (long n = 1; n <= std::min(calls, kEveryUpTo); ++n) ns.push_back(n);
        if (calls > kEveryUpTo) {
            const long step = std::max(1L, (calls - kEveryUpTo) / kSpreadOver);
            for (long n = kEveryUpTo + step; n <= calls; n += step) ns.push_back(n);
            if (ns.back() != calls) ns.push_back(calls);
        }
        return ns;
    }

    std::string dir_;
    std::map<std::string, std::string> kept_;
    std::set<std::string> before_;
};

void Print(const std::map<std::string, Tally>& tallies) {
    long runs = 0;
    std::cout << "job and fault             calls    runs  failed cleanly  succeeded\n";
    for (const auto& [name, t] : tallies) {
        std::printf("%-24s %6ld  %6ld  %14ld  %9ld\n", name.c_str(), t.calls, t.runs, t.failed_cleanly, t.succeeded);
        runs += t.runs;
    }
    std::cout << "runs in all: " << runs << "\n";
}

TEST(ToolFaults, CreateReplacingADocument) {
    const std::string dir = ScratchDir();
    const std::string a = FixtureCopy("rgb.jpg"), b = FixtureCopy("gray.jpg"), c = FixtureCopy("fax-g3.tif");
    const std::string doc = ScratchPath("doc.pdf");
    WriteFile(doc, "%PDF-1.4 the document replaced\n");
    FaultSweep sweep(dir);
    for (const std::string& f : {a, b, c, doc}) sweep.Keep(f);
    std::map<std::string, Tally> tallies;
    sweep.Run({"create", {"create", "--overwrite", "--date=2024-02-03", doc, a, b, c}, doc}, &tallies);
    Print(tallies);
}

TEST(ToolFaults, CreateToStandardOutput) {
    const std::string dir = ScratchDir();
    const std::string a = FixtureCopy("rgb.jpg"), c = FixtureCopy("fax-g3.tif");
    FaultSweep sweep(dir);
    for (const std::string& f : {a, c}) sweep.Keep(f);
    std::map<std::string, Tally> tallies;
    // The temporary file goes to the scratch folder, where a leftover shows.
    Job job{"create-stdout", {"create", "--date=2024-02-03", "-", a, c}, "", true};
    ::setenv("TMPDIR", dir.c_str(), 1);
    sweep.Run(job, &tallies);
    ::unsetenv("TMPDIR");
    Print(tallies);
}

TEST(ToolFaults, AppendToADocument) {
    const std::string dir = ScratchDir();
    const std::string a = FixtureCopy("rgb.jpg"), c = FixtureCopy("fax-g3.tif");
    const std::string doc = FixtureCopy("append-library.pdf");
    FaultSweep sweep(dir);
    for (const std::string& f : {a, c, doc}) sweep.Keep(f);
    std::map<std::string, Tally> tallies;
    sweep.Run({"append", {"append", "--at=0", doc, a, c}, doc}, &tallies);
    Print(tallies);
}

// The file cut to nothing before each read of order and of append in turn:
// the command fails with a message that says so (a shared mapping of the
// file died of SIGBUS here), or, when the cut came before a query began,
// that the file is too short; the append leaves the file as it was cut.
TEST(ToolFaults, AFileCutWhileItIsReadIsNamedAsShrunk) {
    const std::string doc = FixtureCopy("append-library.pdf");
    const std::string original = ReadFile(doc);
    const std::string image = FixtureCopy("gray.jpg");
    const std::string counts = ScratchPath("shrink-counts.txt");
    for (const bool append : {false, true}) {
        const std::vector<std::string> args =
            append ? std::vector<std::string>{"append", doc, image} : std::vector<std::string>{"order", doc};
        WriteFile(doc, original);
        ASSERT_EQ(RunTool(args, {ShimPreload(), "PELLUCID_TOOL_FAULT_COUNTS=" + counts}).status, 0);
        long reads = 0;
        {
            std::istringstream in(ReadFile(counts));
            std::string kind;
            long n = 0;
            while (in >> kind >> n)
                if (kind == "read") reads = n;
        }
        ASSERT_GT(reads, 0);
        for (long n = 1; n <= reads; ++n) {
            SCOPED_TRACE(args[0] + ", cut before read " + std::to_string(n));
            WriteFile(doc, original);
            const ToolResult r =
                RunTool(args, {ShimPreload(), "PELLUCID_TOOL_SHRINK_AT_READ=" + std::to_string(n)});
            // The append's reads of the image cut the image instead.
            if (ReadFile(image).empty()) {
                WriteFile(image, ReadFile(std::string(PELLUCID_FIXTURES) + "/gray.jpg"));
                continue;
            }
            EXPECT_EQ(r.status, 1) << r.err;
            // (order's words for a file too short, and the library's)
            EXPECT_TRUE(r.err.find("shrank while it was read") != std::string::npos ||
                        r.err.find("too short") != std::string::npos ||
                        r.err.find("8 bytes long or shorter") != std::string::npos ||
                        r.err.find("8 bytes or fewer") != std::string::npos)
                << r.err;
            EXPECT_TRUE(ReadFile(doc).empty()) << "the cut file was written to";
        }
    }
}

TEST(ToolFaults, OrderOfADocument) {
    const std::string dir = ScratchDir();
    const std::string doc = FixtureCopy("append-library.pdf");
    ASSERT_EQ(RunTool({"append", "--at=1", doc, FixtureCopy("gray.jpg")}).status, 0);
    std::filesystem::remove(ScratchPath("fixture-gray.jpg"));
    FaultSweep sweep(dir);
    sweep.Keep(doc);
    std::map<std::string, Tally> tallies;
    sweep.Run({"order", {"order", doc}, "", true}, &tallies);
    Print(tallies);
}

}  // namespace
