// The seam between a search and the processes that lay out its orders.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "job/job.hpp"
#include "job/stock.hpp"
#include "placement/placement_record.hpp"
#include "search/sequence.hpp"

namespace sheetnest {

// Lays out a batch of orders. Every process calls `evaluate` at the same point of the search: on
// the master, batch[0 .. count-1] are the orders (the other processes' batches are not read);
// it returns `count` on every process, and on the master results[k] is the result of order k.
struct Evaluator {
    std::function<std::int32_t(const std::vector<Sequence>& batch, std::int32_t count,
                               std::vector<EvaluationResult>& results)>
        evaluate;
};

// Lays out every order in this process, on the sheets of `stock` (the job's own sheet when it
// is empty).
Evaluator inProcessEvaluator(const Job& job, const Stock& stock = {});

}  // namespace sheetnest
