// The search loop through its two seams: a scripted or serial evaluator and a reporter that
// collects the lines.
#include "search/orders/search_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "driver/platform.hpp"
#include "geometry/diagnostics.hpp"
#include "input/load_job.hpp"
#include "job/job.hpp"
#include "placement/layout_evaluator.hpp"
#include "search/orders/neighbours.hpp"
#include "search/report_lines.hpp"
#include "support/sequences.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

using testing::sequenceOf;

using testing::readFile;
using testing::sharedDir;
using testing::writeTempFile;

using Order = std::vector<std::int32_t>;

// A part file of `blocks` (name, copies, width) of rectangles 1 high on a 20 x 5 sheet.
std::string partFile(const std::vector<std::tuple<std::string, int, int>>& blocks) {
    // The sheet is 5 wide, and the tests pass that same 5 to layoutLength or divide by it when
    // they work out expected lengths. Changing it here means changing those places as well.
    std::string text = "SheetLength: 20\nSheetWidth: 5\nSheetThickness 10\n";
    for (const auto& [name, copies, width] : blocks) {
        const std::string w = std::to_string(width);
        // Every rectangle is 1 high, so a part's area equals its width and a job's total area is
        // the sum of copies times width. For example, {"A", 3, 2} and {"B", 1, 1} give 3 * 2 + 1 *
        // 1 = 7.
        text += "\nPart\nName\n" + name + "\nPartNumOfSameType\n" + std::to_string(copies) +
                "\nOutLoop\n0,0\n" + w + ",0\n" + w + ",1\n0,1\nEndOutLoop\nEndPart\n";
    }
    return text;
}

// The serial number gives each call its own file name (search-1.txt, search-2.txt and so on), so
// jobs made in the same process do not write over each other's part file.
Job jobOf(const std::vector<std::tuple<std::string, int, int>>& blocks) {
    static int serial = 0;
    return loadJob(writeTempFile("search-" + std::to_string(++serial) + ".txt", partFile(blocks)),
                   PartSource::PartFile, JobOptions{});
}

// Part numbers in rising order, which is also the order runSearch starts from. The tests compare
// outcomes with it when no neighbour wins or no iteration is run.
Order initialOrder(const Job& job) {
    Order order;
    for (std::int32_t i = 0; i < job.partCount; ++i)
        order.push_back(i);
    return order;
}

// Lays out nothing: hands back the efficiencies of a script, one row of it per iteration, and
// keeps the orders it was given. The initial order gets `initial`; every result places
// `placedArea`.
struct ScriptedEvaluator {
    double initial = 0;
    double placedArea = 0;
    // Needs a row for each batch after the initial one, and each row needs at least as many values
    // as the batch has orders; the lookups below do not check either.
    std::vector<std::vector<double>> script;
    std::vector<std::vector<Order>> received;
    bool initialDone = false;

    // The returned callback keeps a pointer to this object, so the object has to stay alive and in
    // place for as long as the evaluator is used.
    Evaluator evaluator() {
        Evaluator e;
        e.evaluate = [this](const std::vector<Sequence>& batch, std::int32_t count,
                            std::vector<EvaluationResult>& results) {
            // The first call is taken to be the initial order, whatever it contains. It uses up no
            // script row and is not kept in `received`, so received[i] and script[i] both belong
            // to iteration i + 1.
            if (!initialDone) {
                initialDone = true;
                // Results are written by index without resizing, so the caller must pass a vector
                // with room for the whole batch.
                results[0] = {initial, placedArea, 0};
                return count;
            }
            std::vector<Order> orders;
            for (std::int32_t k = 0; k < count; ++k)
                orders.push_back(batch[static_cast<std::size_t>(k)].order);
            received.push_back(orders);
            // The batch was pushed just above, so size() - 1 is the index of this iteration's row.
            // Moving the push below this line would make the first lookup wrap around below zero.
            const std::vector<double>& row = script[received.size() - 1];
            for (std::int32_t k = 0; k < count; ++k)
                results[static_cast<std::size_t>(k)] = {row[static_cast<std::size_t>(k)],
                                                        placedArea, 0};
            return count;
        };
        return e;
    }
};

