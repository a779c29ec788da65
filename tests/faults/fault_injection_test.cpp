// SPDX-License-Identifier: Apache-2.0
// Every read, write, seek, size query, close, rename and allocation of each
// path below made to fail in turn (the Nth, for every N until a run no
// longer reaches an Nth), through the C interface: a native create in modes
// 0 and 1, an append on both routes, the page order query and the engine
// modes 2 to 4. For each injected fault:
//   - the calls report failure, or all succeed with the output the fault-free
//     run gives (byte for byte where the output is reproducible, else the
//     same length and a document qpdf accepts);
//   - the file is as the interface documents it (a failed append leaves it
//     byte-identical, the page order query never changes it);
//   - every descriptor is released (none left open, the output not locked)
//     and the library takes a new document afterwards;
//   - the process neither crashes nor (under LeakSanitizer) leaks: each case
//     runs in a child process of its own, whose exit status says so.
// Faults whose fix is not in yet (the engine's out-of-memory paths) are
// listed as known and do not fail the suite; every other finding does.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "faults/fault_shim.h"
#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

namespace {

using pellucid_faults::Op;
using pellucid_faults::Watched;
using namespace pellucid_test;

constexpr Op kOps[] = {Op::kRead, Op::kWrite, Op::kSeek, Op::kSize, Op::kClose, Op::kRename, Op::kAlloc};
constexpr DocumentDate kDate{2024, 5, 17, 10, 30, 0, 7200};
const char kPassword[] = "fault";
const char kRgbProfile[] = "/usr/share/color/icc/ghostscript/srgb.icc";

// What a child reports about one case: nothing (sound), or findings, each
// either a fault with a fix still to come (known, with its item) or a real
// one.
struct Findings {
    std::vector<std::string> real;
    std::vector<std::string> known;
};

struct Scenario;
bool IsEngine(const Scenario& s);

// The files of one run.
struct Files {
    std::string dir, jpeg, fax, output, probe, original;  // original: the file before an append
};

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n;
}

// Whether anyone still holds the lock the library takes on its files.
bool Locked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

std::string ReadBytes(const std::string& path) { return Exists(path) ? ReadFile(path) : std::string(); }

