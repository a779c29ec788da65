// SPDX-License-Identifier: Apache-2.0
// The append plan: what the append open learnt from the one read of the
// existing file (append/append_open.cpp) and the update's writers take:
// the route, the numbers, the offsets (64-bit, as the reader reads them)
// and, for an encrypted file, its key, held here alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "security/standard_security.h"

namespace pellucid {

struct GeneralUpdate;

struct AppendPlan {
    // The file's length when the open took it: what a failed append cuts
    // it back to. The largest value (a length that could not be taken)
    // never cuts anything.
    uint32_t open_length = UINT32_MAX;
    bool fast_route = false;          // the open answered PELLUCID_APPEND_FAST
    int32_t size = 0;                 // /Size of the last trailer, as written
    int64_t previous_xref_offset = 0; // the last startxref value
    int32_t root_number = 0;          // firmware route only
    int32_t info_number = 0;          // firmware route only
    int32_t pages_number = 0;         // firmware route; the general update's new node
    std::vector<uint32_t> kids;       // the Page objects in page order
    std::string creation_date;        // raw bytes between the parentheses
    std::string creator;
    std::string producer;
    // Set when the file is served by the general update (open result 34 for
    // a layout the firmware route's update would damage).
    std::shared_ptr<GeneralUpdate> general;
    // Set when an encrypted file was opened with its password: the new
    // objects are encrypted under their object keys from this file key.
    bool encrypted = false;
    ObjectKey key;

    const ObjectKey* Key() const { return encrypted ? &key : nullptr; }
};

}  // namespace pellucid
