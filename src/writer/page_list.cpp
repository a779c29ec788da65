// SPDX-License-Identifier: Apache-2.0
#include "writer/page_list.h"

namespace pellucid {

// Keeps page records in a singly linked list that owns them: adding links a heap copy at the tail,
// and discarding frees the whole chain and leaves an empty list ready for reuse.
PageRecord* PageList::Add(const ImageInfo& info, uint32_t* position) {
    auto* record = new PageRecord;
    record->image = info;
    if (tail_ == nullptr)
        head_ = record;
    else
        tail_->next = record;
    tail_ = record;
    ++count_;
    if (position != nullptr) *position = count_;
    return record;
}

uint32_t PageList::WrittenCount() const {
    uint32_t n = 0;
    for (const PageRecord* p = head_; p != nullptr; p = p->next) n += p->written ? 1 : 0;
    return n;
}

void PageList::Discard() {
    PageRecord* p = head_;
    while (p != nullptr) {
        // The link is read before the delete, since it lives inside the record being freed.
        PageRecord* next = p->next;
        delete p;
        p = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}

}  // namespace pellucid