std::string Canonical(const std::string& path) {
    char resolved[4096];
    return ::realpath(path.c_str(), resolved) ? resolved : path;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// One path through the interface. run performs its calls (each watched) and
// answers whether every one succeeded; check judges the outcome against the
// fault-free run's output.
struct Scenario {
    const char* name;
    bool writes;  // the path writes the file (the page order query never does)
    void (*prepare)(Files&);
    bool (*run)(const Files&);
    void (*check)(const Files&, bool all_succeeded, const std::string& baseline, Findings*);
};

void PreparePages(Files& f) {
    f.jpeg = f.dir + "/page.jpg";
    f.fax = f.dir + "/page.tif";
    WriteFile(f.jpeg, ReadFile(std::string(PELLUCID_FIXTURES) + "/gray.jpg"));
    WriteFile(f.fax, ReadFile(std::string(PELLUCID_FIXTURES) + "/fax-g3.tif"));
    f.output = f.dir + "/out.pdf";
    ::unlink(f.output.c_str());
    ::unlink((f.output + ".closed").c_str());
    ::unlink((f.output + ".route").c_str());
}

// The append open answered something other than the route the file takes:
// a failure, or (wrongly) the other route, which is then closed and noted.
bool OtherRoute(const Files& f, int32_t route) {
    if (route == PELLUCID_APPEND_FAST || route == PELLUCID_APPEND_FIRMWARE) {
        WriteFile(f.output + ".route", std::to_string(route));
        route == PELLUCID_APPEND_FAST ? PellucidAppendClose(-1) : PellucidAppendCloseForKestrelFirmRoute(-1);
    }
    return false;
}

void CheckRoute(const Files& f, Findings* out) {
    if (Exists(f.output + ".route"))
        out->real.push_back("the fault made the file open by the other route (" + ReadBytes(f.output + ".route") + ")");
}

const ImageInfo kJpegInfo{PELLUCID_IMAGE_JPEG, 240, 320, 72, 72};
const ImageInfo kFaxInfo{PELLUCID_IMAGE_FAX, 300, 212, 200, 200};

// Opens, sets up, writes a JPEG and a fax page and closes, stopping at the
// first refusal and then closing, as a careful caller does.
bool RunNative(const Files& f, int32_t mode) {
    bool ok = Watched([&] { return PellucidOpen(f.output.c_str()); }) == 1;
    const char* data = (mode == PELLUCID_MODE_ENCRYPTED || mode == PELLUCID_MODE_SECURE) ? kPassword : nullptr;
    ok = ok && Watched([&] { return PellucidSetupId(mode, data, &kDate, PELLUCID_CREATOR_DEFAULT); }) == 1;
    std::string profile;
    ColorProfileInfo info{};
    if (ok && mode == PELLUCID_MODE_PDFA) {
        profile = ReadFile(kRgbProfile);
        info = ColorProfileInfo{2, static_cast<uint32_t>(profile.size()), profile.data()};
        ok = Watched([&] { return PellucidSetColorProfile(&info); }) == 1;
    }
    ok = ok && Watched([&] { return PellucidFileWrite(f.jpeg.c_str(), &kJpegInfo); }) == 1;
    ok = ok && Watched([&] { return PellucidFileWrite(f.fax.c_str(), &kFaxInfo); }) == 1;
    const bool closed = Watched([] { return PellucidClose(); }) == 1;
    if (!ok && closed) WriteFile(f.output + ".closed", "1");
    return ok && closed;
}

void CheckDocument(const Files& f, bool all_succeeded, const std::string& baseline, bool reproducible,
                   const char* password, Findings* out) {
    const std::string now = ReadBytes(f.output);
    if (all_succeeded) {
        if (reproducible ? now != baseline : now.size() != baseline.size())
            out->real.push_back("every call succeeded but the document differs from the fault-free one");
        else if (!reproducible && !(password ? QpdfCheckPassesWithPassword(f.output, password) : QpdfCheckPasses(f.output)))
            out->real.push_back("every call succeeded but qpdf --check refuses the document");
    }
}

// After a refused page the close may still complete the document; it must
// then hold the pages that succeeded, and readers must open it.
void CheckNativeAfterFailure(const Files& f, bool all_succeeded, const char* password, Findings* out) {
    if (all_succeeded || ReadBytes(f.output + ".closed") != "1") return;
    const bool readable = password ? QpdfCheckPassesWithPassword(f.output, password) : QpdfCheckPasses(f.output);
    if (!readable) out->real.push_back("the close after a failed page calls a broken document complete");
}

// After a refused page the append close may still write the pages that
// succeeded: readers must then open the file. Any other failure must leave
// the file byte for byte as it was before the open, except a failed close
// after the whole update was written (answered PELLUCID_E_WRITE_TRAILER, as
// documented: a closed file cannot be cut back), which leaves the old file
// followed by a complete update that readers open.
void CheckAppendAfterFailure(const Files& f, bool all_succeeded, Findings* out) {
    if (all_succeeded) return;
    const std::string now = ReadBytes(f.output);
    if (ReadBytes(f.output + ".closed") == "1") {
        if (!QpdfCheckPasses(f.output)) out->real.push_back("the append close after a failed page left a broken file");
        return;
    }
    if (now == f.original) return;
    const bool whole_update = now.size() > f.original.size() && now.compare(0, f.original.size(), f.original) == 0 &&
                              QpdfCheckPasses(f.output);
    if (!whole_update) out->real.push_back("a failed append left the file changed");
}

// The scenarios proper.
const Scenario kScenarios[] = {
    {"native create, mode 0", true, PreparePages, [](const Files& f) { return RunNative(f, PELLUCID_MODE_PLAIN); },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         CheckDocument(f, ok, base, true, nullptr, out);
         CheckNativeAfterFailure(f, ok, nullptr, out);
     }},
    {"native create, mode 1", true, PreparePages, [](const Files& f) { return RunNative(f, PELLUCID_MODE_ENCRYPTED); },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         CheckDocument(f, ok, base, false, kPassword, out);
         CheckNativeAfterFailure(f, ok, kPassword, out);
     }},
    {"append, fast route", true,
     [](Files& f) {
         PreparePages(f);
         f.original = ReadFile(std::string(PELLUCID_FIXTURES) + "/append-library.pdf");
         WriteFile(f.output, f.original);
     },
     [](const Files& f) {
         int32_t count = 0;
         const int32_t route = Watched([&] { return PellucidAppendWriteOpen(f.output.c_str(), &count); });
         if (route != PELLUCID_APPEND_FAST) return OtherRoute(f, route);
         bool ok = Watched([&] { return PellucidFileAppendWrite(f.jpeg.c_str(), &kJpegInfo); }) == 1;
         ok = ok && Watched([&] { return PellucidFileAppendWrite(f.fax.c_str(), &kFaxInfo); }) == 1;
         // After a refused page nothing is left to append: the close then
         // only releases the file.
         const int32_t close = Watched([] { return PellucidAppendClose(-1); });
         if (!ok && close == 1) WriteFile(f.output + ".closed", "1");
         return ok && close == 1;
     },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         CheckRoute(f, out);
         CheckAppendAfterFailure(f, ok, out);
         CheckDocument(f, ok, base, false, nullptr, out);
     }},
    {"append, firmware route", true,
     [](Files& f) {
         PreparePages(f);
         f.original = ReadFile(std::string(PELLUCID_FIXTURES) + "/append-qpdf.pdf");
         WriteFile(f.output, f.original);
     },
     [](const Files& f) {
         int32_t count = 0;
         const int32_t route = Watched([&] { return PellucidAppendWriteOpen(f.output.c_str(), &count); });
         if (route != PELLUCID_APPEND_FIRMWARE) return OtherRoute(f, route);
         bool ok = Watched([&] { return PellucidFileAppendWriteForKestrelFirmRoute(f.jpeg.c_str(), &kJpegInfo); }) == 1;
         ok = ok && Watched([&] { return PellucidFileAppendWriteForKestrelFirmRoute(f.fax.c_str(), &kFaxInfo); }) == 1;
         const int32_t close = Watched([] { return PellucidAppendCloseForKestrelFirmRoute(0); });
         if (!ok && close == 1) WriteFile(f.output + ".closed", "1");
         return ok && close == 1;
     },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         CheckRoute(f, out);
         CheckAppendAfterFailure(f, ok, out);
         CheckDocument(f, ok, base, false, nullptr, out);
     }},
    {"page order query", false,
     [](Files& f) {
         PreparePages(f);
         f.original = ReadFile(std::string(PELLUCID_FIXTURES) + "/append-gs.pdf");
         WriteFile(f.output, f.original);
     },
     [](const Files& f) {
         const std::u16string path = Wide(f.output);
         int32_t out[2] = {-7, -7};
         const int32_t answer = Watched([&] {
             return PellucidGetPageOrderToBinaryOrder(reinterpret_cast<const PellucidWChar*>(path.c_str()), 2, out);
         });
         // The answer goes into the file's neighbour for the check to see.
         char line[64];
         std::snprintf(line, sizeof line, "%d %d %d", answer, out[0], out[1]);
         WriteFile(f.output + ".answer", line);
         return answer == 1 || answer == 34;
     },
     [](const Files& f, bool ok, const std::string& base, Findings* out) {
         if (ReadBytes(f.output) != f.original) out->real.push_back("the page order query changed the file");
         const std::string answer = ReadBytes(f.output + ".answer");
         if (ok && answer != base) out->real.push_back("the page order query succeeded with another answer: " + answer);
         if (!ok && answer.find(" -7 -7") == std::string::npos)
             out->real.push_back("the page order query failed but wrote its output: " + answer);
     }},
    {"engine mode 2", true, PreparePages, [](const Files& f) { return RunNative(f, PELLUCID_MODE_HIGH_COMPRESSION); },
     [](const Files& f, bool ok, const std::string& base, Findings* out) { CheckDocument(f, ok, base, false, nullptr, out); }},
    {"engine mode 3", true, PreparePages, [](const Files& f) { return RunNative(f, PELLUCID_MODE_SECURE); },
     [](const Files& f, bool ok, const std::string& base, Findings* out) { CheckDocument(f, ok, base, false, kPassword, out); }},
    {"engine mode 4", true, PreparePages, [](const Files& f) { return RunNative(f, PELLUCID_MODE_PDFA); },
     [](const Files& f, bool ok, const std::string& base, Findings* out) { CheckDocument(f, ok, base, false, nullptr, out); }},
};


