// The evaluator that spreads a batch of orders over the MPI processes.
#pragma once

#include <cstdint>

#include "job/job.hpp"
#include "job/stock.hpp"
#include "search/evaluator.hpp"

namespace sheetnest {

// The orders process `rank` of `size` lays out of a batch of `rowCount`: the first
// rowCount % size processes take one more than the others, so no process takes more than
// ceil(rowCount / size).
struct RowShare {
    std::int32_t first = 0;
    std::int32_t count = 0;
};
RowShare rowShare(std::int32_t rowCount, std::int32_t rank, std::int32_t size);

Evaluator mpiEvaluator(const Job& job, const Stock& stock, std::int32_t rank, std::int32_t size);

}  // namespace sheetnest
