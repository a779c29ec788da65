// SPDX-License-Identifier: Apache-2.0
// The cross-reference section, trailer and end of an update of another
// producer's file, in the file's own form: a table with its trailer, or a
// cross-reference stream (unfiltered) whose dictionary carries the
// trailer's entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellucid {

// An object the update wrote.
struct SectionEntry {
    uint32_t number = 0;
    uint32_t generation = 0;
    uint64_t offset = 0;
};

struct UpdateSection {
    std::vector<SectionEntry> entries;  // in ascending number, one each
    uint64_t size = 0;                  // /Size: one more than the highest number written (a table's least)
    std::string trailer_entries;        // the trailer's other entries, each with its leading space
    uint64_t offset = 0;                // where the section begins
    bool stream_form = false;
    uint32_t stream_number = 0;         // the stream's own object (stream form)
};

// The section from its first byte to "%%EOF" and its line end. False when
// an offset does not fit a table's ten digits.
bool UpdateSectionText(const UpdateSection& section, std::string* text);

}  // namespace pellucid
