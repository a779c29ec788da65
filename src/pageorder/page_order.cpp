// Placeholder until the page order query is built.
#include "pageorder/page_order.h"

namespace pellucid {

int32_t GetPageOrderToBinaryOrder(const PellucidWChar* path, int32_t, int32_t* out) {
    if (path == nullptr) return PELLUCID_E_NULL_PATH;
    if (out == nullptr) return PELLUCID_E_NULL_OUT;
    return PELLUCID_E_OPEN_FILE;
}

}  // namespace pellucid
