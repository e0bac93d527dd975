#include "search/orders/search_loop.hpp"

#include <algorithm>
#include <deque>
#include <utility>

#include "search/orders/neighbours.hpp"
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
        p.order = &current.order;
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
    // Batches handed to the evaluator ahead of the one it lays out (master): made from `current`
    // on the assumption that no neighbour before them beats it, each with the random stream as it
    // was before the batch was made, to go back to when the assumption fails. The batches then
    // made again are those a search without batches ahead makes.
    struct AheadBatch {
        std::vector<Sequence> orders;
        std::int32_t made = 0;
        RandGenerator before;
        std::vector<Sequence> forms;  // canonical forms of orders[0 .. made-1]
    };
    std::deque<AheadBatch> aheadQueue;
    std::vector<Sequence> forms;  // canonical forms of the batch laid out now
    std::vector<Sequence> taken;  // forms made but not yet visited, for the next batch ahead
    const auto formsOf = [&maker](const std::vector<Sequence>& orders, std::int32_t made,
                                  std::vector<Sequence>& out) {
        out.resize(static_cast<std::size_t>(made));
        for (std::int32_t k = 0; k < made; ++k)
            maker.canonicalForm(orders[static_cast<std::size_t>(k)],
                                out[static_cast<std::size_t>(k)]);
    };
    // Makes the next batch ahead from `from`, past the orders of `seen`, of `laidOut` (the batch
    // being laid out; none when null) and of every batch already ahead, hands it to the evaluator
    // and returns how many orders it holds.
    const auto makeAhead = [&](const Sequence& from, const VisitedList& seen,
                               const std::vector<Sequence>* laidOut) {
        if (laidOut != nullptr)
            taken = *laidOut;
        else
            taken.clear();
        for (const AheadBatch& b : aheadQueue)
            taken.insert(taken.end(), b.forms.begin(), b.forms.end());
        AheadBatch& next = aheadQueue.emplace_back();
        next.before = maker.rand;
        next.made = maker.makeNeighbours(from, next.orders, n, seen, taken);
        formsOf(next.orders, next.made, next.forms);
        evaluator.ahead(next.orders, next.made);
        return next.made;
    };

    if (master && evaluator.aheadBatches > 0) {
        evaluator.ahead(initial, 1);
        // The first iterations' neighbours are made from the initial order whatever it gives, so
        // they are handed ahead while it is laid out.
        formsOf(initial, 1, forms);
        while (static_cast<std::int32_t>(aheadQueue.size()) < evaluator.aheadBatches &&
               static_cast<std::int32_t>(aheadQueue.size()) < settings.iterations &&
               (aheadQueue.empty() || aheadQueue.back().made == n)) {
            makeAhead(initial[0], visited, &forms);
        }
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

    // While a batch is laid out, the search goes on from the best of its results so far, once one
    // beats the best order: the next batches are made from it, as they will be made when it stays
    // the best of the batch, and handed ahead at once. `from` is the index of that result (-1 =
    // none), `fromRand` the random stream the next batch is made with.
    std::int32_t iteration = 0, made = 0;
    std::int32_t from = -1;
    RandGenerator fromRand;
    std::vector<char> arrived(static_cast<std::size_t>(n), 0);
    std::vector<EvaluationResult> arrivedResults(static_cast<std::size_t>(n));
    const bool speculate =
        master && evaluator.listen && evaluator.forgetAhead && evaluator.aheadBatches > 0;
    const auto goOnFrom = [&](std::int32_t k) {
        if (from < 0) fromRand = aheadQueue.front().before;
        from = k;
        evaluator.forgetAhead();
        aheadQueue.clear();
        maker.rand = fromRand;
        VisitedList seen = visited;
        for (std::int32_t j = 0; j < made; ++j)
            seen.insertSorted(forms[static_cast<std::size_t>(j)]);
        Sequence next = neighbours[static_cast<std::size_t>(k)];
        next.efficiency = arrivedResults[static_cast<std::size_t>(k)].efficiency;
        // The next iteration's batch, then as many ahead as that iteration will hand.
        std::int32_t lastMade = n;
        while (static_cast<std::int32_t>(aheadQueue.size()) < 1 + evaluator.aheadBatches &&
               lastMade == n &&
               iteration + static_cast<std::int32_t>(aheadQueue.size()) < settings.iterations) {
            lastMade = makeAhead(next, seen, nullptr);
        }
    };
    if (speculate) {
        evaluator.listen([&](std::int32_t k, const EvaluationResult& r) {
            if (k < 0 || k >= made || made < n || aheadQueue.empty()) return;
            arrived[static_cast<std::size_t>(k)] = 1;
            arrivedResults[static_cast<std::size_t>(k)] = r;
            // The result the search will go on from when the others come in no better.
            EvaluationResult top = best;
            std::int32_t at = -1;
            for (std::int32_t j = 0; j < made; ++j) {
                if (arrived[static_cast<std::size_t>(j)] &&
                    betterResult(arrivedResults[static_cast<std::size_t>(j)], top)) {
                    top = arrivedResults[static_cast<std::size_t>(j)];
                    at = j;
                }
            }
            if (at >= 0 && at != from) goOnFrom(at);
        });
    }

    for (std::int32_t i = 1; i <= settings.iterations; ++i) {
        // The run cannot go on (its report cannot be written): the search ends where it stands.
        if (listeners.stop && listeners.stop()) break;
        made = 0;
        iteration = i;
        if (master) {
            report(iterationHeader(i));
            report(
                currentLine(layoutLength(totalArea, best.efficiency, sheetWidth), best.efficiency));
            if (!aheadQueue.empty()) {
                AheadBatch& next = aheadQueue.front();
                std::swap(neighbours, next.orders);
                made = next.made;
                std::swap(forms, next.forms);
                aheadQueue.pop_front();
            } else {
                made = maker.makeNeighbours(current, neighbours, n, visited);
                if (evaluator.aheadBatches > 0) {
                    formsOf(neighbours, made, forms);
                    evaluator.ahead(neighbours, made);
                }
            }
            std::int32_t lastMade = aheadQueue.empty() ? made : aheadQueue.back().made;
            while (static_cast<std::int32_t>(aheadQueue.size()) < evaluator.aheadBatches &&
                   lastMade == n &&
                   i + static_cast<std::int32_t>(aheadQueue.size()) < settings.iterations) {
                lastMade = makeAhead(current, visited, &forms);
            }
        }
        if (master && evaluator.assume && evaluator.aheadBatches > 0) evaluator.assume(best);
        from = -1;
        std::fill(arrived.begin(), arrived.end(), 0);
        made = evaluator.evaluate(neighbours, made, results);
        if (master) {
            bool moved = false;
            std::int32_t movedTo = -1;
            for (std::int32_t k = 0; k < made; ++k) {
                Sequence& neighbour = neighbours[static_cast<std::size_t>(k)];
                const EvaluationResult& r = results[static_cast<std::size_t>(k)];
                neighbour.efficiency = r.efficiency;
                maker.canonicalForm(neighbour, scratch);
                visited.insertSorted(scratch);
                if (betterResult(r, best)) {
                    best = r;
                    current = neighbour;
                    moved = true;
                    movedTo = k;
                }
                neighbourReport(neighbourLine(k, layoutLength(totalArea, r.efficiency, sheetWidth),
                                              r.efficiency));
            }
            if (moved && from >= 0 && from == movedTo) {
                // The batches ahead were made from this order: they stand.
            } else if (moved && from >= 0) {
                maker.rand = fromRand;
                aheadQueue.clear();
                evaluator.dropAhead();
            } else if (moved && !aheadQueue.empty()) {
                maker.rand = aheadQueue.front().before;
                aheadQueue.clear();
                evaluator.dropAhead();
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
