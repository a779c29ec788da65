// SPDX-License-Identifier: Apache-2.0
// What every command shares: its messages and its numbers.
#include <cstdio>
#include <cstdlib>

#include "commands.h"

namespace pellucid_tool {

// Reports errors and reads numbers for the commands: the number parser only answers yes or no,
// while the resolution parser adds the complaint itself.
void Complain(const std::string& message) { std::fprintf(stderr, "pellucid: %s\n", message.c_str()); }

bool ParseWholeNumber(const std::string& text, long low, long high, int32_t* value) {
    // For "-42" this gives 2 and the check starts at index 1; "" and "-" both give 0 and are
    // refused.
    const size_t digits = text.size() - (text.empty() || text[0] != '-' ? 0 : 1);
    if (digits == 0 || digits > 10) return false;
    for (size_t i = text.size() - digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    // Ten digits at most cannot overflow a long long.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v < low || v > high) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

bool ParseDpiOption(const std::string& option, const std::string& value, int32_t* dpi) {
    if (ParseWholeNumber(value, 1, 65535, dpi)) return true;
    Complain(option + " needs a whole number of pixels per inch from 1 to 65535, not '" + value + "'");
    return false;
}

}  // namespace pellucid_tool
