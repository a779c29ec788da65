// SPDX-License-Identifier: Apache-2.0
// The page order query: for each page in ascending object-number order, its
// position in the /Kids array. It reads the file itself, never writes it,
// and never touches the open document.
#include "pageorder/page_order.h"

#include <algorithm>
#include <vector>

#include "append/route_walk.h"
#include "append/scan_primitives.h"
#include "pageorder/map_page_order.h"
#include "platform/owned_file.h"

namespace pellucid {

bool MapPageOrder(const std::vector<uint32_t>& kids, int32_t count, int32_t* out) {
    if (count < 0 || kids.size() != static_cast<size_t>(count)) return false;
    // Positions ordered by object number, ties by position, so that each
    // number's first position leads its run.
    std::vector<uint32_t> order(kids.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return kids[a] != kids[b] ? kids[a] < kids[b] : a < b;
    });
    uint32_t first = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || kids[order[i]] != kids[order[i - 1]]) first = order[i];
        out[i] = static_cast<int32_t>(first);
    }
    return true;
}

int32_t GetPageOrderToBinaryOrder(const PellucidWChar* path, int32_t count, int32_t* out) {
    if (path == nullptr) return PELLUCID_E_NULL_PATH;
    if (out == nullptr) return PELLUCID_E_NULL_OUT;
    // Running out of memory throws; the exported function answers
    // PELLUCID_E_NO_MEMORY for it, and the file's owner closes the file.
    std::vector<unsigned char> image;
    {
        platform::OwnedFile file(platform::OpenForReadWriteWide(path));
        if (!file.IsOpen()) return PELLUCID_E_OPEN_FILE;
        if (const int32_t sized = AllocateFileImage(file.get(), &image); sized != PELLUCID_APPEND_FAST)
            return sized;
        AppendState facts;
        if (WalkFastRoute(file.get(), image, WalkFor::kPageOrder, &facts) == FastWalk::kFound &&
            MapPageOrder(facts.kids, count, out))
            return PELLUCID_APPEND_FAST;
    }

    // The firmware route opens the file afresh.
    image.clear();
    platform::OwnedFile file(platform::OpenForReadWriteWide(path));
    if (!file.IsOpen()) return PELLUCID_E_OPEN_FILE;
    if (const int32_t sized = AllocateFileImage(file.get(), &image); sized != PELLUCID_APPEND_FAST) return sized;
    AppendState facts;
    const int32_t result = WalkFirmwareRoute(file.get(), image, WalkFor::kPageOrder, &facts);
    if (result != PELLUCID_APPEND_FIRMWARE) return result;
    return MapPageOrder(facts.kids, count, out) ? PELLUCID_APPEND_FIRMWARE : PELLUCID_E_COUNT_MISMATCH;
}

}  // namespace pellucid
