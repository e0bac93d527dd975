// The strip compaction search: the shortest strip layout it finds within its budget.
#pragma once

#include "search/strip/strip_problem.hpp"

namespace sheetnest {

// Runs the search; the layout returned has passed stripLayoutFeasible(). Throws
// std::invalid_argument when a shape fits the strip in none of its orientations or the problem
// is malformed.
StripLayout stripSearch(const StripProblem& problem, const StripOptions& options,
                        const StripHooks& hooks, StripCounters* counters = nullptr);

}  // namespace sheetnest
