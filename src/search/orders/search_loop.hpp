// The search for a good placement order, run by every process in lock step. The master makes
// the neighbour orders, judges the results and reports; the evaluator lays them out, spread over
// the processes or not; the search itself never talks to MPI or to files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "job/job.hpp"
#include "placement/placement_record.hpp"
#include "search/orders/evaluator.hpp"
#include "search/orders/sequence.hpp"

namespace sheetnest {

struct SearchSettings {
    std::int32_t iterations = 50;
    std::int32_t neighbours = 10;
};

// Writes one report line (console and log).
using Reporter = std::function<void(const std::string& line)>;

// Where the search stands, told after the initial order and after every iteration.
struct SearchProgress {
    std::int32_t iteration = 0;   // iterations done
    std::int32_t iterations = 0;  // iterations asked for
    bool finished = false;        // no iteration follows (the last one, or every order tried)
    EvaluationResult best;
    // The used length of the best layout; on several sheets, the length of the first sheet's
    // width that its efficiency stands for (the full sheets before the last counted in).
    double bestLength = 0.0;
    const std::vector<std::int32_t>* order = nullptr;  // the best order, during the call only
};

// What the search tells besides the lines of its steps. Any may be empty.
struct SearchListeners {
    // The line of each neighbour order; when empty they go to the reporter with the others.
    Reporter neighbourLine;
    std::function<void(const SearchProgress&)> progress;
    // Asked before every iteration: true ends the search there.
    std::function<bool()> stop;
};

struct SearchOutcome {
    Sequence current;  // the best order found (meaningful on the master)
    EvaluationResult best;
    std::int32_t evaluatedOrders = 0;
};

SearchOutcome runSearch(const Job& job, const SearchSettings& settings, Evaluator& evaluator,
                        const Reporter& report, bool master, const SearchListeners& listeners = {});

}  // namespace sheetnest
