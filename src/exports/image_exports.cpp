// SPDX-License-Identifier: Apache-2.0
// The exported image-file functions. Each catches everything, so that no
// exception crosses the C boundary, and answers its failure code instead.
#include "pellucid.h"

#include "append/append_document.h"
#include "context/document_context.h"
#include "context/error_message.h"
#include "context/image_document.h"

using namespace pellucid;

extern "C" {

PELLUCID_API int32_t PELLUCID_CALL PellucidProbeImageFile(const char* path, int32_t page, PellucidImageFacts* facts) {
    // Probing works on the path alone, so the call begins without the shared document's name.
    BeginCall();
    try {
        return EndCall(ProbeImagePath(path, page, facts));
    } catch (...) {
        // An exception is answered like a refused image, with no separate cause noted.
        return EndCall(PELLUCID_E_IMAGE_REFUSED);
    }
}

PELLUCID_API int32_t PELLUCID_CALL PellucidSetupDocument(int32_t type, const char* password, const DocumentDate* date,
                                                        const PellucidDocumentInfo* info) {
    BeginCall(Document().output_name.c_str());
    try {
        // The second argument is the cause left for PellucidLastError when the set-up answers a
        // bare PELLUCID_FAILED and noted nothing itself.
        return EndCall(SetupImageDocument(Document(), type, password, date, info), PELLUCID_E_WRITE_INFO);
    } catch (...) {
        // The cause is noted before EndCall, since PELLUCID_FAILED alone would not tell the caller
        // that memory ran out.
        NoteCause(PELLUCID_E_NO_MEMORY, "memory ran out");
        return EndCall(PELLUCID_FAILED);
    }
}

PELLUCID_API int32_t PELLUCID_CALL PellucidImageFileWrite(const char* path, int32_t page,
                                                         const PellucidPageOptions* options) {
    BeginCall(Document().output_name.c_str());
    try {
        // A bare failure is put down to the engine, while an exception below answers
        // PELLUCID_E_WRITE_IMAGE directly.
        return EndCall(WriteImageFilePage(Document(), path, page, options), PELLUCID_E_ENGINE);
    } catch (...) {
        return EndCall(PELLUCID_E_WRITE_IMAGE);
    }
}

PELLUCID_API int32_t PELLUCID_CALL PellucidImageFileAppendWrite(const char* path, int32_t page,
                                                               const PellucidPageOptions* options) {
    BeginCall(Document().output_name.c_str());
    try {
        // No cause is given, unlike in PellucidImageFileWrite, so the code that
        // AppendImageFilePage answers has to speak for itself.
        return EndCall(AppendImageFilePage(Document(), path, page, options));
    } catch (...) {
        return EndCall(PELLUCID_E_WRITE_IMAGE);
    }
}

}  // extern "C"
