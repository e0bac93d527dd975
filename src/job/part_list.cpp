#include "job/part_list.hpp"

#include <algorithm>

namespace sheetnest {

void PartList::copyReversed(const PartList& source) {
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
    while (parts_.size() < n)
        parts_.emplace_back(source.parts_[n - 1 - parts_.size()]);
    for (std::size_t i = 0; i < n; ++i)
        parts_[i] = source.parts_[n - 1 - i];
}

void PartList::moveAfter(std::size_t from, std::size_t after) {
    auto first = parts_.begin() + static_cast<std::ptrdiff_t>(from);
    auto last = parts_.begin() + static_cast<std::ptrdiff_t>(after) + 1;
    std::rotate(first, first + 1, last);
}

}  // namespace sheetnest
