// SPDX-License-Identifier: Apache-2.0
// Where the tool reads a password from, per system: a file, standard input,
// or the terminal with echo turned off while the password is typed.
#pragma once

#include <string>

namespace pellucid_tool {

struct PasswordChannel;

// Each answers null on failure, with the system's reason in *why.
PasswordChannel* OpenPasswordFile(const std::string& path, std::string* why);
PasswordChannel* StandardInputChannel();
// Null when the process has no terminal to ask on.
PasswordChannel* OpenTerminal();

// One byte: 1 when read, 0 at the end of input, -1 on an error (*why set).
int ReadPasswordByte(PasswordChannel* channel, char* c, std::string* why);

// Terminal only: the prompt, and echo off while the answer is typed. Echo
// is put back also when a signal ends the process during the prompt.
void WriteToTerminal(PasswordChannel* channel, const std::string& text);
bool EchoOff(PasswordChannel* channel);
void EchoOn(PasswordChannel* channel);

void ClosePasswordChannel(PasswordChannel* channel);

}  // namespace pellucid_tool
