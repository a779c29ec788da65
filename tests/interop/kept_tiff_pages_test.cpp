// SPDX-License-Identifier: Apache-2.0
// The pages of a multi-page TIFF written one after another through the file
// the library keeps open between them: each page is the one asked for, in
// any order, a file replaced under its name is read afresh, and nothing
// stays open or locked after the document's end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"

using namespace pellucid_test;
namespace fs = std::filesystem;

namespace {

const DocumentDate kDate{2026, 12, 24, 6, 30, 0, 0};

std::string ImageFixture(const std::string& name) {
    const std::string copy = ScratchPath("kept-" + name);
    if (!fs::exists(copy)) fs::copy_file(std::string(PELLUCID_FIXTURES) + "/images/" + name, copy);
    return copy;
}

struct PageOf {
    std::string path;
    int32_t page;
    // Run before this page is written (a file replaced under its name).
    std::string (*before)(const std::string& path) = nullptr;
};

// The document of these pages in mode 0 with the fixed date; "" when a
// call failed.
std::string Write(const std::string& name, const std::vector<PageOf>& pages) {
    const std::string pdf = ScratchPath(name);
    if (PellucidOpenOverWrite(pdf.c_str(), 1) != 1) return "";
    if (PellucidSetupDocument(PELLUCID_MODE_PLAIN, nullptr, &kDate, nullptr) != PELLUCID_OK) {
        PellucidClose();
        return "";
    }
    for (const PageOf& p : pages) {
        if (p.before != nullptr) p.before(p.path);
        if (PellucidImageFileWrite(p.path.c_str(), p.page, nullptr) != PELLUCID_OK) {
            ADD_FAILURE() << p.path << " page " << p.page + 1;
            PellucidClose();
            return "";
        }
    }
    return PellucidClose() == PELLUCID_OK ? ReadFile(pdf) : "";
}

bool Locked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

// The three pages of the fax, each in a file of its own (tiffsplit).
std::vector<std::string> SplitPages(const std::string& fax) {
    const std::string prefix = ScratchPath("kept-split-");
    EXPECT_EQ(pellucid_test::Run("tiffsplit " + Quote(fax) + " " + Quote(prefix)), 0);
    return {prefix + "aaa.tif", prefix + "aab.tif", prefix + "aac.tif"};
}

}  // namespace

// Pages in order, repeated, backwards and after another file come out as
// the same pages written from single-page files, each opened afresh.
TEST(KeptTiffPages, EveryPageIsTheOneAskedForInAnyOrder) {
    const std::string fax = ImageFixture("im-g4-3pages.tif"), other = ImageFixture("im-g3.tif");
    const std::vector<std::string> single = SplitPages(fax);
    const int32_t order[] = {0, 1, 2, 2, 1, 0, -1, 1, 2, 0, 2};  // -1: a page of another file between
    std::vector<PageOf> kept, fresh;
    for (int32_t p : order) {
        kept.push_back(p < 0 ? PageOf{other, 0} : PageOf{fax, p});
        fresh.push_back(p < 0 ? PageOf{other, 0} : PageOf{single[static_cast<size_t>(p)], 0});
    }
    const std::string through_kept = Write("kept-order.pdf", kept);
    ASSERT_FALSE(through_kept.empty());
    EXPECT_TRUE(through_kept == Write("kept-fresh.pdf", fresh)) << "a page differs from its single-page file's";
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(ScratchPath("kept-order.pdf"), &report)) << report;
    EXPECT_FALSE(Locked(fax)) << "the kept file outlived the document";
}

// A file replaced under the name between two pages (by a rename, or by
// rewriting it in place) is read afresh: the page is the new file's.
TEST(KeptTiffPages, AFileReplacedUnderItsNameIsReadAfresh) {
    const std::string fax = ImageFixture("im-g4-3pages.tif");
    const std::vector<std::string> single = SplitPages(fax);
    struct Replacement {
        const char* how;
        std::string (*replace)(const std::string& path);
    };
    const Replacement replacements[] = {
        {"renamed over it", [](const std::string& path) {
             const std::string next = path + ".next";
             fs::copy_file(ScratchPath("kept-split-aab.tif"), next, fs::copy_options::overwrite_existing);
             fs::rename(next, path);
             return path;
         }},
        {"rewritten in place", [](const std::string& path) {
             WriteFile(path, ReadFile(ScratchPath("kept-split-aab.tif")));
             return path;
         }},
    };
    for (const Replacement& r : replacements) {
        const std::string name = ScratchPath("kept-replaced.tif");
        fs::copy_file(fax, name, fs::copy_options::overwrite_existing);
        // Page 1 of the fax, then page 1 of what replaced it (the fax's page 2).
        const std::string replaced = Write("kept-replaced.pdf", {{name, 0}, {name, 0, r.replace}});
        const std::string fresh = Write("kept-replaced-fresh.pdf", {{single[0], 0}, {single[1], 0}});
        ASSERT_FALSE(replaced.empty()) << r.how;
        EXPECT_TRUE(replaced == fresh) << r.how << ": the page is not the new file's";
    }
}

// A page that cannot be written ends the keeping, and the document's close
// (or its failure) releases the file.
TEST(KeptTiffPages, AFailedPageAndEveryEndReleaseTheFile) {
    const std::string fax = ImageFixture("im-g4-3pages.tif");
    const std::string pdf = ScratchPath("kept-released.pdf");
    ASSERT_EQ(PellucidOpenOverWrite(pdf.c_str(), 1), 1);
    ASSERT_EQ(PellucidSetupDocument(PELLUCID_MODE_PLAIN, nullptr, &kDate, nullptr), PELLUCID_OK);
    ASSERT_EQ(PellucidImageFileWrite(fax.c_str(), 0, nullptr), PELLUCID_OK);
    EXPECT_EQ(PellucidImageFileWrite(fax.c_str(), 3, nullptr), PELLUCID_E_IMAGE_REFUSED);  // no page 4
    EXPECT_FALSE(Locked(fax)) << "kept after a failed page";
    ASSERT_EQ(PellucidImageFileWrite(fax.c_str(), 1, nullptr), PELLUCID_OK);
    EXPECT_EQ(PellucidClose(), PELLUCID_OK);
    EXPECT_FALSE(Locked(fax)) << "kept after the close";

    // An append's pages keep it too, until its close.
    int32_t count = 0;
    ASSERT_EQ(PellucidAppendWriteOpen(pdf.c_str(), &count), PELLUCID_APPEND_FAST);
    EXPECT_EQ(PellucidImageFileAppendWrite(fax.c_str(), 2, nullptr), PELLUCID_APPEND_FAST);
    EXPECT_EQ(PellucidImageFileAppendWrite(fax.c_str(), 0, nullptr), PELLUCID_APPEND_FAST);
    PellucidAppendClose(-1);
    EXPECT_FALSE(Locked(fax)) << "kept after the append's close";
    std::string report;
    EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << report;
    EXPECT_EQ(PdfInfo(pdf)["Pages"], "4");
}
