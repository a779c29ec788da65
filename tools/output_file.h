// SPDX-License-Identifier: Apache-2.0
// The tool writes each document to a temporary file beside its target and
// moves it into place only when the document is complete, so a failure
// never leaves a broken PDF behind nor destroys the file it would replace.
#pragma once

#include <string>

namespace pellucid_tool {

// A fresh name beside target that nothing uses yet.
std::string TemporaryNameBeside(const std::string& target);

// Moves temp to target. Without replace, an existing target is kept and the
// move fails with *problem set.
bool PublishOutput(const std::string& temp, const std::string& target, bool replace, std::string* problem);

void RemoveFile(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace pellucid_tool