// The scripted efficiencies are offsets from the real efficiency e0 of the initial order, so each
// row says plainly which neighbour beats the best so far. All results place the same area, which
// leaves the efficiency to decide.
TEST(RunSearchTest, MovesOnlyToAStrictlyBetterNeighbourTheFirstOfEqualBestOnes) {
    const std::vector<std::tuple<std::string, int, int>> blocks = {
        {"A", 1, 5}, {"B", 1, 4}, {"C", 1, 3}, {"D", 1, 2}, {"E", 1, 1}};
    const Job job = jobOf(blocks);
    const double e0 = LayoutEvaluator(job).evaluate(initialOrder(job)).efficiency;
    ASSERT_GT(e0, 0);

    ScriptedEvaluator scripted;
    scripted.initial = e0;
    scripted.placedArea = job.totalPartArea();
    scripted.script = {
        {e0, e0 + 0.1, e0 + 0.1, e0 + 0.05},     // neighbour 1 wins, not its equal 2
        {e0, e0 + 0.05, 0, e0 + 0.1},            // an equal efficiency does not move
        {0.1, e0 + 0.2, e0 + 0.15, e0 + 0.125},  // neighbour 1 again
    };
    Evaluator evaluator = scripted.evaluator();
    std::vector<std::string> lines;
    SearchSettings settings;
    settings.iterations = 3;
    settings.neighbours = 4;
    const SearchOutcome outcome = runSearch(
        job, settings, evaluator, [&lines](const std::string& line) { lines.push_back(line); },
        true);

    // The checks below index into `received`, so a run with fewer iterations has to end the test
    // here.
    ASSERT_EQ(scripted.received.size(), 3u);
    // The winner comes from the third row: the best goes from e0 to e0 + 0.1, stays there through
    // the tie in the second row, and reaches e0 + 0.2 with neighbour 1 of the third.
    EXPECT_EQ(outcome.current.order, scripted.received[2][1]);
    EXPECT_EQ(outcome.best.efficiency, e0 + 0.2);
    EXPECT_EQ(outcome.evaluatedOrders, 1 + 3 * 4);

    const double area = job.totalPartArea();
    // The best known when each iteration starts, before its own neighbours count. The third value
    // is still e0 + 0.1 because the second iteration only equals it, and e0 + 0.2 appears in no
    // current line since no iteration follows.
    const double bests[] = {e0, e0 + 0.1, e0 + 0.1};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        expected.push_back(iterationHeader(i + 1));
        expected.push_back(currentLine(layoutLength(area, bests[i], 5), bests[i]));
        for (int k = 0; k < 4; ++k) {
            const double e =
                scripted.script[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
            // One scripted efficiency is 0. Its expected length is 0 too, since layoutLength
            // returns 0 for it instead of dividing.
            expected.push_back(neighbourLine(k, layoutLength(area, e, 5), e));
        }
    }
    // Comparing the whole lists also catches extra or misplaced lines: 3 iterations of a header, a
    // current line and 4 neighbours make exactly 18.
    EXPECT_EQ(lines, expected);

    // The neighbours of each iteration are made around the best order so far, with every
    // evaluated order remembered: the same calls on a fresh generator give the same rows.
    NeighbourMaker replay(job);
    VisitedList visited;
    Sequence form;
    replay.canonicalForm(sequenceOf(initialOrder(job), e0), form);
    // The initial order has to be in the list before the first call, as it is in the search.
    // Otherwise it could be handed out as a neighbour and the replay would drift from the recorded
    // rows.
    visited.insertSorted(form);
    // The second and third iterations both start from neighbour 1 of the first, because the tie in
    // the second iteration does not move the search.
    const Order currents[] = {initialOrder(job), scripted.received[0][1], scripted.received[0][1]};
    for (int i = 0; i < 3; ++i) {
        std::vector<Sequence> out(4);
        ASSERT_EQ(replay.makeNeighbours(sequenceOf(currents[i]), out, 4, visited), 4);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(out[static_cast<std::size_t>(k)].order,
                      scripted.received[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)])
                << "iteration " << i + 1 << ", neighbour " << k;
            // The efficiency is set before canonicalForm, which carries it over into the form that
            // goes into the visited list. Losing neighbours are added as well, since no evaluated
            // order may come up again.
            out[static_cast<std::size_t>(k)].efficiency =
                scripted.script[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
            replay.canonicalForm(out[static_cast<std::size_t>(k)], form);
            visited.insertSorted(form);
        }
    }
}

