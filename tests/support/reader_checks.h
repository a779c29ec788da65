// SPDX-License-Identifier: Apache-2.0
// The real readers' verdict on a document a test wrote. On Linux the
// readers run at once. Under Wine they are not at hand: the document is
// copied into the folder that PELLUCID_WINE_OUTPUT names, with the check
// and its expected answer in that folder's list of handed-over checks, and
// the Linux side runs them afterwards (tests/windows/linux_side).
#pragma once

#include <string>
#include <vector>

namespace pellucid_test {

// "qpdf --check passes" (QpdfCheckPasses), with password when not empty.
void ExpectQpdfCheckPasses(const std::string& pdf, const std::string& password = "");

// pdfinfo's fields, asked with extra_args, have these values.
struct InfoField {
    std::string name, value;
};
void ExpectPdfInfoFields(const std::string& pdf, const std::string& extra_args, const std::vector<InfoField>& fields);

// Where the handed-over documents go in the Wine output folder, and the
// list of their checks there. A line of it: the check ("qpdf" or
// "pdfinfo"), the document's file name in the folder, then password, or
// extra_args with the field's name and value; separated by tabs, and after
// them the test that asked.
std::string HandedFolder(const std::string& wine_output);
std::string HandedChecksList(const std::string& folder);
struct HandedCheck {
    std::string check, file;
    std::vector<std::string> arguments;
    std::string test;
};
std::vector<HandedCheck> ReadHandedChecks(const std::string& folder);

}  // namespace pellucid_test
