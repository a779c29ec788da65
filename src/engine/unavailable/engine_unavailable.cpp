// The engine bridge of a build without a conversion engine (the Windows
// build, until it has one): the native modes are unaffected, and every
// engine mode answers failure without writing anything.
#include "context/document_context.h"
#include "engine/engine_bridge.h"

namespace pellucid {

bool EngineOpenWriter(DocumentContext&, const char*) { return true; }

StreamWriter* CreateStreamWriter(AllocatorTable*, platform::FileHandle, const char*) { return nullptr; }

int32_t EngineSetup(DocumentContext&, int32_t, const char*) { return PELLUCID_FAILED; }

int32_t EngineSetColorProfile(DocumentContext&, const ColorProfileInfo*) { return PELLUCID_FAILED; }

int32_t EngineWritePage(DocumentContext&, platform::FileHandle image, const ImageInfo&) {
    platform::Close(image);
    return PELLUCID_FAILED;
}

int32_t EngineClose(DocumentContext&) { return PELLUCID_FAILED; }

void DropEngine(DocumentContext&) {}

void ReleaseUnusedWriter(DocumentContext&) {}

}  // namespace pellucid