// The total area is 5 + 4 + 3 = 12, so `all - 3` stands for a layout that places only 9 of it.
// Three different parts have 6 orders, which leaves 5 after the initial one, enough for the 3
// neighbours of the largest case.
TEST(RunSearchTest, MorePlacedAreaThenFewerSheetsBeatAHigherEfficiency) {
    const Job job = jobOf({{"A", 1, 5}, {"B", 1, 4}, {"C", 1, 3}});
    const double all = job.totalPartArea();
    struct Case {
        const char* what;
        std::vector<EvaluationResult> neighbours;  // efficiency, placed area, unplaced, sheets
        int winner;                                // -1: the initial order stays
    };
    const std::vector<Case> cases = {
        {"dropping a part does not pay, however dense the rest",
         {{0.95, all - 3, 1, 1}, {0.6, all, 0, 1}, {0.99, all - 4, 1, 1}},
         1},
        {"nothing that drops a part replaces an order that places all",
         {{0.9, all - 3, 1, 1}, {0.8, all - 5, 1, 1}},
         -1},
        {"fewer sheets win over a higher efficiency", {{0.9, all, 0, 3}, {0.7, all, 0, 2}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool initialDone = false;
        std::vector<Order> received;
        Evaluator evaluator;
        evaluator.evaluate = [&](const std::vector<Sequence>& batch, std::int32_t count,
                                 std::vector<EvaluationResult>& results) {
            if (!initialDone) {
                initialDone = true;
                // The initial order places everything on 3 sheets at 0.5. In the last case both
                // neighbours would replace it, 0.9 by efficiency and 0.7 by needing 2 sheets, so
                // the case shows which of the two rules comes first.
                results[0] = {0.5, all, 0, 3};
                return count;
            }
            for (std::int32_t k = 0; k < count; ++k) {
                received.push_back(batch[static_cast<std::size_t>(k)].order);
                results[static_cast<std::size_t>(k)] = c.neighbours[static_cast<std::size_t>(k)];
            }
            return count;
        };
        SearchSettings settings;
        settings.iterations = 1;
        // One neighbour for each scripted result, so the lookup by k in the callback stays within
        // the case's list.
        settings.neighbours = static_cast<std::int32_t>(c.neighbours.size());
        const SearchOutcome outcome = runSearch(
            job, settings, evaluator, [](const std::string&) {}, true);
        if (c.winner < 0) {
            EXPECT_EQ(outcome.current.order, initialOrder(job));
            EXPECT_EQ(outcome.best.efficiency, 0.5);
        } else {
            ASSERT_EQ(received.size(), c.neighbours.size());
            EXPECT_EQ(outcome.current.order, received[static_cast<std::size_t>(c.winner)]);
            EXPECT_EQ(outcome.best.efficiency,
                      c.neighbours[static_cast<std::size_t>(c.winner)].efficiency);
        }
    }
}

// A search notices the end when an iteration gets fewer new orders than it asked for. With 3
// orders the first iteration finds 2 and ends the run. With 11 orders the first gets a full 10, so
// only a second iteration, with no neighbours, shows that none are left.
TEST(RunSearchTest, StopsWhenEveryDistinctOrderHasBeenTried) {
    struct Case {
        std::string what;
        std::vector<std::tuple<std::string, int, int>> blocks;
        std::vector<std::int32_t> neighboursPerIteration;  // of the iterations that report
        std::int32_t evaluated;
    };
    const std::vector<Case> cases = {
        {"two of one type, one of another: 3 orders", {{"A", 2, 3}, {"B", 1, 1}}, {2}, 3},
        {"one type: 1 order", {{"A", 3, 2}}, {0}, 1},
        {"ten and one: 11 orders", {{"A", 10, 1}, {"B", 1, 2}}, {10, 0}, 11},
    };
    for (const Case& c : cases) {
        const Job job = jobOf(c.blocks);
        Evaluator evaluator = inProcessEvaluator(job);
        std::vector<std::string> lines;
        const SearchOutcome outcome = runSearch(
            job, SearchSettings{}, evaluator,
            [&lines](const std::string& line) { lines.push_back(line); }, true);
        EXPECT_EQ(outcome.evaluatedOrders, c.evaluated) << c.what;

        std::size_t at = 0;
        for (std::size_t i = 0; i < c.neighboursPerIteration.size(); ++i) {
            ASSERT_LT(at + 1, lines.size()) << c.what;
            EXPECT_EQ(lines[at], iterationHeader(static_cast<std::int32_t>(i + 1))) << c.what;
            // Steps over the header, the current line and the neighbour lines of one iteration.
            // For {10, 0} this moves `at` to 12 and then 14, where the closing line must be the
            // last of 15.
            at += 2 + static_cast<std::size_t>(c.neighboursPerIteration[i]);
        }
        ASSERT_EQ(lines.size(), at + 1) << c.what;
        EXPECT_EQ(lines.back(), allOrdersTriedLine()) << c.what;
        // Pins the wording itself; the check above would still pass if the text changed in
        // allOrdersTriedLine.
        EXPECT_EQ(lines.back(), localText("  所有不同的排样序列均已计算,搜索提前结束。"));
    }
}

TEST(RunSearchTest, NoIterationsOnlyTheInitialOrder) {
    const Job job = jobOf({{"A", 2, 3}, {"B", 2, 1}});
    Evaluator evaluator = inProcessEvaluator(job);
    std::vector<std::string> lines;
    SearchSettings settings;
    settings.iterations = 0;
    const SearchOutcome outcome = runSearch(
        job, settings, evaluator, [&lines](const std::string& line) { lines.push_back(line); },
        true);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(outcome.evaluatedOrders, 1);
    EXPECT_EQ(outcome.current.order, initialOrder(job));
    // A fresh evaluator lays out the same order again, so the reported best must be the true
    // result of the initial order and not a default value.
    EXPECT_EQ(outcome.best.efficiency, LayoutEvaluator(job).evaluate(initialOrder(job)).efficiency);
}

// The listeners: progress after the initial order and after each iteration, the best so far and
// its used length; the neighbour lines to their own reporter, the other lines where they were.
TEST(RunSearchTest, ListenersHearTheProgressAndTheNeighbourLinesApart) {
    struct Told {
        std::int32_t iteration;
        bool finished;
        double efficiency;
    };
    struct Case {
        std::string what;
        std::vector<std::tuple<std::string, int, int>> blocks;
        std::int32_t iterations;
        std::vector<std::vector<double>> script;  // efficiencies of the neighbours; initial 0.4
        std::vector<Told> told;
        std::size_t neighbourLines;
    };
    // A told entry exists for the initial order (iteration 0) and for each iteration run, and only
    // the last is marked finished. With no iterations the initial entry is itself the last. In the
    // first case the 0.4 of the first row equals the initial efficiency and so leaves the best
    // unchanged.
    const std::vector<Case> cases = {
        {"three iterations, better in the second",
         {{"A", 1, 5}, {"B", 1, 4}, {"C", 1, 3}, {"D", 1, 2}},
         3,
         {{0.3, 0.4}, {0.5, 0.45}, {0.2, 0.1}},
         {{0, false, 0.4}, {1, false, 0.4}, {2, false, 0.5}, {3, true, 0.5}},
         6},
        {"no iteration", {{"A", 1, 5}, {"B", 1, 4}}, 0, {}, {{0, true, 0.4}}, 0},
        // one type of 3 parts and one other: 4 orders, so the second iteration finds 1 new one
        {"every order tried in the second of five",
         {{"A", 3, 2}, {"B", 1, 1}},
         5,
         {{0.3, 0.6}, {0.7}},
         {{0, false, 0.4}, {1, false, 0.6}, {2, true, 0.7}},
         3},
    };
    for (const Case& c : cases) {
        const Job job = jobOf(c.blocks);
        ScriptedEvaluator scripted;
        scripted.initial = 0.4;
        scripted.placedArea = job.totalPartArea();
        scripted.script = c.script;
        Evaluator evaluator = scripted.evaluator();
        SearchSettings settings;
        settings.iterations = c.iterations;
        settings.neighbours = 2;
        std::vector<std::string> lines;
        std::vector<std::string> neighbourLines;
        std::vector<SearchProgress> told;
        SearchListeners listeners;
        listeners.neighbourLine = [&](const std::string& line) { neighbourLines.push_back(line); };
        listeners.progress = [&](const SearchProgress& p) { told.push_back(p); };
        runSearch(
            job, settings, evaluator, [&](const std::string& line) { lines.push_back(line); }, true,
            listeners);

        ASSERT_EQ(told.size(), c.told.size()) << c.what;
        for (std::size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].iteration, c.told[i].iteration) << c.what << " " << i;
            EXPECT_EQ(told[i].iterations, c.iterations) << c.what << " " << i;
            EXPECT_EQ(told[i].finished, c.told[i].finished) << c.what << " " << i;
            // Exact comparison is right here: the efficiency is a scripted value that is passed
            // through, while the length below is calculated and gets the tolerance of
            // EXPECT_DOUBLE_EQ.
            EXPECT_EQ(told[i].best.efficiency, c.told[i].efficiency) << c.what << " " << i;
            // every part placed on the 5 wide sheet: length = area / (efficiency * 5)
            EXPECT_DOUBLE_EQ(told[i].bestLength, job.totalPartArea() / (c.told[i].efficiency * 5))
                << c.what << " " << i;
        }
        EXPECT_EQ(neighbourLines.size(), c.neighbourLines) << c.what;
        // rfind with position 0 tests whether the line starts with the prefix. Together with the
        // loop below it shows that no neighbour line reached the main reporter and no other line
        // reached the listener.
        for (const std::string& line : neighbourLines)
            EXPECT_EQ(line.rfind(localText("  第"), 0), 0u) << c.what << ": " << line;
        for (const std::string& line : lines)
            EXPECT_EQ(std::find(neighbourLines.begin(), neighbourLines.end(), line),
                      neighbourLines.end())
                << c.what << ": " << line;
        // the header and the current line of each iteration, and the early end
        const std::size_t iterationsRun = c.told.size() - 1;
        // The run ended early if the last report came before the requested number of iterations.
        // In the third case that is 2 < 5, so 2 * 2 + 1 = 5 lines are expected.
        const bool early = c.told.back().iteration < c.iterations;
        EXPECT_EQ(lines.size(), 2 * iterationsRun + (early ? 1 : 0)) << c.what;
    }
}

