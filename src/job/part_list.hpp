// A list of parts that grows at its front. Copying one list into another by `copyReversed` walks
// the source from the front and inserts each copy at the front, so the copy is reversed (and each
// part copy reverses its own holes).
#pragma once

#include <cstdint>
#include <deque>

#include "geometry/part.hpp"

namespace sheetnest {

class PartList {
  public:
    void pushFront(const Part& part) { parts_.push_front(part); }
    void clear() { parts_.clear(); }
    void copyReversed(const PartList& source);

    std::int32_t count() const { return static_cast<std::int32_t>(parts_.size()); }
    bool empty() const { return parts_.empty(); }
    Part& operator[](std::size_t i) { return parts_[i]; }
    const Part& operator[](std::size_t i) const { return parts_[i]; }
    std::deque<Part>::iterator begin() { return parts_.begin(); }
    std::deque<Part>::iterator end() { return parts_.end(); }
    std::deque<Part>::const_iterator begin() const { return parts_.begin(); }
    std::deque<Part>::const_iterator end() const { return parts_.end(); }

    // The part numbered `number`: normally the one at that position, since the parts keep the
    // order in which they were numbered; else the first with that number; null when none has it.
    Part* numbered(std::int32_t number);
    const Part* numbered(std::int32_t number) const;

    // Rearranges the parts so that position i holds the part that stood at order[i]; the parts
    // are moved, not copied, so their holes keep their order.
    void reorder(const std::vector<std::size_t>& order);

  private:
    std::deque<Part> parts_;  // in list order, first part first; grows at both ends cheaply
};

}  // namespace sheetnest
