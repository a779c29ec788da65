// SPDX-License-Identifier: Apache-2.0
// The loader's notification: when Pellucid.dll is attached to a process the
// document record starts idle. Other notifications change nothing. It lives
// with the exports, the one layer that may see the document record, and is
// the one file outside src/platform/ that includes an OS header: the entry
// point is the DLL's own.
#include <windows.h>

#include "context/document_context.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        pellucid::DocumentContext& doc = pellucid::Document();
        // Nothing is open yet: forget whatever the record held, closing nothing.
        static_cast<void>(doc.output.Release());
        doc.opened_for = pellucid::OpenedFor::kNothing;
    }
    return TRUE;
}