// Lays out each batch as soon as it is handed ahead, in this process, and checks that the search
// asks for the batches in the order it handed them, drops those after one whose results beat the
// best it told, and that batches it makes from the best result so far of a batch change nothing.
struct AheadEvaluator {
    AheadEvaluator(const Job& job, std::int32_t depth, bool forget, bool listen = false)
        : inner(inProcessEvaluator(job)), forget(forget), listen(listen) {
        // The parameter hides the member of the same name, so `this->` is needed to reach the
        // field.
        this->depth = depth;
    }
    Evaluator inner;
    bool forget;  // forget the batches after one that beats the best told
    // Tell the search each result of the batch asked for, last first, so that the best so far
    // changes as they come; the search hands batches ahead from it meanwhile.
    bool listen;
    std::function<void(std::int32_t, const EvaluationResult&)> listener;
    bool telling = false;
    std::int32_t handedWhileTelling = 0;
    std::int32_t depth = 0;
    // Each batch handed ahead, with its results, in the order of handing. The front is the batch
    // the search has to ask for next.
    std::deque<std::pair<std::vector<Order>, std::vector<EvaluationResult>>> queued;
    std::int32_t used = 0;     // batches asked for after they were handed ahead
    std::int32_t dropped = 0;  // batches handed ahead and never asked for
    // Batches asked for that were not at the front of the queue. They are still laid out, so the
    // run goes on and the test sees the count instead of a crash.
    std::int32_t unannounced = 0;
    // Batches forgotten when told the search's best: a result of the first beats it, so the
    // search must drop those after it (else it asks for one forgotten, unannounced).
    std::int32_t forgotten = 0;
    std::int32_t assumed = 0;  // times told the best

