// SPDX-License-Identifier: Apache-2.0
#include "jpeg_facts.h"

namespace vornex {

// Checks the start-of-image marker, then hops from segment to segment by their length fields until
// a frame header gives the component count. An Adobe segment is noticed only if it comes before
// that header. The facts are written once a frame header is read, even if its count is then
// refused.
bool ScanJpeg(const unsigned char* data, size_t length, JpegFacts* facts) {
    if (length < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    size_t at = 2;
    JpegFacts found;
    while (at + 4 <= length) {
        if (data[at] != 0xFF) return false;
        const unsigned char marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const size_t segment = (static_cast<size_t>(data[at + 2]) << 8) | data[at + 3];
        // The length counts its own two bytes but not the marker: with 16 at offset 2, the next
        // marker is at 2 + 2 + 16 = 20.
        if (segment < 2 || at + 2 + segment > length) return false;
        if (marker == 0xEE && segment >= 7 && data[at + 4] == 'A' && data[at + 5] == 'd' && data[at + 6] == 'o' &&
            data[at + 7] == 'b' && data[at + 8] == 'e')
            found.adobe = true;
        // C4, C8 and CC lie within the frame range but are no frame headers (Huffman tables, a
        // reserved code, arithmetic conditioning).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (segment < 8) return false;
            found.components = data[at + 9];
            *facts = found;
            return found.components == 1 || found.components == 3 || found.components == 4;
        }
        at += 2 + segment;
    }
    return false;
}

}  // namespace vornex
