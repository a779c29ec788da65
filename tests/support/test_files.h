// SPDX-License-Identifier: Apache-2.0
// Files for the tests: a fresh scratch folder per test, whole-file reads
// and writes, and small fixtures.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "pellucid.h"

namespace pellucid_test {

// A folder of its own for the running test, emptied at its start.
std::string ScratchDir();
std::string ScratchPath(const std::string& name);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);  // path in UTF-8

// A copy, in the test's scratch folder, of a committed fixture under
// tests/fixtures.
std::string Fixture(const std::string& name);
// A copy of the fixture in the running test's scratch folder. The library
// opens image files without sharing, so tests running side by side must not
// hand it the same file.
std::string FixtureCopy(const std::string& name);

// A path of the build machine as the program under test names it: under
// Wine an absolute Linux path is on drive Z:; elsewhere it is unchanged.
std::string NativePath(const std::string& path);
// A path of ASCII (or Latin-1) bytes as the UTF-16 the wide functions take,
// byte by byte.
std::u16string Utf16Path(const std::string& path);

// Runs a shell command (cmd.exe on Windows); returns its exit status and fills *output with its
// standard output and standard error.
int Run(const std::string& command, std::string* output = nullptr);
std::string Quote(const std::string& text);
// The start of a command line that runs program (a build machine path):
// quoted, and on drive Z: under Wine.
std::string ProgramCommand(const std::string& program);

// Takes every write permission from the file, as chmod 0444 does; on
// Windows that sets its read-only attribute.
void MakeReadOnly(const std::string& path);

// The local time of t, as localtime_r gives it.
std::tm LocalTime(std::time_t t);

// A minimal JPEG-looking file: SOI, a frame header with the given size and
// component count, a scan header with four bytes of coded data, EOI. Enough
// for the library, which checks the frame's size and that scan data follows
// it, and copies the file unchanged.
std::string TinyJpeg(int width, int height, int components, bool adobe = false);

// One page of a document the tests write: an image file and its ImageInfo.
struct PageFile {
    std::string path;
    ImageInfo info;
};

// Writes a plain document of these pages at pdf (replacing what was there),
// set up in mode 0 with date and the default creator kind, and expects every
// call to succeed. Answers pdf.
std::string WritePlainDocument(const std::string& pdf, const DocumentDate& date, const std::vector<PageFile>& pages);

}  // namespace pellucid_test