    Evaluator evaluator() {
        Evaluator e;
        e.aheadBatches = depth;
        e.ahead = [this](const std::vector<Sequence>& batch, std::int32_t count) {
            std::vector<Order> orders;
            for (std::int32_t k = 0; k < count; ++k)
                orders.push_back(batch[static_cast<std::size_t>(k)].order);
            std::vector<EvaluationResult> results(static_cast<std::size_t>(count));
            inner.evaluate(batch, count, results);
            queued.emplace_back(orders, results);
            // Counts batches that arrive while evaluate is still telling results, which shows that
            // the search reacts to a partly known batch.
            if (telling) ++handedWhileTelling;
        };
        if (listen) {
            e.listen = [this](std::function<void(std::int32_t, const EvaluationResult&)> l) {
                listener = std::move(l);
            };
            e.forgetAhead = [this] {
                // The front stays because it is the batch whose results are being told; evaluate
                // removes it only after the telling. Only the batches behind it were made from a
                // best that no longer holds.
                if (queued.size() > 1) {
                    forgotten += static_cast<std::int32_t>(queued.size()) - 1;
                    queued.erase(queued.begin() + 1, queued.end());
                }
            };
        }
        e.dropAhead = [this] {
            dropped += static_cast<std::int32_t>(queued.size());
            queued.clear();
        };
        e.assume = [this](const EvaluationResult& best) {
            ++assumed;
            if (!forget || queued.empty()) return;
            // The front batch is the one about to be asked for. If one of its results beats the
            // told best, the search will move, and the batches behind it were made around the
            // wrong order. One such result is enough, hence the return.
            for (const EvaluationResult& r : queued.front().second) {
                if (betterResult(r, best)) {
                    forgotten += static_cast<std::int32_t>(queued.size()) - 1;
                    queued.erase(queued.begin() + 1, queued.end());
                    return;
                }
            }
        };
        e.evaluate = [this](const std::vector<Sequence>& batch, std::int32_t count,
                            std::vector<EvaluationResult>& results) {
            std::vector<Order> orders;
            for (std::int32_t k = 0; k < count; ++k)
                orders.push_back(batch[static_cast<std::size_t>(k)].order);
            // The orders must match exactly and only the front counts, so a batch asked for out of
            // turn is noticed even when it is further back in the queue.
            if (queued.empty() || queued.front().first != orders) {
                ++unannounced;
                return inner.evaluate(batch, count, results);
            }
            // A copy, because the listener calls back into the search, which can add to or erase
            // from `queued` while the results are being read.
            const std::vector<EvaluationResult> asked = queued.front().second;
            if (listener) {
                telling = true;
                // Last first means that of two equal results the lower-numbered one is heard
                // later, yet the search must still end up with the same choice as a plain run.
                for (std::int32_t k = count - 1; k >= 0; --k)
                    listener(k, asked[static_cast<std::size_t>(k)]);
                telling = false;
            }
            std::copy(asked.begin(), asked.end(), results.begin());
            // Removed only after the telling, since forgetAhead treats the first entry as the
            // batch in progress.
            queued.pop_front();
            ++used;
            return count;
        };
        return e;
    }
};

