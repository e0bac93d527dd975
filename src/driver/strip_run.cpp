#include "driver/strip_run.hpp"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "driver/mpi_evaluator.hpp"
#include "geometry/diagnostics.hpp"
#include "placement/feasibility.hpp"
#include "placement/layout_evaluator.hpp"
#include "search/strip/strip_job.hpp"
#include "search/strip/strip_lines.hpp"
#include "search/strip/strip_search.hpp"
#include "search/strip/strip_sheets.hpp"

namespace sheetnest {

namespace {

struct LengthRank {
    double length;
    int rank;
};

// The best (shortest) layout of all processes, ties to the lowest rank.
LengthRank bestOfAll(double length, std::int32_t rank, MPI_Comm comm) {
    LengthRank mine{length, rank}, all{};
    MPI_Allreduce(&mine, &all, 1, MPI_DOUBLE_INT, MPI_MINLOC, comm);
    return all;
}

// The layout of process `from`, on every process.
StripLayout broadcastLayout(const StripLayout& mine, int from, MPI_Comm comm) {
    std::vector<double> values;
    values.reserve(1 + 3 * mine.items.size());
    values.push_back(mine.length);
    for (const StripPlacement& p : mine.items) {
        values.push_back(p.angleDeg);
        values.push_back(p.dx);
        values.push_back(p.dy);
    }
    MPI_Bcast(values.data(), static_cast<int>(values.size()), MPI_DOUBLE, from, comm);
    StripLayout layout;
    layout.length = values[0];
    layout.items.resize(mine.items.size());
    for (std::size_t i = 0; i < layout.items.size(); ++i)
        layout.items[i] = {values[1 + 3 * i], values[2 + 3 * i], values[3 + 3 * i]};
    return layout;
}

}  // namespace

std::uint64_t chainSeed(std::uint64_t seed, std::int32_t rank) {
    return seed + 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(rank);
}

namespace {

// Whether `a` is clearly the better layout: more placed area (beyond the rounding of its sum),
// fewer sheets, or a higher efficiency.
bool clearlyBetter(const EvaluationResult& a, const EvaluationResult& b) {
    const double tol = 1e-9 * std::max(a.placedArea, b.placedArea);
    if (std::abs(a.placedArea - b.placedArea) > tol) return a.placedArea > b.placedArea;
    if (a.sheets != b.sheets) return a.sheets < b.sheets;
    return a.efficiency > b.efficiency * (1.0 + 1e-12);
}

}  // namespace

StripRunOutcome runStripSearch(const Job& job, const StripRunSettings& settings, std::int32_t rank,
                               std::int32_t size, const Reporter& report, bool master) {
    (void)rank, (void)size;
    return runStripSearch(job, settings, MPI_COMM_WORLD, report, master);
}

StripRunOutcome runStripSearch(const Job& job, const StripRunSettings& settings, MPI_Comm comm,
                               const Reporter& report, bool master) {
    std::int32_t rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const bool severalSheets = !settings.stock.sheets.empty() &&
                               !settings.stock.isOneSheetOf(job.sheetLength, job.sheetWidth);
    // What the search lays out: the job's sheet, or the last of several.
    LastSheet last;
    StripJob single;
    if (severalSheets) {
        int same = MPI_UNEQUAL;
        MPI_Comm_compare(comm, MPI_COMM_WORLD, &same);
        // The order search fills the sheets over all processes.
        if (same != MPI_IDENT && same != MPI_CONGRUENT)
            fatal("strip search over several sheets on part of the processes");
        // The order search's best order, the same on every process.
        const Reporter quiet = [](const std::string&) {};
        PartOrder order =
            searchOverProcesses(job, settings.stock, settings.orders, quiet, rank, size)
                .current.order;
        int count = static_cast<int>(order.size());
        MPI_Bcast(&count, 1, MPI_INT, 0, comm);
        order.resize(static_cast<std::size_t>(count));
        MPI_Bcast(order.data(), count, MPI_INT32_T, 0, comm);
        last = lastSheetOf(job, settings.stock, order);
    } else {
        single = stripJobOf(job);
    }
    const StripJob& strip = severalSheets ? last.strip : single;
    const StripProblem& problem = strip.problem;
    const double area = job.totalPartArea();
    const auto efficiencyAt = [&](double usedLength) {
        return severalSheets ? last.efficiencyAt(usedLength) : area / (usedLength * job.sheetWidth);
    };
    StripRunOutcome outcome;
    double logged = 0.0;  // the length of the last line written; 0 = none yet
    const auto log = [&](double length) {
        if (!master || !(length > 0) || (logged > 0 && length >= logged)) return;
        logged = length;
        outcome.improvements.push_back({elapsed(), length});
        const double used = strip.sheetUsedLength(length);
        report(stripImprovementLine(elapsed(), used, efficiencyAt(used)));
    };

    StripOptions options;
    options.seed = chainSeed(settings.seed, rank);
    options.seconds = settings.seconds;
    options.moves = settings.moves;
    options.exchangeMoves = size == 1            ? settings.aloneMeetMoves
                            : settings.moves > 0 ? settings.meetMoves
                                                 : settings.timeMeetMoves;
    if (size > 1) {
        options.followWhileExploring = settings.follow;
        options.compressionShare = settings.compressionShare;
    }
    options.start = severalSheets ? last.start : orderLayout(job, strip);
    // The time bounds the whole search, the start layout's evaluation included.
    if (settings.seconds > 0) options.seconds = std::max(settings.seconds - elapsed(), 1e-3);
    std::int64_t meetings = 0;
    double sharedAt = 0.0;
    double shared = 0.0;  // the length last shared; 0 = none yet
    StripHooks hooks;
    if (size == 1) hooks.improved = [&](double, double length) { log(length); };
    hooks.exchange = [&](const StripLayout& mine, bool spent) {
        ++meetings;
        // Whether to stop (any process's budget spent) and whether to share now: by the move
        // count with a move budget, else by the master's clock.
        int flags[2] = {spent ? 1 : 0, 0};
        if (settings.moves > 0)
            flags[1] = meetings * options.exchangeMoves % settings.shareMoves == 0 ? 1 : 0;
        else if (master && elapsed() - sharedAt >= settings.shareSeconds)
            flags[1] = 1;
        int all[2] = {0, 0};
        MPI_Allreduce(flags, all, 2, MPI_INT, MPI_MAX, comm);
        StripExchange got{mine, all[0] != 0};
        if (size == 1) return got;
        const LengthRank best = bestOfAll(mine.length, rank, comm);
        log(best.length);
        if (all[1] != 0) {
            sharedAt = elapsed();
            if (shared == 0.0 || best.length < shared) {
                shared = best.length;
                got.best = broadcastLayout(mine, best.rank, comm);
            }
        }
        return got;
    };

    StripCounters counters;
    // Every process has the same job, so all search or none does.
    StripLayout layout;
    try {
        if (!problem.items.empty()) layout = stripSearch(problem, options, hooks, &counters);
    } catch (const std::invalid_argument& e) {
        // Not expected: the items are the parts that fit across the sheet, and a budget is set.
        fatal(e.what());
    }
    const LengthRank best = bestOfAll(layout.length, rank, comm);
    if (size > 1) layout = broadcastLayout(layout, best.rank, comm);
    log(layout.length);
    long long moves = counters.moves, allMoves = 0;
    MPI_Reduce(&moves, &allMoves, 1, MPI_LONG_LONG, MPI_SUM, 0, comm);
    outcome.moves = allMoves;
    if (!master) return outcome;
    // The layout of the job's part order, which the strip layout must beat.
    PlacementRecord orders;
    if (severalSheets) {
        outcome.record = withLastSheet(job, last, layout);
        orders = last.sequence;
    } else {
        outcome.record = stripRecord(job, strip, layout);
        PartOrder order;
        for (std::int32_t i = 0; i < job.partCount; ++i)
            order.push_back(i);
        LayoutEvaluator(job).evaluate(order, &orders);
    }
    std::string why;
    if (!recordFeasible(outcome.record, &why)) {
        outcome.fellBack = true;
    } else {
        why = layoutFault(outcome.record, {job.spacing, job.margin});
        outcome.fellBack = !why.empty();
    }
    if (outcome.fellBack) {
        warn(localText("压缩排样未通过精确检查(") + why + localText("),改用初始序列的排样。"));
        outcome.record = std::move(orders);
    } else if (clearlyBetter(orders.result, outcome.record.result)) {
        outcome.record = std::move(orders);
    }
    return outcome;
}

}  // namespace sheetnest
