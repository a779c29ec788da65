// SPDX-License-Identifier: Apache-2.0
// The mapping itself, apart from reading the file.
#pragma once

#include <cstdint>
#include <vector>

namespace pellucid {

// out[i] = the 0-based position in kids of the first entry equal to the
// i-th smallest entry. Fails, writing nothing, when kids does not have
// count entries.
bool MapPageOrder(const std::vector<uint32_t>& kids, int32_t count, int32_t* out);

}  // namespace pellucid
