// The search for a good placement order, run by every process in lock step. The master makes
// the neighbour orders, judges the results and reports; the evaluator spreads the evaluations
// over the processes; the search itself never talks to MPI or to files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "search/sequence.hpp"

namespace sheetnest {

class NestJob;

struct SearchSettings {
    std::int32_t iterations = 50;
    std::int32_t neighbours = 10;
};

// Lays out the rows of neighbour orders, spread over the processes.
struct Evaluator {
    // Hands the master's rows (rowCount rows of partCount part numbers, of which the first
    // validRows are real orders) to every process; returns validRows on every process.
    std::function<std::int32_t(std::vector<std::int32_t>& rows, std::int32_t validRows)> share;
    // Evaluates this process's rows; on the master, results[k] is the efficiency of row k.
    std::function<void(const std::vector<std::int32_t>& rows, std::int32_t validRows,
                       std::vector<double>& results)>
        evaluate;
    // The meeting point that ends an iteration.
    std::function<void()> barrier;
};

// Writes one report line (console and log).
using Reporter = std::function<void(const std::string& line)>;

struct SearchOutcome {
    Sequence current;  // the best order found (meaningful on the master)
    double best = 0.0;
    std::int32_t evaluatedOrders = 0;
};

SearchOutcome runSearch(NestJob& job, const SearchSettings& settings, Evaluator& evaluator,
                        const Reporter& report, bool master);

// An evaluator that lays out every row in this process.
Evaluator serialEvaluator(NestJob& job);

}  // namespace sheetnest
