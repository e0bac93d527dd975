// A first feasible layout for the strip compaction search: the items, largest first, each at the
// lowest-leftmost box corner position where it collides with nothing placed before it and its
// bounds lie in the strip; with bins, in the first bin that has such a position (first fit).
#pragma once

#include <vector>

#include "search/strip/strip_state.hpp"

namespace sheetnest {

std::vector<ItemPose> bottomLeftStart(const StripModel& model);

}  // namespace sheetnest
