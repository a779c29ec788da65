// SPDX-License-Identifier: Apache-2.0
#include "progress.h"

namespace pellucid_tool {

Progress::Progress(std::string what, size_t total, bool shown)
    : what_(std::move(what)), total_(total), shown_(shown) {}

Progress::~Progress() { Clear(); }

std::string Progress::Line(const std::string& what, size_t done, size_t total) {
    return "pellucid: " + what + ": page " + std::to_string(done) + " of " + std::to_string(total);
}

void Progress::Update(size_t done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    // Carriage return and the line, padded over a longer previous one (no
    // terminal control codes, which not every console knows).
    const std::string line = Line(what_, done, total_);
    const size_t pad = width_ > line.size() ? width_ - line.size() : 0;
    std::fprintf(stderr, "\r%s%s", line.c_str(), std::string(pad, ' ').c_str());
    std::fflush(stderr);
    width_ = line.size();
    drawn_ = true;
}

void Progress::Clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace pellucid_tool
