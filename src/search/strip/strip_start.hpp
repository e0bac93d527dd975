// A first feasible layout for the strip compaction search: the items, largest first, each at the
// leftmost candidate x (the right ends of the boxes placed) where a candidate y (the strip's edge,
// just above or just below a box across it) collides with nothing placed before it and keeps its
// bounds in the strip, the lowest such y, dropped by halves towards the blocked position below;
// with bins, in the first bin that has such a position (first fit).
#pragma once

#include <vector>

#include "search/strip/strip_state.hpp"

namespace sheetnest {

std::vector<ItemPose> bottomLeftStart(const StripModel& model);

}  // namespace sheetnest
