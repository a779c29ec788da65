// SPDX-License-Identifier: Apache-2.0
// The result codes by name and text, from the library's one table of them
// (context/error_message.cpp), so that no caller keeps a copy of its own.
#include "context/error_message.h"
#include "pellucid.h"

extern "C" {

PELLUCID_API const char* PELLUCID_CALL PellucidResultText(int32_t code) {
    return pellucid::ResultName(code) != nullptr ? pellucid::ResultText(code) : "an unknown result code";
}

PELLUCID_API const char* PELLUCID_CALL PellucidResultName(int32_t code) { return pellucid::ResultName(code); }

}  // extern "C"
