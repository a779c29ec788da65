// SPDX-License-Identifier: Apache-2.0
// A new version of an object of another producer's file: its entries as
// tokens (the old ones as they stood, the changed ones formatted by the
// caller), under the object's own number and generation.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pellucid {

// A key as written ("/Count") and its value's token.
struct EntryText {
    std::string key;
    std::string value;
};

// "N G obj", the dictionary, "endobj".
std::string DictionaryVersion(uint32_t number, uint32_t generation, const std::vector<EntryText>& entries);
// "N G obj", the dictionary with /Length, the data unfiltered, "endstream",
// "endobj".
std::string StreamVersion(uint32_t number, uint32_t generation, const std::vector<EntryText>& entries,
                          const std::string& data);

}  // namespace pellucid
