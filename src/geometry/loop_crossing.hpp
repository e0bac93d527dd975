// Tests on the loops of a part as read: whether a loop crosses itself, whether two loops cross,
// whether a point or a loop lies inside another. The readers use them to refuse contours that
// bound no material of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/point.hpp"
#include "geometry/polygon.hpp"

namespace sheetnest {

// Pair tests a crossing test makes at most; beyond it the loops are taken as they are.
constexpr std::int64_t kMaxCrossingTests = 30000000;

// Whether p lies inside the loop (even-odd rule; a point on an edge may go either way).
bool insideLoop(const Point& p, const Polygon& loop);

// Two edges of the loop that cross, found by a sweep over x, with `where` the point where they
// cross; false when none do.
bool selfCrossing(const Polygon& loop, Point& where);

// Two edges of different loops that cross, each of them passing the other's line by more than
// `margin` at both ends (so that loops that touch, or meet within the noise of their
// coordinates, do not count), found by a sweep over x; false when none do. `first` and `second`
// get the two loops' positions in `loops`, `where` the point where the edges cross.
bool loopsCross(const std::vector<const Polygon*>& loops, double margin, std::size_t& first,
                std::size_t& second, Point& where);

}  // namespace sheetnest
