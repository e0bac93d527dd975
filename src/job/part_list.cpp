/*
 * Copies, looks up and rearranges parts held in a deque. Two reversed copies in a row bring back
 * the first order.
 */
#include "job/part_list.hpp"

#include <algorithm>

namespace sheetnest {

void PartList::copyReversed(const PartList& source) {
    // Reading and writing the same list would overwrite parts still to be read, so it is reversed
    // in place, holes included.
    if (this == &source) {
        std::reverse(parts_.begin(), parts_.end());
        for (Part& p : parts_)
            p.innerLoops = HoleList(p.innerLoops);
        return;
    }
    // Element-wise assignment keeps each part's vertex storage: restoring allocates nothing.
    const std::size_t n = source.parts_.size();
    if (parts_.size() > n)
        parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(n), parts_.end());
    // With n = 3 and one part held, source part 1 goes to position 1.
    while (parts_.size() < n)
        parts_.emplace_back(source.parts_[n - 1 - parts_.size()]);
    for (std::size_t i = 0; i < n; ++i)
        parts_[i] = source.parts_[n - 1 - i];
}

const Part* PartList::numbered(std::int32_t number) const {
    if (number >= 0 && static_cast<std::size_t>(number) < parts_.size() &&
        parts_[static_cast<std::size_t>(number)].partNo == number) {
        return &parts_[static_cast<std::size_t>(number)];
    }
    for (const Part& part : parts_) {
        if (part.partNo == number) return &part;
    }
    return nullptr;
}

Part* PartList::numbered(std::int32_t number) {
    return const_cast<Part*>(static_cast<const PartList&>(*this).numbered(number));
}

// `order` must name each position once: a position left out loses its part, a repeated one yields
// a moved-from part.
void PartList::reorder(const std::vector<std::size_t>& order) {
    std::deque<Part> arranged;
    for (std::size_t from : order)
        arranged.push_back(std::move(parts_[from]));
    parts_ = std::move(arranged);
}

}  // namespace sheetnest
