// The search for a good placement order, run by every process in lock step. The master makes
// the neighbour orders, judges the results and reports; the evaluator lays them out, spread over
// the processes or not; the search itself never talks to MPI or to files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "job/job.hpp"
#include "placement/placement_record.hpp"
#include "search/evaluator.hpp"
#include "search/sequence.hpp"

namespace sheetnest {

struct SearchSettings {
    std::int32_t iterations = 50;
    std::int32_t neighbours = 10;
};

// Writes one report line (console and log).
using Reporter = std::function<void(const std::string& line)>;

struct SearchOutcome {
    Sequence current;  // the best order found (meaningful on the master)
    EvaluationResult best;
    std::int32_t evaluatedOrders = 0;
};

SearchOutcome runSearch(const Job& job, const SearchSettings& settings, Evaluator& evaluator,
                        const Reporter& report, bool master);

}  // namespace sheetnest
