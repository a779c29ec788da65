// Placeholder until the incremental update is built: every call answers
// that nothing could be opened.
#include "append/append_document.h"

namespace pellucid {

int32_t AppendOpen(const char* path, const PellucidWChar* wide_path, int32_t* page_count) {
    if (path == nullptr && wide_path == nullptr) return PELLUCID_E_NULL_PATH;
    if (page_count == nullptr) return PELLUCID_E_NULL_OUT;
    return PELLUCID_E_OPEN_FILE;
}

int32_t AppendPage(AppendRoute, const char*, const ImageInfo*) { return PELLUCID_E_NOT_OPEN; }

int32_t AppendClose(AppendRoute, int32_t) { return PELLUCID_E_NOT_OPEN; }

}  // namespace pellucid
