// Placeholder until the conversion engine bridge is built: the engine modes
// answer failure, and no stream writer is needed for the native modes.
#include "engine/engine_bridge.h"

#include "context/document_context.h"

namespace pellucid {

bool EngineOpenWriter(DocumentContext&, const char*) { return true; }

int32_t EngineSetup(DocumentContext&, int32_t, const char*) { return PELLUCID_FAILED; }

int32_t EngineSetColorProfile(DocumentContext&, const ColorProfileInfo*) { return PELLUCID_FAILED; }

int32_t EngineWritePage(DocumentContext&, platform::FileHandle image, const ImageInfo&) {
    platform::Close(image);
    return PELLUCID_FAILED;
}

int32_t EngineClose(DocumentContext& doc) {
    DropEngine(doc);
    return PELLUCID_FAILED;
}

void DropEngine(DocumentContext& doc) { doc.engine = EngineState{}; }

}  // namespace pellucid
