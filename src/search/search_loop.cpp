#include "search/search_loop.hpp"

#include "job/nest_job.hpp"
#include "search/report_lines.hpp"

namespace sheetnest {

SearchOutcome runSearch(NestJob& job, const SearchSettings& settings, Evaluator& evaluator,
                        const Reporter& report, bool master) {
    const std::int32_t partCount = job.partCount;
    const std::int32_t n = settings.neighbours;
    const double totalArea = job.totalPartArea();
    const double sheetWidth = job.sheetBox.yMax - job.sheetBox.yMin;

    SearchOutcome outcome;
    Sequence& current = outcome.current;
    double& best = outcome.best;
    VisitedList visited;
    std::vector<Sequence> neighbours(static_cast<std::size_t>(n));
    std::vector<std::int32_t> rows(static_cast<std::size_t>(n) *
                                   static_cast<std::size_t>(partCount));
    std::vector<double> results(static_cast<std::size_t>(n));
    Sequence scratch;

    if (master) {
        std::vector<std::int32_t> initial(static_cast<std::size_t>(partCount));
        for (std::int32_t i = 0; i < partCount; ++i)
            initial[static_cast<std::size_t>(i)] = i;
        current.assign(initial.data(), partCount, 0);
        best = job.evaluate(current, true);
        current.efficiency = best;
        job.canonicalForm(current, scratch);
        visited.insertSorted(scratch);
    }

    for (std::int32_t i = 1; i <= settings.iterations; ++i) {
        std::int32_t made = 0;
        if (master) {
            report(iterationHeader(i));
            report(currentLine(layoutLength(totalArea, best, sheetWidth), best));
            made = job.makeNeighbours(current, neighbours, n, visited);
            for (std::int32_t k = 0; k < made; ++k) {
                std::copy(neighbours[static_cast<std::size_t>(k)].order.begin(),
                          neighbours[static_cast<std::size_t>(k)].order.end(),
                          rows.begin() + static_cast<std::ptrdiff_t>(k) * partCount);
            }
        }
        made = evaluator.share(rows, made);
        evaluator.evaluate(rows, made, results);
        if (master) {
            for (std::int32_t k = 0; k < made; ++k) {
                Sequence& neighbour = neighbours[static_cast<std::size_t>(k)];
                const double e = results[static_cast<std::size_t>(k)];
                neighbour.efficiency = e;
                job.canonicalForm(neighbour, scratch);
                visited.insertSorted(scratch);
                if (e > best) {
                    best = e;
                    current = neighbour;
                }
                report(neighbourLine(k, layoutLength(totalArea, e, sheetWidth), e));
            }
            if (made < n) report(allOrdersTriedLine());
        }
        evaluator.barrier();
        if (made < n) break;
    }
    outcome.evaluatedOrders = visited.count();
    return outcome;
}

Evaluator serialEvaluator(NestJob& job) {
    Evaluator evaluator;
    evaluator.share = [](std::vector<std::int32_t>&, std::int32_t validRows) { return validRows; };
    evaluator.evaluate = [&job](const std::vector<std::int32_t>& rows, std::int32_t validRows,
                                std::vector<double>& results) {
        Sequence sequence;
        for (std::int32_t k = 0; k < validRows; ++k) {
            sequence.assign(rows.data() + static_cast<std::ptrdiff_t>(k) * job.partCount,
                            job.partCount, 0);
            results[static_cast<std::size_t>(k)] = job.evaluate(sequence, true);
        }
    };
    evaluator.barrier = [] {};
    return evaluator;
}

}  // namespace sheetnest
