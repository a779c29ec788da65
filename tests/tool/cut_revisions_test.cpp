// SPDX-License-Identifier: Apache-2.0
// Files of several revisions, the last written by another program's
// incremental update (scripts/make-revision-fixtures.sh), with their tails
// cut at each point that matters. A last revision that reads whole is kept:
// repair cuts nothing, and an append writes the rest of its %%EOF and goes
// after it, losing no page, signature or Info entry. One whose startxref
// line is cut after a whole section is refused and left as it is. Only one
// that does not read (its section or trailer cut, or its objects) is cut
// back to the revision before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pellucid.h"
#include "support/readers.h"
#include "support/test_files.h"
#include "tool/tool_runner.h"

using namespace pellucid_test;
using namespace pellucid_tool_test;

namespace {

enum class Outcome { kKept, kRefused, kCutBack };

struct CutPoint {
    std::string name;
    size_t length;           // the fixture's bytes kept
    Outcome outcome;
    std::string added = "";  // bytes put after them
};

struct Signatures {
    int listed = 0, valid = 0;
};

Signatures SignaturesOf(const std::string& pdf) {
    std::string out;
    Run("pdfsig " + Quote(pdf), &out);
    Signatures s;
    for (size_t at = out.find("Signature #"); at != std::string::npos; at = out.find("Signature #", at + 1))
        ++s.listed;
    for (size_t at = out.find("Signature is Valid."); at != std::string::npos;
         at = out.find("Signature is Valid.", at + 1))
        ++s.valid;
    return s;
}

std::string TitleOf(const std::string& pdf) { return PdfInfo(pdf)["Title"]; }

int32_t CompleteLength(const std::string& pdf, int64_t* length) {
    std::u16string wide(pdf.begin(), pdf.end());
    return PellucidFindCompleteLength(reinterpret_cast<const PellucidWChar*>(wide.c_str()), length);
}

// The points of a file's last revision where its tail is cut.
std::vector<CutPoint> CutPoints(const std::string& whole) {
    const size_t eof = whole.rfind("%%EOF");
    const size_t startxref = whole.rfind("startxref");
    const size_t digits = whole.find_first_of("0123456789", startxref + 9);
    const size_t digits_end = whole.find_first_not_of("0123456789", digits);
    const size_t section_at = std::stoul(whole.substr(digits, digits_end - digits));
    const bool table = whole.compare(section_at, 4, "xref") == 0;
    // Where the section ends: its trailer's ">>", or its stream's "endobj".
    const size_t section_end = table ? whole.rfind(">>", startxref) + 2 : whole.rfind("endobj", startxref) + 6;
    // The previous revision's end, and the last update's objects after it.
    const size_t previous = whole.rfind("%%EOF", eof - 1) + 5;
    std::vector<CutPoint> points = {
        {"whole", whole.size(), Outcome::kKept},
        {"with bytes of an unfinished update after it", whole.size(), Outcome::kKept, "40 0 obj\n<< /Type /Page"},
        {"without the line end after %%EOF", eof + 5, Outcome::kKept},
        {"inside %%EOF: %%EO", eof + 4, Outcome::kKept},
        {"inside %%EOF: %%", eof + 2, Outcome::kKept},
        {"inside %%EOF: %", eof + 1, Outcome::kKept},
        {"after the startxref offset's line end", eof, Outcome::kKept},
        {"inside the startxref offset", digits_end - 1, Outcome::kRefused},
        {"after the startxref offset, before its line end", digits_end, Outcome::kRefused},
        {"after the startxref keyword", startxref + 9, Outcome::kRefused},
        {"inside the startxref keyword", startxref + 5, Outcome::kRefused},
        {"right after the section", section_end, Outcome::kRefused},
        {"inside the section's end", section_end - 1, Outcome::kCutBack},
        {"inside the section", section_at + (section_end - section_at) / 2, Outcome::kCutBack},
        {"inside the update's objects", previous + (section_at - previous) / 2, Outcome::kCutBack},
    };
    if (whole.compare(digits_end, 2, "\r\n") == 0)
        points.push_back({"between the offset's CR and LF", digits_end + 1, Outcome::kKept});
    return points;
}

// titled: the last revision sets the /Title that the one before it lacks.
void CheckCuts(const std::string& fixture, bool titled = false) {
    SCOPED_TRACE(fixture);
    const std::string image = ScratchPath("page.jpg");
    ASSERT_EQ(Run("convert -size 16x16 xc:'#c02040' -quality 60 -strip -density 16 -units PixelsPerInch " +
                  Quote(image)),
              0);
    const std::string whole = ReadFile(std::string(PELLUCID_FIXTURES "/revisions/") + fixture);
    const size_t previous_end = whole.find_first_not_of("\r\n", whole.rfind("%%EOF", whole.rfind("%%EOF") - 1) + 5);
    const std::string whole_pdf = ScratchPath("whole.pdf"), previous_pdf = ScratchPath("previous.pdf");
    WriteFile(whole_pdf, whole);
    WriteFile(previous_pdf, whole.substr(0, previous_end));
    const int pages = QpdfCheckedPages(whole_pdf), previous_pages = QpdfCheckedPages(previous_pdf);
    ASSERT_GT(pages, 0);
    ASSERT_GT(previous_pages, 0);
    const Signatures signatures = SignaturesOf(whole_pdf), previous_signatures = SignaturesOf(previous_pdf);
    const std::string title = TitleOf(whole_pdf), previous_title = TitleOf(previous_pdf);
    EXPECT_EQ(!title.empty(), titled);

    const std::string pdf = ScratchPath("cut.pdf");
    for (const CutPoint& p : CutPoints(whole)) {
        SCOPED_TRACE(p.name);
        const std::string bytes = whole.substr(0, p.length) + p.added;
        // What the file holds once repaired, and what an append goes after.
        const std::string kept = whole.substr(0, p.outcome == Outcome::kCutBack ? previous_end : p.length);
        WriteFile(pdf, bytes);
        int64_t length = -1;
        const int32_t found = CompleteLength(pdf, &length);
        if (p.outcome == Outcome::kRefused) {
            EXPECT_EQ(found, PELLUCID_E_NO_STARTXREF);
        } else {
            EXPECT_EQ(found, PELLUCID_OK);
            EXPECT_EQ(length, static_cast<int64_t>(kept.size()));
        }

        const ToolResult repaired = RunTool({"repair", pdf});
        if (p.outcome == Outcome::kRefused) {
            EXPECT_EQ(repaired.status, 1);
            EXPECT_NE(repaired.err.find("startxref line is cut short"), std::string::npos) << repaired.err;
            EXPECT_EQ(ReadFile(pdf), bytes);
        } else {
            EXPECT_EQ(repaired.status, 0) << repaired.err;
            EXPECT_EQ(ReadFile(pdf), kept);
            EXPECT_EQ(repaired.out.find("nothing was cut") != std::string::npos, kept == bytes) << repaired.out;
        }

        WriteFile(pdf, bytes);
        const ToolResult appended = RunTool({"append", "-q", pdf, image});
        const std::string result = ReadFile(pdf);
        if (p.outcome == Outcome::kRefused) {
            EXPECT_EQ(appended.status, 1);
            EXPECT_NE(appended.err.find("startxref line is cut short"), std::string::npos) << appended.err;
            EXPECT_EQ(result, bytes);
            continue;
        }
        ASSERT_EQ(appended.status, 0) << appended.err;
        EXPECT_EQ(result.compare(0, kept.size(), kept), 0);
        std::string report;
        EXPECT_EQ(QpdfCheckedPages(pdf, &report), (p.outcome == Outcome::kKept ? pages : previous_pages) + 1)
            << report;
        const Signatures after = SignaturesOf(pdf);
        EXPECT_EQ(after.listed, p.outcome == Outcome::kKept ? signatures.listed : previous_signatures.listed);
        EXPECT_EQ(TitleOf(pdf), p.outcome == Outcome::kKept ? title : previous_title);
        // A marker cut short is completed as its writer wrote it: the whole
        // revision's bytes are back, and every signature over them verifies.
        if (p.outcome == Outcome::kKept && p.length < whole.rfind("%%EOF") + 5) {
            EXPECT_EQ(result.compare(0, whole.size(), whole), 0);
            EXPECT_EQ(after.valid, signatures.valid);
        }
    }
}

TEST(CutRevisions, MuPdfUpdatesOfAPageAndATitle) { CheckCuts("mutool-pages.pdf", true); }

TEST(CutRevisions, TwoSignatures) { CheckCuts("signed-twice.pdf"); }

TEST(CutRevisions, AnUpdateWhoseSectionIsAStream) { CheckCuts("stream-update.pdf"); }

// Every producer's file of the reader's corpus (single revisions and
// updates, tables and streams, linearized, LF and CR LF), cut inside its
// %%EOF: the append completes the marker as it was and goes after it.
TEST(CutRevisions, EveryProducersFileCutInsideItsMarkerTakesTheAppendAfterIt) {
    const std::string image = ScratchPath("page.jpg");
    ASSERT_EQ(pellucid_test::Run("convert -size 16x16 xc:'#2040c0' -quality 60 -strip -density 16 "
                                 "-units PixelsPerInch " + Quote(image)),
              0);
    const char* const producers[] = {
        "cairo.pdf",           "gs.pdf",           "hybrid.pdf",
        "imagemagick-pdfa.pdf", "img2pdf.pdf",     "library.pdf",
        "library-appended.pdf", "mutool-clean-gz.pdf", "mutool-incremental.pdf",
        "mutool-merge.pdf",    "nested-objstm.pdf", "pdftk.pdf",
        "pdfunite.pdf",        "qpdf-linearized.pdf", "qpdf-linearized-objstm.pdf",
        "qpdf-qdf.pdf",        "reportlab.pdf",    "xref-stream.pdf",
    };
    const std::string pdf = ScratchPath("cut.pdf");
    for (const char* name : producers) {
        SCOPED_TRACE(name);
        const std::string whole = ReadFile(std::string(PELLUCID_FIXTURES "/reader/") + name);
        WriteFile(pdf, whole);
        const int pages = QpdfCheckedPages(pdf);
        ASSERT_GT(pages, 0);
        const size_t marker = whole.rfind("%%EOF");
        WriteFile(pdf, whole.substr(0, marker + 2));
        const ToolResult r = RunTool({"append", "-q", pdf, image});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string result = ReadFile(pdf);
        // The marker and the line end after it, as the producer wrote them.
        size_t line_end = marker + 5;
        if (whole.compare(line_end, 2, "\r\n") == 0)
            line_end += 2;
        else if (line_end < whole.size() && (whole[line_end] == '\n' || whole[line_end] == '\r'))
            ++line_end;
        EXPECT_EQ(result.compare(0, line_end, whole, 0, line_end), 0);
        std::string report;
        EXPECT_EQ(QpdfCheckedPages(pdf, &report), pages + 1) << report;
    }
}

}  // namespace