TEST(RunSearchTest, BatchesLaidOutAheadChangeNothing) {
    const std::string shared = sharedDir();
    if (shared.empty()) GTEST_SKIP() << "no shared instances";
    struct Case {
        std::string what;
        Job job;
        SearchSettings settings;
        bool moves;  // the search finds better orders, so batches ahead are dropped
    };
    std::vector<Case> cases;
    cases.push_back({"shapes0: better orders now and then",
                     loadJob(shared + "/instances/shapes0.txt", PartSource::PartFile, JobOptions{}),
                     {12, 4},
                     true});
    cases.push_back(
        {"eleven orders, all tried part way", jobOf({{"A", 10, 1}, {"B", 1, 2}}), {50, 3}, false});
    for (const Case& c : cases) {
        std::vector<std::string> plainLines;
        Evaluator plain = inProcessEvaluator(c.job);
        const SearchOutcome expected = runSearch(
            c.job, c.settings, plain,
            [&plainLines](const std::string& line) { plainLines.push_back(line); }, true);
        // Modes 0 to 2 only queue, 3 to 5 also forget, and 6 to 8 forget and listen; within each
        // group the depth runs from 1 to 3. Mode 7, for example, is depth 2 with both.
        for (int mode = 0; mode < 9; ++mode) {
            const std::int32_t depth = 1 + mode % 3;
            const bool forget = mode >= 3;
            const bool listen = mode >= 6;
            AheadEvaluator ahead(c.job, depth, forget, listen);
            Evaluator evaluator = ahead.evaluator();
            std::vector<std::string> lines;
            const SearchOutcome outcome = runSearch(
                c.job, c.settings, evaluator,
                [&lines](const std::string& line) { lines.push_back(line); }, true);
            EXPECT_EQ(lines, plainLines)
                << c.what << ", depth " << depth << (forget ? ", forgetting" : "")
                << (listen ? ", listening" : "");
            EXPECT_EQ(outcome.current.order, expected.current.order) << c.what;
            EXPECT_EQ(outcome.evaluatedOrders, expected.evaluatedOrders) << c.what;
            // Zero also means that the initial order was handed ahead, because each call to
            // evaluate counts as either used or unannounced.
            EXPECT_EQ(ahead.unannounced, 0)
                << c.what << ", depth " << depth << (forget ? ", forgetting" : "")
                << (listen ? ", listening" : "");
            // Each batch handed ahead must have been used, dropped or forgotten by the end,
            // including those made before the search ran out of orders or iterations.
            EXPECT_TRUE(ahead.queued.empty())
                << c.what << ", depth " << depth << (forget ? ", forgetting" : "")
                << (listen ? ", listening" : "");
            EXPECT_GT(ahead.used, 1) << c.what;
            // The best is told once for each batch except the initial order, before which there is
            // no best.
            EXPECT_EQ(ahead.assumed, ahead.used - 1)
                << c.what << ", depth " << depth << (forget ? ", forgetting" : "")
                << (listen ? ", listening" : "");
            // Asked only without forgetting: when the evaluator forgets, it erases the outdated
            // batches itself and counts them in `forgotten`, so `dropped` may stay at 0.
            if (c.moves && !forget) {
                EXPECT_GT(ahead.dropped, 0)
                    << c.what << ", depth " << depth << (forget ? ", forgetting" : "")
                    << (listen ? ", listening" : "");
            }
            // Only entries behind the front are counted as forgotten, and a depth of 1 may leave
            // none there.
            if (c.moves && forget && depth > 1) {
                EXPECT_GT(ahead.forgotten, 0)
                    << c.what << ", depth " << depth << (forget ? ", forgetting" : "")
                    << (listen ? ", listening" : "");
            }
            if (c.moves && listen) {
                EXPECT_GT(ahead.handedWhileTelling, 0) << c.what << ", depth " << depth;
            }
        }
    }
}

