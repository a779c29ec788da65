// SPDX-License-Identifier: Apache-2.0
#include <ctime>

#include "document_facts.h"

namespace vornex {

// Gives the system clock as UTC with offset 0; tm counts years from 1900 and months from 0.
DocumentDate UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, 0};
}

}  // namespace vornex
