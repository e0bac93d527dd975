// The holes of a part. Holes enter at the front only, and a copy walks the source from the front
// and inserts each hole at its own front, so a copy holds the holes in reverse order. A double
// ended queue keeps both in linear time: a front insertion moves none of the holes already there.
#pragma once

#include <cstdint>
#include <deque>

#include "geometry/polygon.hpp"

namespace sheetnest {

class HoleList {
  public:
    HoleList() = default;
    HoleList(const HoleList& other);
    HoleList(HoleList&&) noexcept = default;
    HoleList& operator=(const HoleList& other);
    HoleList& operator=(HoleList&&) noexcept = default;

    // Inserts a copy of `loop` before the first hole; a loop without vertices ends the run.
    void pushFront(const Polygon& loop);
    void clear() { loops_.clear(); }
    std::int32_t count() const { return static_cast<std::int32_t>(loops_.size()); }
    bool empty() const { return loops_.empty(); }

    // Walks run from the first hole (the one inserted last) to the last.
    std::deque<Polygon>::iterator begin() { return loops_.begin(); }
    std::deque<Polygon>::iterator end() { return loops_.end(); }
    std::deque<Polygon>::const_iterator begin() const { return loops_.begin(); }
    std::deque<Polygon>::const_iterator end() const { return loops_.end(); }
    const Polygon& operator[](std::size_t i) const { return loops_[i]; }
    Polygon& operator[](std::size_t i) { return loops_[i]; }

  private:
    std::deque<Polygon> loops_;  // in list order, first hole first
};

}  // namespace sheetnest
