// The options of a strip search test: a move budget and a seed, no time limit, so that every
// run repeats exactly.
#pragma once

#include <cstdint>

#include "search/strip/strip_problem.hpp"

namespace sheetnest {

inline StripOptions budget(std::int64_t moves, std::uint64_t seed = 1) {
    StripOptions o;
    o.seed = seed;
    o.seconds = 0;
    o.moves = moves;
    return o;
}

}  // namespace sheetnest
