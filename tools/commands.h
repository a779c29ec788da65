// SPDX-License-Identifier: Apache-2.0
// The tool's subcommands. Each takes the arguments after its name and
// answers the process exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellucid_tool {

using Args = std::vector<std::string>;

int RunCreate(const Args& args);
int RunAppend(const Args& args);
int RunOrder(const Args& args);
int RunRepair(const Args& args);

// What an interrupted append left after the last complete revision of file
// (bytes that are no complete update) is cut off. *removed: how many bytes
// went (0: none). false with *problem, the rest of a sentence after the
// name, when the end of the last complete revision cannot be found or the
// cut failed; the file is then as it was. *code (when not null): the
// search's result (PELLUCID_OK when it found the end).
bool CutUnfinishedUpdate(const std::string& file, uint64_t* removed, std::string* problem,
                         int32_t* code = nullptr);
// A plain-words description of an append or page order result code, to
// follow a file's name.
std::string DescribeResult(int32_t code);
// The same, with the library's message of the call that just failed where
// it names the cause of a malformed structure.
std::string DescribeResultWithMessage(int32_t code);

// "pellucid: " + message, on standard error.
void Complain(const std::string& message);

// A whole decimal number from low to high, nothing else in the text (an
// optional minus sign, no blanks); false otherwise.
bool ParseWholeNumber(const std::string& text, long low, long high, int32_t* value);

// The value of --dpi or --default-dpi (named by option): 1 to 65535; false
// after a complaint.
bool ParseDpiOption(const std::string& option, const std::string& value, int32_t* dpi);

}  // namespace pellucid_tool
