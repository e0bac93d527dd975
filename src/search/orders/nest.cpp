/*
 * Runs the order search in this process, then lays out the winning order once more to fill the
 * record, as the search keeps only orders and their results.
 */
#include "search/orders/nest.hpp"

#include "placement/sheet_sequence.hpp"
#include "search/orders/evaluator.hpp"

namespace sheetnest {

NestResult nest(const Job& job, const SearchSettings& search, const Stock& stock) {
    NestResult result;
    Evaluator evaluator = inProcessEvaluator(job, stock);
    const Reporter report = [&result](const std::string& line) { result.report.push_back(line); };
    // The last argument makes this process the master, which makes the orders and writes the
    // report.
    const SearchOutcome outcome = runSearch(job, search, evaluator, report, true);
    SheetSequenceEvaluator(job, stock).evaluate(outcome.current.order, &result.record);
    return result;
}

NestResult nest(LoadedParts parts, const NestOptions& options) {
    const Job job = makeJob(std::move(parts), options.job);
    return nest(job, options.search, options.stock);
}

}  // namespace sheetnest
