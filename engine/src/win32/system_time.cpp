// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "document_facts.h"

namespace vornex {

// Gives the system clock as UTC with offset 0; SYSTEMTIME already numbers months from 1.
DocumentDate UtcNow() {
    SYSTEMTIME now{};
    GetSystemTime(&now);  // UTC
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, 0};
}

}  // namespace vornex
