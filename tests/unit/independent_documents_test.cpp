// SPDX-License-Identifier: Apache-2.0
// Documents are records of their own: many of them, each on a thread of its
// own, give the same bytes as the same documents made one after another.
// Nothing but the one process-wide document of the classic functions may be
// shared between them (a buffer, a cache, an engine's state), so that the
// document interface can give each caller its own.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "append/append_document.h"
#include "context/document_context.h"
#include "context/image_document.h"
#include "context/native_document.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid;
using namespace pellucid_test;

namespace {

// One page of a document, by one of the entry points.
struct PageSource {
    enum class Kind { kFile, kMemory, kImageFile } kind;
    std::string fixture;  // its copy in the scratch folder, made before any thread starts
    ImageInfo info;       // kFile and kMemory
};

// The scratch copy of a fixture, also of one in a folder of fixtures.
std::string Copied(const std::string& name) {
    std::string flat = name;
    for (char& c : flat)
        if (c == '/') c = '-';
    const std::string copy = ScratchPath("fixture-" + flat);
    if (!Exists(copy)) WriteFile(copy, ReadFile(std::string(PELLUCID_FIXTURES) + "/" + name));
    return copy;
}

// One document: written anew (mode), or an update of a copy of a fixture.
struct Job {
    std::string name;
    int32_t mode = PELLUCID_MODE_PLAIN;
    std::string append_to;  // a fixture; empty for a new document
    std::vector<PageSource> pages;
};

const DocumentDate kDate{2024, 2, 3, 4, 5, 6, 0};

// Writes the job into path through a document record of its own; answers
// what failed, or an empty string.
std::string Make(const Job& job, const std::string& path) {
    auto doc = std::make_unique<DocumentContext>();
    if (!job.append_to.empty()) {
        WriteFile(path, ReadFile(job.append_to));
        int32_t count = 0;
        const int32_t route = AppendOpen(*doc, path.c_str(), nullptr, &count);
        if (route != PELLUCID_APPEND_FAST && route != PELLUCID_APPEND_FIRMWARE)
            return "append open " + std::to_string(route);
        const AppendRoute r = route == PELLUCID_APPEND_FAST ? AppendRoute::kFast : AppendRoute::kFirmware;
        for (const PageSource& p : job.pages) {
            const std::string& image = p.fixture;
            const int32_t written = p.kind == PageSource::Kind::kImageFile
                                        ? AppendImageFilePage(*doc, image.c_str(), 0, nullptr)
                                        : AppendPage(*doc, r, image.c_str(), &p.info);
            if (written != PELLUCID_APPEND_FAST) return p.fixture + " appended: " + std::to_string(written);
        }
        const int32_t closed = AppendCommit(*doc, -1, nullptr);
        return closed == PELLUCID_APPEND_FAST ? "" : "append commit " + std::to_string(closed);
    }
    if (OpenDocument(*doc, path.c_str(), nullptr, 1) != PELLUCID_OK) return "open";
    const int32_t setup = job.mode == PELLUCID_MODE_PLAIN
                              ? SetupImageDocument(*doc, job.mode, nullptr, &kDate, nullptr)
                              : SetupDocument(*doc, job.mode, nullptr, &kDate, PELLUCID_CREATOR_DEFAULT);
    if (setup != PELLUCID_OK) return "set-up " + std::to_string(setup);
    for (const PageSource& p : job.pages) {
        const std::string& image = p.fixture;
        int32_t written = PELLUCID_FAILED;
        switch (p.kind) {
            case PageSource::Kind::kFile: written = WritePage(*doc, image.c_str(), &p.info); break;
            case PageSource::Kind::kMemory: {
                const std::string bytes = ReadFile(image);
                written = WritePageFromMemory(*doc, bytes.data(), static_cast<uint32_t>(bytes.size()), &p.info);
                break;
            }
            case PageSource::Kind::kImageFile:
                written = WriteImageFilePage(*doc, image.c_str(), 0, nullptr);
                break;
        }
        if (written != PELLUCID_OK) return p.fixture + " written: " + std::to_string(written);
    }
    return CloseDocument(*doc) == PELLUCID_OK ? "" : "close";
}

// An update carries the time it was made: the rest must be the same.
std::string WithoutDates(std::string bytes) {
    static const std::regex date("D:[0-9]{14}[^)]*");
    return std::regex_replace(bytes, date, "D:");
}

std::vector<Job> Jobs() {
    const ImageInfo rgb{PELLUCID_IMAGE_JPEG, 240, 320, 100, 100};
    const ImageInfo gray{PELLUCID_IMAGE_JPEG, 240, 320, 150, 150};
    const ImageInfo fax{PELLUCID_IMAGE_FAX, 300, 212, 200, 200};
    using K = PageSource::Kind;
    // A page file of more than 256 KiB is read through a block rather than
    // held whole: a scan with zero padding after its end.
    const ImageInfo scan{PELLUCID_IMAGE_JPEG, 2480, 3508, 300, 300};
    const std::string padded = ScratchPath("padded-scan.jpg");
    WriteFile(padded, ReadFile(std::string(PELLUCID_FIXTURES) + "/page-2480x3508.jpg") + std::string(300000, '\0'));
    const std::vector<PageSource> mixed = {
        {K::kFile, padded, scan},
        {K::kFile, "rgb.jpg", rgb},
        {K::kMemory, "gray.jpg", gray},
        {K::kFile, "fax-g3.tif", fax},
        {K::kImageFile, "fax-g4.tif", {}},
        {K::kImageFile, "images/gray.png", {}},
    };
    std::vector<Job> jobs;
    for (int i = 0; i < 4; ++i) {
        jobs.push_back({"plain" + std::to_string(i), PELLUCID_MODE_PLAIN, "", mixed});
        jobs.push_back({"compact" + std::to_string(i), PELLUCID_MODE_HIGH_COMPRESSION, "", mixed});
        jobs.push_back({"fast append" + std::to_string(i), PELLUCID_MODE_PLAIN, "append-library.pdf",
                        {{K::kFile, "rgb.jpg", rgb}, {K::kImageFile, "images/gray.png", {}}}});
        jobs.push_back({"general append" + std::to_string(i), PELLUCID_MODE_PLAIN, "append-qpdf.pdf",
                        {{K::kFile, "fax-g3.tif", fax}, {K::kImageFile, "fax-g4.tif", {}}}});
    }
    for (Job& job : jobs) {
        if (!job.append_to.empty()) job.append_to = Copied(job.append_to);
        for (PageSource& p : job.pages)
            if (p.fixture != padded) p.fixture = Copied(p.fixture);
    }
    return jobs;
}

}  // namespace

