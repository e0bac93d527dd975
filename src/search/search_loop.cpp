#include "search/search_loop.hpp"

#include "search/neighbours.hpp"
#include "search/report_lines.hpp"

namespace sheetnest {

SearchOutcome runSearch(const Job& job, const SearchSettings& settings, Evaluator& evaluator,
                        const Reporter& report, bool master, const SearchListeners& listeners) {
    const std::int32_t partCount = job.partCount;
    const std::int32_t n = settings.neighbours;
    const double sheetWidth = job.sheetBox.yMax - job.sheetBox.yMin;
    const double totalArea = job.totalPartArea();

    SearchOutcome outcome;
    Sequence& current = outcome.current;
    EvaluationResult& best = outcome.best;
    NeighbourMaker maker(job);
    VisitedList visited;
    // Room for every neighbour order up front: a search too large for memory fails here, at once,
    // rather than part way through.
    std::vector<Sequence> neighbours(static_cast<std::size_t>(n));
    for (Sequence& s : neighbours)
        s.order.reserve(static_cast<std::size_t>(partCount));
    std::vector<EvaluationResult> results(static_cast<std::size_t>(n));
    Sequence scratch;
    const Reporter& neighbourReport = listeners.neighbourLine ? listeners.neighbourLine : report;
    const auto tell = [&](std::int32_t done, bool finished) {
        if (!master || !listeners.progress) return;
        SearchProgress p;
        p.iteration = done;
        p.iterations = settings.iterations;
        p.finished = finished;
        p.best = best;
        p.bestLength = best.usedLength(sheetWidth);
        listeners.progress(p);
    };

    // The initial order: the parts as the job lists them, largest first.
    std::vector<Sequence> initial(1);
    if (master) {
        std::vector<std::int32_t> order(static_cast<std::size_t>(partCount));
        for (std::int32_t i = 0; i < partCount; ++i)
            order[static_cast<std::size_t>(i)] = i;
        initial[0].assign(order.data(), partCount, 0);
    }
    evaluator.evaluate(initial, 1, results);
    if (master) {
        current = initial[0];
        best = results[0];
        current.efficiency = best.efficiency;
        maker.canonicalForm(current, scratch);
        visited.insertSorted(scratch);
    }
    tell(0, settings.iterations == 0);

    for (std::int32_t i = 1; i <= settings.iterations; ++i) {
        std::int32_t made = 0;
        if (master) {
            report(iterationHeader(i));
            report(
                currentLine(layoutLength(totalArea, best.efficiency, sheetWidth), best.efficiency));
            made = maker.makeNeighbours(current, neighbours, n, visited);
        }
        made = evaluator.evaluate(neighbours, made, results);
        if (master) {
            for (std::int32_t k = 0; k < made; ++k) {
                Sequence& neighbour = neighbours[static_cast<std::size_t>(k)];
                const EvaluationResult& r = results[static_cast<std::size_t>(k)];
                neighbour.efficiency = r.efficiency;
                maker.canonicalForm(neighbour, scratch);
                visited.insertSorted(scratch);
                if (betterResult(r, best)) {
                    best = r;
                    current = neighbour;
                }
                neighbourReport(neighbourLine(k, layoutLength(totalArea, r.efficiency, sheetWidth),
                                              r.efficiency));
            }
            if (made < n) report(allOrdersTriedLine());
        }
        tell(i, made < n || i == settings.iterations);
        if (made < n) break;
    }
    outcome.evaluatedOrders = visited.count();
    return outcome;
}

}  // namespace sheetnest
