// SPDX-License-Identifier: Apache-2.0
#include "pdfread/read_detail.h"

#include <cstdarg>
#include <cstdio>

namespace pellucid::pdfread {
namespace {

// Per thread: documents are read on any thread, one thread each.
thread_local ReadDetail last_detail;

}  // namespace

ReadError Refuse(ReadError e, const char* format, ...) {
    if (last_detail.error != ReadError::kNone) return e;
    last_detail.error = e;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(last_detail.text, sizeof last_detail.text, format, args);
    va_end(args);
    if (n < 0) last_detail.text[0] = 0;
    return e;
}

void ClearReadDetail() { last_detail = ReadDetail{}; }

const char* ReadDetailFor(ReadError error) {
    return last_detail.error == error && error != ReadError::kNone && last_detail.text[0] != 0 ? last_detail.text
                                                                                               : nullptr;
}

}  // namespace pellucid::pdfread
