// SPDX-License-Identifier: Apache-2.0
// pellucid: turn scanned page images into PDF files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"
#include "pellucid.h"

namespace pellucid_tool {

void Complain(const std::string& message) { std::fprintf(stderr, "pellucid: %s\n", message.c_str()); }

bool ParseWholeNumber(const std::string& text, long low, long high, int32_t* value) {
    const size_t digits = text.size() - (text.empty() || text[0] != '-' ? 0 : 1);
    if (digits == 0 || digits > 10) return false;
    for (size_t i = text.size() - digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v < low || v > high) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

namespace {

struct Command {
    const char* name;
    const char* summary;
    int (*run)(const Args&);
};

const Command kCommands[] = {
    {"create", "write a new PDF from JPEG page images", RunCreate},
    {"append", "add pages to an existing PDF by an incremental update", RunAppend},
    {"order", "print how the page order maps to the page objects' order", RunOrder},
};

void Usage(std::FILE* to) {
    std::fprintf(to, "usage: pellucid COMMAND [OPTIONS] ...\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(to, "  %-8s %s\n", c.name, c.summary);
    std::fprintf(to, "\n'pellucid COMMAND --help' describes one command.\n");
}

}  // namespace
}  // namespace pellucid_tool

int main(int argc, char** argv) {
    using namespace pellucid_tool;
    if (argc < 2) {
        Usage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        Usage(stdout);
        return 0;
    }
    if (name == "--version") {
        std::printf("pellucid %s\n", PellucidVersion());  // the library loaded, not the header
        return 0;
    }
    for (const Command& c : kCommands) {
        if (name == c.name) return c.run(Args(argv + 2, argv + argc));
    }
    Complain("unknown command '" + name + "' (try 'pellucid --help')");
    return 2;
}
