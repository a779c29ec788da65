// SPDX-License-Identifier: Apache-2.0
// The loader's notification: when Pellucid.dll is attached to a process the
// document context starts idle. Other notifications change nothing.
#include <windows.h>

#include "context/document_context.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        pellucid::DocumentContext& doc = pellucid::Document();
        doc.output = pellucid::platform::kInvalidFile;
        doc.opened_for = pellucid::OpenedFor::kNothing;
    }
    return TRUE;
}
