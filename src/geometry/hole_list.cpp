#include "geometry/hole_list.hpp"

#include <algorithm>

#include "geometry/diagnostics.hpp"

namespace sheetnest {

HoleList::HoleList(const HoleList& other) {
    *this = other;
}

HoleList& HoleList::operator=(const HoleList& other) {
    if (this == &other) {
        // Walking a list into itself would reverse it; a self-copy reverses in place.
        std::reverse(loops_.begin(), loops_.end());
        return *this;
    }
    // The resize keeps our own vertex storage, so refilling a reused part allocates nothing.
    loops_.resize(other.loops_.size());
    const std::size_t n = other.loops_.size();
    for (std::size_t i = 0; i < n; ++i)
        loops_[i] = other.loops_[n - 1 - i];
    return *this;
}

void HoleList::pushFront(const Polygon& loop) {
    if (loop.count() <= 0) fatalSilently();
    loops_.push_front(loop);
}

}  // namespace sheetnest
