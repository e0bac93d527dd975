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
        std::reverse(stored_.begin(), stored_.end());
        return *this;
    }
    // The copy's first hole is the source's last: the storage reversed. The resize keeps our own
    // vertex storage, so refilling a reused part allocates nothing.
    stored_.resize(other.stored_.size());
    const std::size_t n = other.stored_.size();
    for (std::size_t i = 0; i < n; ++i)
        stored_[i] = other.stored_[n - 1 - i];
    return *this;
}

void HoleList::pushFront(const Polygon& loop) {
    if (loop.count() <= 0) fatalSilently();
    stored_.push_back(loop);
}

}  // namespace sheetnest