TEST(IndependentDocuments, ManyAtOnceGiveTheBytesOfOneAfterAnother) {
    const std::vector<Job> jobs = Jobs();
    // One after another first: what each must be.
    std::vector<std::string> expected;
    for (const Job& job : jobs) {
        const std::string path = ScratchPath("serial-" + std::to_string(expected.size()) + ".pdf");
        ASSERT_EQ(Make(job, path), "") << job.name;
        std::string report;
        ASSERT_GT(QpdfCheckedPages(path, &report), 0) << job.name << ": " << report;
        expected.push_back(WithoutDates(ReadFile(path)));
    }
    // Then 16 threads, each making every job in turn, starting at jobs of
    // its own, so that all kinds run at once.
    constexpr int kThreads = 16, kRounds = 3;
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (size_t k = 0; k < jobs.size(); ++k) {
                    const size_t j = (k + static_cast<size_t>(t)) % jobs.size();
                    const std::string path =
                        ScratchPath("thread-" + std::to_string(t) + "-" + std::to_string(j) + ".pdf");
                    const std::string failed = Make(jobs[j], path);
                    if (!failed.empty()) {
                        failures[static_cast<size_t>(t)] += jobs[j].name + ": " + failed + "; ";
                    } else if (WithoutDates(ReadFile(path)) != expected[j]) {
                        failures[static_cast<size_t>(t)] += jobs[j].name + ": other bytes; ";
                    }
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[static_cast<size_t>(t)], "") << "thread " << t;
}