TEST(ReportTextTest, LinesInTheReportEncoding) {
    // The unit changes at one second: 1.0000001 is shown in seconds, while 0.99999 becomes 999.99
    // milliseconds.
    EXPECT_EQ(timeLine(1.0000001), localText("  排样计算时间为:1.00 秒"));
    EXPECT_EQ(timeLine(61.234), localText("  排样计算时间为:61.23 秒"));
    EXPECT_EQ(timeLine(0.99999), localText("  排样计算时间为:999.99 毫秒"));
    EXPECT_EQ(timeLine(0), localText("  排样计算时间为:0.00 毫秒"));
    // Lengths and efficiencies keep six significant digits and switch to exponents when very small
    // or large, so 1234567 becomes 1.23457e+06. The neighbour number is printed as given, counting
    // from 0.
    EXPECT_EQ(neighbourLine(9, 1.5e-7, 1234567),
              localText("  第9个邻域序列:排样长度=1.5e-07,排样效率=1.23457e+06"));
    EXPECT_EQ(currentLine(71.5, 0.5579858), localText("  当前排样长度=71.5,排样效率=0.557986"));
    EXPECT_EQ(bestLine(0, 0), localText("  最优排样长度=0,最优排样效率=0%"));
    EXPECT_EQ(conclusionLine(), localText("***计算结论***"));
    EXPECT_EQ(drawingHintLine(), localText("  排样图Layout.dxf请用AutoCAD打开。"));
    // Nothing placed: no length rather than a division by zero.
    EXPECT_EQ(layoutLength(100, 0, 5), 0);
    // The length is area / (efficiency * width): 100 / (0.5 * 5) = 40.
    EXPECT_EQ(layoutLength(100, 0.5, 5), 40);
}

