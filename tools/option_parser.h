// SPDX-License-Identifier: Apache-2.0
// The commands' options, read with getopt_long: "--name value" and
// "--name=value" alike, options and operands in any order, "--" ending the
// options, and a unique beginning of a long name standing for it.
#pragma once

#include <string>
#include <vector>

#include "commands.h"

namespace pellucid_tool {

enum class OptionValue { kNone, kRequired, kOptional };  // kOptional: only as --name=value

struct OptionSpec {
    const char* name;  // the long name, without "--"
    char letter;       // a one-letter form, or 0
    OptionValue value;
    int id;            // what the caller switches on
};

struct OptionSeen {
    int id = 0;
    bool has_value = false;
    std::string value;
};

struct ParsedOptions {
    std::vector<OptionSeen> options;  // in the order given
    std::vector<std::string> operands;
};

// false after a complaint that names the command's help (an unknown
// option, a missing value, a value for an option that takes none).
bool ParseOptions(const std::string& command, const Args& args, const std::vector<OptionSpec>& specs,
                  ParsedOptions* parsed);

// Refuses anything that looks like a password given on the command line
// (--password=..., --pass..., -p), without repeating it; false after the
// complaint.
bool RefuseCommandLinePasswords(const Args& args);

}  // namespace pellucid_tool
