// SPDX-License-Identifier: Apache-2.0
// Runs the pellucid program as a user does: with its own environment and
// input, on a pipe or on a pseudo-terminal, and stopped at a chosen write so
// that a signal arrives at that moment.
#pragma once

#include <string>
#include <vector>

namespace pellucid_tool_test {

struct ToolResult {
    int status = -1;  // the exit status, or -1 when a signal ended it
    int signal = 0;   // the signal that ended it
    bool core_dumped = false;  // and it left a core image
    bool stopped = false;  // it reached the write it was to stop at
    // On a terminal, for the Ctrl-C typed at the stop: its SIGINT was
    // pending before the program went on, and the program took it then.
    bool interrupt_pending = false, interrupt_taken = false;
    std::string out, err;  // on a terminal both are in out
};

struct ToolRequest {
    std::vector<std::string> args;      // after the program's name
    std::vector<std::string> env;       // NAME=VALUE added to the environment
    std::string input;                  // standard input (a pipe)
    bool terminal = false;              // a pseudo-terminal for all three streams
    // With the fault shim: stop at this write to a regular file, then send
    // signal (on a terminal, 0 types Ctrl-C instead), then continue.
    int stop_at_write = 0;
    // The same at its Nth fsync or fdatasync (of any file).
    int stop_at_fsync = 0;
    int signal = 0;
    // On a terminal: lines typed when the program asks (each after the
    // first output that follows the previous one).
    std::vector<std::string> answers;
    // Called with the process id while it is stopped (stop_at_write or
    // stop_at_fsync) or
    // while it waits at the terminal for its first answer.
    void (*while_waiting)(int pid, void* context) = nullptr;
    void* context = nullptr;
};

ToolResult RunTool(const ToolRequest& request);
ToolResult RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// The fault shim's LD_PRELOAD setting.
std::string ShimPreload();

}  // namespace pellucid_tool_test
