// The evaluator that spreads the neighbour orders over the MPI processes.
#pragma once

#include <cstdint>

#include "search/search_loop.hpp"

namespace sheetnest {

class NestJob;

// The rows process `rank` of `size` evaluates out of `rowCount`: all but the last process take
// rowCount / size rows, the last takes the rest.
struct RowShare {
    std::int32_t first = 0;
    std::int32_t count = 0;
};
RowShare rowShare(std::int32_t rowCount, std::int32_t rank, std::int32_t size);

Evaluator mpiEvaluator(NestJob& job, std::int32_t rowCount, std::int32_t rank, std::int32_t size);

}  // namespace sheetnest
