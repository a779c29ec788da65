// SPDX-License-Identifier: Apache-2.0
#include "writer/object_version.h"

namespace pellucid {
namespace {

// Leaves the dictionary open, so each caller can add entries before its own ">>": 12, 0 and /Count
// 3 give "12 0 obj", a line break, then "<< /Count 3".
std::string Head(uint32_t number, uint32_t generation, const std::vector<EntryText>& entries) {
    std::string out = std::to_string(number) + " " + std::to_string(generation) + " obj\r\n<<";
    for (const EntryText& e : entries) out += " " + e.key + " " + e.value;
    return out;
}

}  // namespace

std::string DictionaryVersion(uint32_t number, uint32_t generation, const std::vector<EntryText>& entries) {
    return Head(number, generation, entries) + " >>\r\nendobj\r\n";
}

std::string StreamVersion(uint32_t number, uint32_t generation, const std::vector<EntryText>& entries,
                          const std::string& data) {
    // /Length counts only data, not the line break before endstream. The entries must not hold a
    // /Length of their own, or the key would appear twice.
    return Head(number, generation, entries) + " /Length " + std::to_string(data.size()) + " >>\r\nstream\r\n" +
           data + "\r\nendstream\r\nendobj\r\n";
}

}  // namespace pellucid
