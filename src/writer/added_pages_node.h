// SPDX-License-Identifier: Apache-2.0
// The Pages node an update of another producer's file adds for its pages,
// under the old tree's node that holds their position. Inherited values
// that would change how the pages look are set back to neutral ones (their
// own /MediaBox and /Resources are explicit already; a crop box is reduced
// to the media box).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellucid {

struct AddedPagesNode {
    uint32_t number = 0;            // the node's object number
    std::string parent;             // the holder's reference ("12 0 R")
    std::vector<uint64_t> pages;    // the Page objects, in page order
    bool neutral_rotate = false;    // an inherited /Rotate other than 0 is undone
    bool neutral_crop_box = false;  // an inherited /CropBox is undone
};

// The whole object, "endobj" and its line end included.
std::string AddedPagesNodeObject(const AddedPagesNode& node);

}  // namespace pellucid
