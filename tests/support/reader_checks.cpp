// SPDX-License-Identifier: Apache-2.0
#include "support/reader_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_files.h"
#ifndef _WIN32
#include "support/readers.h"
#endif

namespace fs = std::filesystem;

namespace pellucid_test {

// Judges a PDF with qpdf and pdfinfo, either at once or by leaving the work to a later run. In a
// Windows build both Expect functions go through HandOver, which copies the document into a folder
// and appends tab-separated lines to a list; elsewhere they run the readers and report to the test
// directly. ReadHandedChecks parses that list again, so its field order must stay in step with
// HandOver's.
std::string HandedFolder(const std::string& wine_output) { return wine_output + "/handed"; }

std::string HandedChecksList(const std::string& folder) { return folder + "/handed-checks.tsv"; }

// A list that cannot be opened gives an empty result, since the first getline fails.
std::vector<HandedCheck> ReadHandedChecks(const std::string& folder) {
    std::vector<HandedCheck> checks;
    std::ifstream in(HandedChecksList(folder), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        // Empty fields between tabs are kept: a qpdf line without a password still splits into
        // four fields, the third of them empty.
        for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
        // Check, file and test name are the minimum; with fewer, the argument range below would
        // start past its end.
        if (fields.size() < 3) continue;
        // What lies between the first two fields and the last is the arguments: three of them in a
        // six-field pdfinfo line.
        HandedCheck check{fields[0], fields[1], {fields.begin() + 2, fields.end() - 1}, fields.back()};
        checks.push_back(check);
    }
    return checks;
}

#ifdef _WIN32
namespace {

// Copies pdf into the Wine output folder under a name of its own and adds
// one line per check to the list. Every field is ours or a test's: none
// holds a tab or a line break.
void HandOver(const std::string& pdf, const std::string& check,
              const std::vector<std::vector<std::string>>& arguments) {
    const char* variable = std::getenv("PELLUCID_WINE_OUTPUT");
    if (variable == nullptr || *variable == '\0') {
        ADD_FAILURE() << "PELLUCID_WINE_OUTPUT is not set: nowhere to hand " << pdf << " to the Linux readers";
        return;
    }
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no test info, and the name falls back to "global".
    const std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
    const std::string folder = HandedFolder(NativePath(variable));
    fs::create_directories(folder);
    static int handed = 0;
    std::string file = test + "-" + std::to_string(++handed) + ".pdf";
    // Names of parameterized tests contain slashes, which would otherwise be read as subfolders.
    for (char& c : file)
        if (c == '/') c = '_';
    std::error_code error;
    // The copy comes before the list entry, so a failed copy leaves no line naming it.
    fs::copy_file(pdf, folder + "/" + file, fs::copy_options::overwrite_existing, error);
    if (error) {
        ADD_FAILURE() << "cannot copy " << pdf << " for the Linux readers: " << error.message();
        return;
    }
    std::string lines;
    for (const std::vector<std::string>& one : arguments) {
        lines += check + "\t" + file;
        for (const std::string& argument : one) lines += "\t" + argument;
        lines += "\t" + test + "\n";
    }
    // Appending keeps the lines of earlier calls, and binary mode keeps "\n" from becoming CR LF.
    std::ofstream list(HandedChecksList(folder), std::ios::binary | std::ios::app);
    list << lines;
    if (!list.flush()) ADD_FAILURE() << "cannot add to " << HandedChecksList(folder);
}

}  // namespace

void ExpectQpdfCheckPasses(const std::string& pdf, const std::string& password) {
    HandOver(pdf, "qpdf", {{password}});
}

void ExpectPdfInfoFields(const std::string& pdf, const std::string& extra_args, const std::vector<InfoField>& fields) {
    std::vector<std::vector<std::string>> checks;
    // One check per field, so each expected value gets its own line in the list.
    for (const InfoField& field : fields) checks.push_back({extra_args, field.name, field.value});
    HandOver(pdf, "pdfinfo", checks);
}
#else
void ExpectQpdfCheckPasses(const std::string& pdf, const std::string& password) {
    std::string report;
    if (password.empty())
        EXPECT_TRUE(QpdfCheckPasses(pdf, &report)) << pdf << "\n" << report;
    else
        EXPECT_TRUE(QpdfCheckPassesWithPassword(pdf, password, &report)) << pdf << "\n" << report;
}

void ExpectPdfInfoFields(const std::string& pdf, const std::string& extra_args, const std::vector<InfoField>& fields) {
    // A failed run gives an empty map, and operator[] turns a missing field into an empty string,
    // so a non-empty expected value then fails.
    auto info = PdfInfo(pdf, extra_args);
    for (const InfoField& field : fields) EXPECT_EQ(info[field.name], field.value) << pdf << ": " << field.name;
}
#endif

}  // namespace pellucid_test
