// SPDX-License-Identifier: Apache-2.0
// One input seen three ways: as bytes in memory, through the library's
// windowed reads of a platform file, and through the tool's probe reads of
// the same file (its head in one read, positioned reads beyond). The header
// scanners must give one answer over all three; where they do not, the
// window code (or the tool's head buffer) reads something other than the
// file's bytes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/file_byte_source.h"
#include "platform/owned_file.h"
#include "head_byte_source.h"
#include "input_file.h"
#include "support/memory_source.h"

namespace pellucid_fuzz {

inline std::string TempPath(const char* what) {
    return "/tmp/pellucid-fuzz-" + std::to_string(::getpid()) + "-" + what;
}

inline bool WriteAll(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// A disagreement is a finding: stop here so that libFuzzer keeps the input.
[[noreturn]] inline void Disagree(const char* what) {
    std::fprintf(stderr, "the byte sources disagree: %s\n", what);
    std::abort();
}

// Runs scan(source) once over each source of the bytes written to path and
// hands the three results to agree(memory, file, head).
template <typename Scan, typename Agree>
void OverThreeSources(const std::string& path, const uint8_t* data, size_t size, Scan scan, Agree agree) {
    pellucid_test::MemorySource memory(std::string(reinterpret_cast<const char*>(data), size));
    auto in_memory = scan(memory);

    pellucid::platform::OwnedFile file(pellucid::platform::OpenForRead(path.c_str()));
    if (!file.IsOpen()) Disagree("the library cannot open the input file");
    pellucid::FileByteSource windowed(file.get());
    auto through_window = scan(windowed);
    file.Reset();

    pellucid_tool::InputFile input;
    std::string problem;
    if (!input.Check(path, &problem) || !input.Open(&problem)) Disagree("the tool cannot open the input file");
    pellucid_tool::HeadByteSource head(input);
    auto through_head = scan(head);
    if (head.failed()) Disagree("the tool's read of the input file failed");

    agree(in_memory, through_window, through_head);
}

}  // namespace pellucid_fuzz
