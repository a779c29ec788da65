// SPDX-License-Identifier: Apache-2.0
// The tool's message sink for the probe's fuzz target, which runs the probe
// without the rest of the tool.
#include <string>

#include "commands.h"

namespace pellucid_tool {
void Complain(const std::string&) {}
}  // namespace pellucid_tool
