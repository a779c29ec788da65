// SPDX-License-Identifier: Apache-2.0
// How the page order of a PDF maps to the order of its page objects.
#pragma once

#include <cstdint>

#include "pellucid.h"

namespace pellucid {

int32_t GetPageOrderToBinaryOrder(const PellucidWChar* path, int32_t count, int32_t* out);

}  // namespace pellucid
