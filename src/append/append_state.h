// SPDX-License-Identifier: Apache-2.0
// The name the document context holds the append plan under.
#pragma once

#include "append/append_plan.h"

namespace pellucid {

using AppendState = AppendPlan;

}  // namespace pellucid
