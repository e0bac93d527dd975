// The seam between a search and the processes that lay out its orders.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "job/job.hpp"
#include "job/stock.hpp"
#include "placement/placement_record.hpp"
#include "search/orders/sequence.hpp"

namespace sheetnest {

// Lays out a batch of orders. Every process calls `evaluate` at the same point of the search: on
// the master, batch[0 .. count-1] are the orders (the other processes' batches are not read);
// it returns `count` on every process, and on the master results[k] is the result of order k.
//
// An evaluator may also lay out orders ahead, while the search is still judging the batch before
// them. When `aheadBatches` is above 0 the master's search hands it, with `ahead`, every batch
// before it asks for it, and besides the one it asks for next up to `aheadBatches` more, in the
// order it will ask for them, each made on the assumption that the batches before it bring no
// better order. `evaluate` then asks for the first batch handed ahead (the same orders), unless the
// search has called `dropAhead` because that assumption failed: every batch handed ahead is then
// forgotten. Only the master calls `ahead` and `dropAhead`; they change how soon results come,
// never what they are.
struct Evaluator {
    std::function<std::int32_t(const std::vector<Sequence>& batch, std::int32_t count,
                               std::vector<EvaluationResult>& results)>
        evaluate;
    std::int32_t aheadBatches = 0;
    std::function<void(const std::vector<Sequence>& batch, std::int32_t count)> ahead;
    std::function<void()> dropAhead;
    // Optional, master only: the result every batch handed ahead assumes no order before it beats
    // (the search's best), told just before each `evaluate` of a batch handed ahead. As soon as a
    // result of that batch beats it the search will drop the batches after it, so the evaluator
    // may forget them at once and free its processes for the batches made instead.
    std::function<void(const EvaluationResult& best)> assume;
    // Optional, master only, beside `assume`: `listen` gives the evaluator a function to call
    // from within `evaluate` with each result of the batch asked for (its index and result) as it
    // comes in, those in before `evaluate` first. In it the search may call `forgetAhead`, which
    // forgets every batch handed ahead after the one asked for, and hand batches ahead made from
    // the best result so far; it changes how soon results come, never what they are.
    std::function<void(std::function<void(std::int32_t k, const EvaluationResult& result)>)> listen;
    std::function<void()> forgetAhead;
};

// Lays out every order in this process, on the sheets of `stock` (the job's own sheet when it
// is empty).
Evaluator inProcessEvaluator(const Job& job, const Stock& stock = {});

}  // namespace sheetnest
