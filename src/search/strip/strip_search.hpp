// The strip compaction search: the shortest strip layout it finds within its budget.
#pragma once

#include "search/strip/strip_problem.hpp"

namespace sheetnest {

// Runs the search; the layout returned has passed stripLayoutFeasible(). Throws
// std::invalid_argument when a shape fits the strip in none of its orientations or the problem
// is malformed.
StripLayout stripSearch(const StripProblem& problem, const StripOptions& options,
                        const StripHooks& hooks, StripCounters* counters = nullptr);

// The group of its team a process works in when the team works in groups
// (StripOptions::teamGroups): the processes in order, teamSize / groups to a group and the last
// group taking what is left. `first` is the team rank of the group's first process. Without
// groups (or in a team of one) the defaults.
struct StripTeamGroup {
    std::int32_t groups = 1, group = 0, first = 0, members = 1;
};
StripTeamGroup stripTeamGroupOf(const StripOptions& options);

}  // namespace sheetnest