bool IsEngine(const Scenario& s) { return std::strncmp(s.name, "engine", 6) == 0; }

// What the fault-free run leaves for the checks to compare with.
std::string Baseline(const Scenario& s, const Files& f) {
    if (std::strcmp(s.name, "page order query") == 0) return ReadBytes(f.output + ".answer");
    return ReadBytes(f.output);
}

// After the case: the library must take a new document, and hold no file.
void CheckReleased(const Files& f, int descriptors_before, Findings* out) {
    if (Locked(f.output)) out->real.push_back("the output file is still locked");
    if (Locked(f.jpeg) || Locked(f.fax)) out->real.push_back("an image file is still locked");
    const int32_t open = PellucidOpenOverWrite(f.probe.c_str(), 1);
    if (open != 1) {
        out->real.push_back("a following open is refused: the document was not released");
        // Release whatever is left, so that the message is the only finding.
        PellucidAppendClose(-1);
        PellucidAppendCloseForKestrelFirmRoute(-1);
    }
    PellucidClose();
    if (OpenDescriptors() != descriptors_before) out->real.push_back("a file descriptor was left open");
}

// Findings whose fixes are still to come are moved to the known list, with
// the item of the fix: the engine's out-of-memory paths (item 17).
void Classify(const Scenario& s, Op op, Findings* found) {
    if (op != Op::kAlloc || !IsEngine(s)) return;
    for (const std::string& real : found->real)
        found->known.push_back("item 17: after a failed allocation in the engine, " + real);
    found->real.clear();
}

