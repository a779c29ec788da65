// SPDX-License-Identifier: Apache-2.0
// The runtime version query: the version this library was built as, from
// the same generated header its callers compile against.
#include "pellucid.h"

extern "C" {

PELLUCID_API const char* PELLUCID_CALL PellucidVersion(void) { return PELLUCID_VERSION; }

}  // extern "C"
