// The holes of a part. Holes enter at the front only, and a copy walks the source from the front
// and inserts each hole at its own front, so a copy holds the holes in reverse order.
//
// The holes are stored last hole first: a front insertion is an append, which moves none of the
// holes already there (a part of n holes is built in linear time, not n squared), and a copy is
// the source's storage reversed. An empty list holds no storage at all.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/polygon.hpp"

namespace sheetnest {

class HoleList {
  public:
    using iterator = std::vector<Polygon>::reverse_iterator;
    using const_iterator = std::vector<Polygon>::const_reverse_iterator;

    HoleList() = default;
    HoleList(const HoleList& other);
    HoleList(HoleList&&) noexcept = default;
    HoleList& operator=(const HoleList& other);
    HoleList& operator=(HoleList&&) noexcept = default;

    // Inserts a copy of `loop` before the first hole; a loop without vertices ends the run.
    void pushFront(const Polygon& loop);
    void clear() { stored_.clear(); }
    std::int32_t count() const { return static_cast<std::int32_t>(stored_.size()); }
    bool empty() const { return stored_.empty(); }

    // Walks run from the first hole (the one inserted last) to the last.
    iterator begin() { return stored_.rbegin(); }
    iterator end() { return stored_.rend(); }
    const_iterator begin() const { return stored_.rbegin(); }
    const_iterator end() const { return stored_.rend(); }
    const Polygon& operator[](std::size_t i) const { return stored_[stored_.size() - 1 - i]; }
    Polygon& operator[](std::size_t i) { return stored_[stored_.size() - 1 - i]; }

  private:
    std::vector<Polygon> stored_;  // the last hole first, the first hole last
};

}  // namespace sheetnest
