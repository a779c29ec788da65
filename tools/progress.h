// SPDX-License-Identifier: Apache-2.0
// The progress line of a long job: "pellucid: page N of M" on standard
// error, rewritten in place, only when standard error is a terminal and
// --quiet was not given; cleared when the job ends.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace pellucid_tool {

class Progress {
public:
    // what: the start of the line, such as "writing out.pdf".
    Progress(std::string what, size_t total, bool shown);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // done of the total are finished. The line is redrawn at most ten times
    // a second, and always for the last page.
    void Update(size_t done);
    // Clears the line (before a message, or at the end).
    void Clear();

    // The text the line shows for done of total (for the tests).
    static std::string Line(const std::string& what, size_t done, size_t total);

private:
    std::string what_;
    size_t total_;
    bool shown_;
    bool drawn_ = false;
    size_t width_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace pellucid_tool
