// SPDX-License-Identifier: Apache-2.0
#include "writer/added_pages_node.h"

namespace pellucid {

// Builds the node as one string, its references in the order given; /Count can be the number of
// kids because each is a Page itself, not a subtree with pages of its own.
std::string AddedPagesNodeObject(const AddedPagesNode& node) {
    std::string out = std::to_string(node.number) + " 0 obj\r\n<< /Type /Pages /Parent " + node.parent + " /Kids [";
    for (size_t i = 0; i < node.pages.size(); ++i) out += (i ? " " : "") + std::to_string(node.pages[i]) + " 0 R";
    out += "] /Count " + std::to_string(node.pages.size());
    if (node.neutral_rotate) out += " /Rotate 0";
    if (node.neutral_crop_box) out += " /CropBox [0 0 14400 14400]";
    return out + " >>\r\nendobj\r\n";
}

}  // namespace pellucid
