// The tool's subcommands. Each takes the arguments after its name and
// answers the process exit status.
#pragma once

#include <string>
#include <vector>

namespace pellucid_tool {

using Args = std::vector<std::string>;

int RunCreate(const Args& args);

// "pellucid: " + message, on standard error.
void Complain(const std::string& message);

}  // namespace pellucid_tool
