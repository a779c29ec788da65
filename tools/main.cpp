// SPDX-License-Identifier: Apache-2.0
// pellucid: turn scanned page images into PDF files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "commands.h"
#include "output_file.h"
#include "pellucid.h"

namespace pellucid_tool {

namespace {

// The first argument picks a row of the command table, and that row's function gets the remaining
// arguments and answers with the exit status. Before that choice, main installs the interrupt
// handlers and warms up the system lookups, so both are done before a command can touch a file. An
// exception that leaves a command ends in main, which undoes pending work before it prints and
// exits with 1. A missing or unknown command gives 2.
struct Command {
    const char* name;
    const char* summary;
    int (*run)(const Args&);
};

// Usage and Dispatch both walk this table, so a new row is enough to have a command listed and
// run. Usage pads names to 8 columns; a longer one would push its summary out of line.
const Command kCommands[] = {
    {"create", "write a new PDF from page images: JPEG, TIFF (fax and others), PNG and Netpbm files",
     RunCreate},
    {"append", "add pages (JPEG or Group 3 fax TIFF) to an existing PDF by an incremental update", RunAppend},
    {"order", "print how the page order of a PDF maps to the order of its page objects", RunOrder},
    {"repair", "cut off what an interrupted append left after a PDF's last complete revision", RunRepair},
};

void Usage(std::FILE* to) {
    std::fprintf(to, "usage: pellucid COMMAND [OPTIONS] ...\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(to, "  %-8s %s\n", c.name, c.summary);
    std::fprintf(to,
                 "\n'pellucid COMMAND --help' describes one command. Every option takes its\n"
                 "value as --option VALUE or --option=VALUE. Documents are never left half\n"
                 "written: a failure or an interrupt leaves every file as it was.\n"
                 "'pellucid --version' prints the version.\n");
}

int Dispatch(int argc, char** argv) {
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
        // Skips the program's and the command's names: 'pellucid order -q a.pdf' hands over "-q"
        // and "a.pdf".
        if (name == c.name) return c.run(Args(argv + 2, argv + argc));
    }
    Complain("unknown command '" + name + "' (try 'pellucid --help')");
    return 2;
}

}  // namespace
}  // namespace pellucid_tool

int main(int argc, char** argv) {
    using namespace pellucid_tool;
    InstallInterruptCleanup();
    WarmUpSystemLookups();
    // Whatever escapes a command ends it here: what it had begun is undone,
    // and it says so, instead of the runtime's abort.
    try {
        return Dispatch(argc, argv);
    } catch (const std::bad_alloc&) {
        CleanUpAfterAbandonedWork();
        // A fixed text, since building a message here could run out of memory again.
        std::fputs("pellucid: out of memory; stopped, and every file is as it was\n", stderr);
    } catch (const std::exception& e) {
        CleanUpAfterAbandonedWork();
        std::fprintf(stderr, "pellucid: stopped by an internal error (%s); every file is as it was\n", e.what());
    } catch (...) {
        CleanUpAfterAbandonedWork();
        std::fputs("pellucid: stopped by an internal error; every file is as it was\n", stderr);
    }
    return 1;
}