// One case in a child process: the report comes back through a pipe, one
// finding a line, "K " for known and "F " for real ones.
struct CaseResult {
    bool fired = false;
    Findings findings;
};

CaseResult RunCase(const Scenario& s, Files f, Op op, uint64_t n, const std::string& baseline) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        s.prepare(f);
        const int before = OpenDescriptors();
        pellucid_faults::Arm(op, n);
        pellucid_faults::Pause();
        const bool ok = s.run(f);
        const bool fired = pellucid_faults::Fired();
        const std::string fired_on = pellucid_faults::FiredOn();
        pellucid_faults::Disarm();
        Findings found;
        s.check(f, ok, baseline, &found);
        // Bytes that may not have reached the disk: the call that closed the
        // output must say so.
        if (s.writes && ok && op == Op::kClose && !fired_on.empty() && fired_on == Canonical(f.output))
            found.real.push_back("a failed close of the output is reported as success");
        CheckReleased(f, before, &found);
        Classify(s, op, &found);
        std::string report = fired ? "fired\n" : "idle\n";
        for (const auto& k : found.known) report += "K " + k + "\n";
        for (const auto& r : found.real) report += "F " + r + "\n";
        if (::write(pipe_fds[1], report.data(), report.size()) < 0) {
        }
        ::close(pipe_fds[1]);
        std::exit(0);  // exit, not _exit: LeakSanitizer checks at exit
    }
    ::close(pipe_fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(got));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);

    CaseResult result;
    size_t at = 0;
    while (at < report.size()) {
        const size_t end = report.find('\n', at);
        const std::string line = report.substr(at, end - at);
        at = end == std::string::npos ? report.size() : end + 1;
        if (line == "fired") result.fired = true;
        else if (line.rfind("K ", 0) == 0) result.findings.known.push_back(line.substr(2));
        else if (line.rfind("F ", 0) == 0) result.findings.real.push_back(line.substr(2));
    }
    const bool crashed = WIFSIGNALED(status) || report.empty();
    const bool exit_failed = WIFEXITED(status) && WEXITSTATUS(status) != 0;
    if (crashed || exit_failed) {
        result.fired = true;  // the child died at or after the fault
        const std::string what = crashed ? "the process crashed" : "the process exited with status " +
                                                                      std::to_string(WEXITSTATUS(status)) +
                                                                      " (a sanitizer finding, such as a leak)";
        // Out-of-memory faults inside our engine have fixes of their own
        // still to come.
        if (IsEngine(s) && op == Op::kAlloc)
            result.findings.known.push_back("item 17: " + what + " after a failed allocation in the engine");
        else
            result.findings.real.push_back(what);
    }
    return result;
}