// Puts the report encoding to GBK for one test, and back to the plain hooks after it.
class GbkReports {
  public:
    GbkReports() { installPlatform(Encoding::Gbk); }
    // As a destructor this also runs when an ASSERT leaves the test early, so the GBK encoding
    // does not leak into tests that run later in the same process.
    ~GbkReports() {
        setTextEncoder(nullptr);
        setWarningSink(nullptr);
    }
};

// Empty lines inside the text are kept, but a final newline adds no empty line at the end:
// "a\n\nb\n" gives "a", "" and "b". A last line without a newline is still taken.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

TEST(GoldenSearchTest, FirstIterationsMatchTheExpectedLogs) {
    const std::string shared = sharedDir();
    if (shared.empty()) GTEST_SKIP() << "no shared instances";
    // A few iterations each keep this a unit test; the whole runs are compared end to end.
    struct Case {
        std::string log;
        std::string input;  // in the instances folder
        std::int32_t mode;  // 1: part file; 2: part list, its drawings named from the list's folder
        std::int32_t rotations;
        std::int32_t iterations;
    };
    const std::vector<Case> cases = {
        {"shapes0", "shapes0.txt", 1, 1, 3},
        {"fu", "fu.txt", 1, 1, 8},
        {"jakobs1-rotations4", "jakobs1.txt", 1, 4, 3},
        {"handmade-list", "dxf/handmade.lst", 2, 1, 6},
        {"shapes0-list", "dxf/shapes0.lst", 2, 1, 2},
    };
    // Has to exist before the searches run, because the report lines are encoded as they are made
    // and are compared with the bytes of the logs.
    const GbkReports gbk;
    for (const Case& c : cases) {
        const std::vector<std::string> golden =
            linesOf(readFile(shared + "/golden/" + c.log + ".log"));
        // An iteration takes 12 lines: the header, the current line and 10 neighbours. This check
        // keeps `golden.begin() + 12 * c.iterations` below within the log; fu with 8 iterations
        // needs 96 lines.
        ASSERT_GE(golden.size(), static_cast<std::size_t>(12 * c.iterations)) << c.log;
        const std::filesystem::path input = std::filesystem::path(shared) / "instances" / c.input;
        const std::filesystem::path here = std::filesystem::current_path();
        // The drawings in a part list are found relative to the list's folder, so that folder is
        // the working directory during loading. The setting belongs to the whole process and is
        // put back straight afterwards.
        std::filesystem::current_path(input.parent_path());
        const Job job =
            loadJob(input.string(), c.mode == 1 ? PartSource::PartFile : PartSource::PartDrawings,
                    JobOptions{c.rotations, 0.5});
        std::filesystem::current_path(here);
        Evaluator evaluator = inProcessEvaluator(job);
        std::vector<std::string> lines;
        SearchSettings settings;
        settings.iterations = c.iterations;
        runSearch(
            job, settings, evaluator, [&lines](const std::string& line) { lines.push_back(line); },
            true);
        // Only the start of the log is compared, but `lines` must match it in full, so an extra
        // line from the shortened run also fails.
        const std::vector<std::string> expected(golden.begin(), golden.begin() + 12 * c.iterations);
        EXPECT_EQ(lines, expected) << c.log;
    }
}

}  // namespace
}  // namespace sheetnest
