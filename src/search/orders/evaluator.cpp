/*
 * Wraps one sheet sequence evaluator in a function that lays out a batch one order after another;
 * the job must outlive it.
 */
#include "search/orders/evaluator.hpp"

#include <memory>

#include "placement/sheet_sequence.hpp"

namespace sheetnest {

Evaluator inProcessEvaluator(const Job& job, const Stock& stock) {
    // Shared because a std::function must be copyable; copies of the evaluator therefore use the
    // same scratch.
    auto layout = std::make_shared<SheetSequenceEvaluator>(job, stock);
    Evaluator evaluator;
    evaluator.evaluate = [layout](const std::vector<Sequence>& batch, std::int32_t count,
                                  std::vector<EvaluationResult>& results) {
        if (results.size() < static_cast<std::size_t>(count)) {
            results.resize(static_cast<std::size_t>(count));
        }
        for (std::int32_t k = 0; k < count; ++k) {
            results[static_cast<std::size_t>(k)] =
                layout->evaluate(batch[static_cast<std::size_t>(k)].order);
        }
        return count;
    };
    return evaluator;
}

}  // namespace sheetnest