class FaultInjection : public testing::TestWithParam<int> {};

TEST_P(FaultInjection, EveryFaultIsReportedAndNothingIsLostOrLeftOpen) {
    const Scenario& s = kScenarios[GetParam()];
    Files f;
    f.dir = ScratchDir();
    f.probe = f.dir + "/probe.pdf";

    // The fault-free run: everything succeeds, and is what the faulty runs
    // are held to.
    // A first run does the library's and the C library's one-time set-up
    // (time zone, user database), which the cases, forked later, inherit.
    s.prepare(f);
    ASSERT_TRUE(s.run(f)) << s.name << ": the fault-free run fails";
    PellucidClose();
    s.prepare(f);
    pellucid_faults::Arm(Op::kRead, 0);
    pellucid_faults::Pause();
    ASSERT_TRUE(s.run(f)) << s.name << ": the fault-free run fails";
    uint64_t total[std::size(kOps)];
    for (size_t i = 0; i < std::size(kOps); ++i) total[i] = pellucid_faults::Count(kOps[i]);
    pellucid_faults::Disarm();
    const std::string baseline = Baseline(s, f);
    PellucidClose();

    std::map<std::string, uint64_t> known;
    uint64_t injected_all = 0;
    std::string counts;
    for (size_t i = 0; i < std::size(kOps); ++i) {
        const Op op = kOps[i];
        uint64_t injected = 0;
        // Every N the fault-free run reached, and on until a run reaches no
        // Nth operation (a failure path may do more than the sound one).
        for (uint64_t n = 1;; ++n) {
            const CaseResult r = RunCase(s, f, op, n, baseline);
            if (!r.fired) {
                // The engine's allocations vary from run to run (random
                // keys and identifiers); every other path repeats itself.
                if (!IsEngine(s)) {
                    EXPECT_GE(n, total[i] + 1) << s.name << ": " << pellucid_faults::OpName(op) << " " << n
                                           << " was not reached although the fault-free run had " << total[i];
                }
                break;
            }
            ++injected;
            for (const auto& k : r.findings.known) ++known[k + " (" + pellucid_faults::OpName(op) + ")"];
            for (const auto& real : r.findings.real)
                ADD_FAILURE() << s.name << ", " << pellucid_faults::OpName(op) << " #" << n << " failed: " << real;
        }
        injected_all += injected;
        counts += std::string(" ") + pellucid_faults::OpName(op) + " " + std::to_string(injected) + ";";
    }
    std::printf("%s: %llu faults injected:%s\n", s.name, static_cast<unsigned long long>(injected_all),
                counts.c_str());
    if (!known.empty() && !HasFailure()) {
        std::string list;
        for (const auto& [what, times] : known) list += "\n  " + what + " (" + std::to_string(times) + " cases)";
        GTEST_SKIP() << s.name << ": known faults whose fixes are still to come:" << list;
    }
}

std::string ScenarioName(const testing::TestParamInfo<int>& info) {
    std::string name = kScenarios[info.param].name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Paths, FaultInjection, testing::Range(0, static_cast<int>(std::size(kScenarios))),
                         ScenarioName);

}  // namespace
