// SPDX-License-Identifier: Apache-2.0
// The pages of the open document, in writing order. A page's 1-based
// position is its page number, from which its object numbers and its image
// name follow. Adding and counting cost O(1): the list keeps its tail and
// its length.
#pragma once

#include <cstdint>

#include "pellucid.h"

namespace pellucid {

struct PageRecord {
    ImageInfo image{};
    uint32_t image_offset = 0;
    uint32_t content_offset = 0;
    uint32_t page_offset = 0;
    // A slot of three objects that belong to the page before it (an image's
    // soft mask or colour profile): numbered like a page, not in the page tree.
    bool auxiliary = false;
    // Whether all three objects were written. A page that failed keeps its
    // place (and so its object numbers) but is left out of the document.
    bool written = false;
    PageRecord* next = nullptr;
};

class PageList {
public:
    PageList() = default;
    PageList(const PageList&) = delete;
    PageList& operator=(const PageList&) = delete;
    ~PageList() { Discard(); }

    // Appends a copy of info at the tail (std::bad_alloc when memory runs
    // out, like every allocation of the library).
    // *position receives the new page's 1-based position.
    PageRecord* Add(const ImageInfo& info, uint32_t* position);
    uint32_t Count() const { return count_; }
    // The pages whose objects were all written.
    uint32_t WrittenCount() const;
    bool Empty() const { return head_ == nullptr; }
    PageRecord* Head() const { return head_; }
    void Discard();

private:
    PageRecord* head_ = nullptr;
    PageRecord* tail_ = nullptr;
    uint32_t count_ = 0;
};

}  // namespace pellucid
