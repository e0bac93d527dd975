#include "driver/strip_run.hpp"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "driver/group_rounds.hpp"
#include "geometry/diagnostics.hpp"
#include "job/stock_choice.hpp"
#include "placement/feasibility.hpp"
#include "placement/layout_evaluator.hpp"
#include "placement/sheet_order.hpp"
#include "placement/sheet_sequence.hpp"
#include "search/strip/strip_job.hpp"
#include "search/strip/strip_lines.hpp"
#include "search/strip/strip_search.hpp"
#include "search/strip/strip_sheets.hpp"

namespace sheetnest {

namespace {

// The share of a time budget the grid start may take on one strip before it is given up.
constexpr double kGridShare = 0.1;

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

std::int32_t stripTeamOf(std::int32_t asked, std::int32_t processes, bool severalSheets) {
    const std::int32_t all = std::max(processes, 1);
    if (asked > 0) return std::min(asked, all);
    return all >= kTeamsFrom && !severalSheets ? 3 : 1;
}

namespace {

// Whether `a` is clearly the better layout: more placed area (beyond the rounding of its sum),
// else less material (a higher efficiency). On sheets of one size fewer sheets are less
// material; on a stock of several sizes more of the smaller ones may be less.
bool clearlyBetter(const EvaluationResult& a, const EvaluationResult& b) {
    const double tol = 1e-9 * std::max(a.placedArea, b.placedArea);
    if (std::abs(a.placedArea - b.placedArea) > tol) return a.placedArea > b.placedArea;
    return a.efficiency > b.efficiency * (1.0 + 1e-12);
}

// The area of the sheets a record uses, each whole.
double sheetArea(const PlacementRecord& record) {
    double area = 0.0;
    for (const SheetRecord& s : record.sheets)
        if (s.partCount > 0) area += s.length * s.width;
    return area;
}

// Whether the grid layout `a` of one choice of stock is clearly the better one: more placed
// area, else less sheet area, each used sheet whole (so that remnants, used first, are passed
// over only when that takes less of the stock), else less material by the efficiency.
bool betterStock(const PlacementRecord& a, const PlacementRecord& b) {
    const double tol = 1e-9 * std::max(a.result.placedArea, b.result.placedArea);
    if (std::abs(a.result.placedArea - b.result.placedArea) > tol)
        return a.result.placedArea > b.result.placedArea;
    const double areaA = sheetArea(a), areaB = sheetArea(b);
    if (std::abs(areaA - areaB) > 1e-9 * std::max(areaA, areaB)) return areaA < areaB;
    return a.result.efficiency > b.result.efficiency * (1.0 + 1e-12);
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
    // What the search lays out: the job's sheet, or every sheet along one strip: walled when the
    // sheets have one width, else as bins.
    SheetStrip sheets;
    StripJob strip;
    // The grid layout of the job's part order (on one strip, or over the sheets in turn) is the
    // other start beside the search's own first-fit one, and the layout the search's must beat
    // at the end (`grid`). With a time budget it is given up once it has taken a share of the
    // budget (parts of many edges, many of them, on large sheets), and the search goes on from
    // its own start; every process must have finished it for any to take it, as a team's
    // processes take the same steps.
    PartOrder order;
    for (std::int32_t i = 0; i < job.partCount; ++i)
        order.push_back(i);
    PlacementRecord grid;
    bool haveGrid = false;
    std::function<bool()> giveUp;
    if (settings.seconds > 0) giveUp = [&] { return elapsed() > kGridShare * settings.seconds; };
    const auto agreed = [&](bool finished) {
        int all = finished ? 1 : 0;
        if (size > 1) MPI_Allreduce(MPI_IN_PLACE, &all, 1, MPI_INT, MPI_MIN, comm);
        return all == 1;
    };
    // Over several sizes the sheets the search lays out: of the stock as given and the stock
    // without its smaller sizes, the one whose grid layout places the most and takes the least
    // sheet area (the stock as given on a tie), as the sheets along the strip cannot pass one
    // over.
    Stock stock = settings.stock;
    if (severalSheets) {
        for (const Stock& choice : stockChoices(settings.stock)) {
            PlacementRecord record;
            SheetSequenceEvaluator evaluator(job, choice);
            if (giveUp) evaluator.setAbandon(giveUp);
            evaluator.evaluate(order, &record);
            if (!agreed(!evaluator.abandoned())) break;
            if (!haveGrid || betterStock(record, grid)) {
                grid = std::move(record);
                stock = choice;
                haveGrid = true;
            }
        }
        sheets = sheetStripOf(job, stock, stockOfOneWidth(stock, job.margin));
    } else {
        strip = stripJobOf(job);
    }
    const StripProblem& problem = severalSheets ? sheets.problem : strip.problem;
    const double area = job.totalPartArea();
    // The used length (of the last sheet) and the efficiency of a strip layout `length` long, and
    // over several sheets how many it takes.
    const auto useAt = [&](double length) {
        if (severalSheets) return sheets.useAt(length);
        SheetStrip::Use use;
        use.sheets = 1;
        use.lastLength = strip.sheetUsedLength(length);
        use.efficiency = area / (use.lastLength * job.sheetWidth);
        return use;
    };
    StripProgress told;
    told.seconds = settings.seconds;
    told.moves = settings.moves;
    told.sheets = 1;
    double toldLength = 0.0;  // the strip length of the layout told; 0 = none yet
    const auto tell = [&](double bestLength, bool finished) {
        if (!master || !settings.progress) return;
        if (bestLength > 0 && (!told.laidOut || bestLength <= toldLength)) {
            const SheetStrip::Use use = useAt(bestLength);
            told.laidOut = true;
            toldLength = bestLength;
            told.length = use.lastLength;
            told.efficiency = use.efficiency;
            told.sheets = std::max(use.sheets, 1);
        }
        told.finished = finished;
        settings.progress(told);
    };
    StripRunOutcome outcome;
    double logged = 0.0;  // the length of the last line written; 0 = none yet
    const auto log = [&](double length) {
        if (!master || !(length > 0) || (logged > 0 && length >= logged)) return;
        logged = length;
        outcome.improvements.push_back({elapsed(), length});
        if (severalSheets) {
            const SheetStrip::Use use = sheets.useAt(length);
            report(
                stripSheetsImprovementLine(elapsed(), use.sheets, use.lastLength, use.efficiency));
            return;
        }
        const SheetStrip::Use use = useAt(length);
        report(stripImprovementLine(elapsed(), use.lastLength, use.efficiency));
    };

    double watched = 0.0;  // the length of the last layout shown to the watch; 0 = none yet
    const auto watch = [&](double length, const StripLayout* layout) {
        if (!master || !settings.watch || !(length > 0)) return;
        const SheetStrip::Use use = useAt(length);
        PlacementRecord record;
        const bool fresh = layout != nullptr && (watched == 0.0 || length < watched);
        if (fresh) {
            watched = length;
            record = severalSheets ? sheetStripRecord(job, sheets, *layout)
                                   : stripRecord(job, strip, *layout);
        }
        settings.watch(use.lastLength, use.efficiency, fresh ? &record : nullptr);
    };

    StripOptions options;
    // Teams: every process of one has its seed, and they meet over their own communicator.
    const std::int32_t teamOf = stripTeamOf(settings.team, size, severalSheets);
    const bool team = teamOf > 1;
    MPI_Comm teamComm = MPI_COMM_NULL;
    MPI_Comm groupComm = MPI_COMM_NULL;
    if (team) {
        MPI_Comm_split(comm, rank / teamOf, rank, &teamComm);
        options.teamRank = rank % teamOf;
        options.teamSize = std::min(teamOf, size - rank / teamOf * teamOf);
        options.teamPasses = settings.teamPasses;
        options.teamGroups = settings.teamGroups;
        // The groups of a team meet over their own communicator in their rounds, so that a
        // group need not wait for the others' moves.
        if (options.teamGroups > 0)
            MPI_Comm_split(teamComm, stripTeamGroupOf(options).group, options.teamRank, &groupComm);
    }
    std::optional<GroupRounds> groupRounds;
    if (groupComm != MPI_COMM_NULL) groupRounds.emplace(groupComm);
    options.seed = chainSeed(settings.seed, team ? rank / teamOf : rank);
    options.seconds = settings.seconds;
    options.moves = settings.moves;
    options.exchangeMoves = size == 1            ? settings.aloneMeetMoves
                            : settings.moves > 0 ? settings.meetMoves
                                                 : settings.timeMeetMoves;
    if (size > 1) {
        options.followWhileExploring = settings.follow;
        options.compressionShare = settings.compressionShare;
        options.adoptGap = settings.adoptGap;
        options.adoptStall = settings.adoptStall;
        if (settings.stepSpread != 1.0)
            options.exploreRatio *=
                std::pow(settings.stepSpread, static_cast<double>(rank) / (size - 1));
    }
    // A chain may take the best of all later than when it was first shared (once it falls
    // behind or gets stuck): then it is shared at every share, new or not.
    const bool shareAgain = settings.adoptGap >= 0 || settings.adoptStall > 0;
    if (severalSheets) {
        // The grid layout over the sheets in turn: a start when it lies on the strip's first
        // sheets, and in any case the layout the search's must beat.
        if (haveGrid && grid.result.unplaced == 0)
            options.start = sheetLayoutOfRecord(job, sheets, grid);
    } else {
        bool finished = true;
        options.start = orderLayout(job, strip, &grid, giveUp, &finished);
        haveGrid = agreed(finished);
        if (!haveGrid) {
            options.start = {};
            grid = PlacementRecord();
        }
    }
    // The time bounds the whole search, the start layout's evaluation included.
    if (settings.seconds > 0) options.seconds = std::max(settings.seconds - elapsed(), 1e-3);
    // A team's processes take every step alike: the master's budget for all.
    if (team) MPI_Bcast(&options.seconds, 1, MPI_DOUBLE, 0, comm);
    std::int64_t meetings = 0;
    const double searchStart = elapsed();
    // The search's own test of its phase, from the master's moves and clock.
    const auto compressing = [&] {
        double p = 0.0;
        if (options.moves > 0)
            p = static_cast<double>(meetings * settings.meetMoves) / options.moves;
        if (options.seconds > 0) p = std::max(p, (elapsed() - searchStart) / options.seconds);
        return p >= 1.0 - options.compressionShare;
    };
    double sharedAt = 0.0;
    double shared = 0.0;  // the length last shared; 0 = none yet
    StripHooks hooks;
    if (size == 1) {
        hooks.improved = [&](double, double length) {
            log(length);
            tell(length, false);
        };
    }
    hooks.exchange = [&](const StripLayout& mine, bool spent) {
        ++meetings;
        // Whether to stop (any process's budget spent) and whether to share now: by the move
        // count with a move budget, else by the master's clock.
        const bool stop = master && settings.stop && settings.stop();
        int flags[2] = {spent || stop ? 1 : 0, 0};
        if (settings.moves > 0)
            flags[1] = meetings * options.exchangeMoves % settings.shareMoves == 0 ? 1 : 0;
        else if (master && elapsed() - sharedAt >= settings.shareSeconds)
            flags[1] = 1;
        int all[2] = {0, 0};
        MPI_Allreduce(flags, all, 2, MPI_INT, MPI_MAX, comm);
        StripExchange got{mine, all[0] != 0};
        told.movesDone = meetings * options.exchangeMoves;
        told.compressing = compressing();
        if (size == 1) {
            tell(mine.length, false);
            watch(mine.length, &mine);
            return got;
        }
        const LengthRank best = bestOfAll(mine.length, rank, comm);
        log(best.length);
        tell(best.length, false);
        watch(best.length, best.rank == rank ? &mine : nullptr);
        if (all[1] != 0) {
            sharedAt = elapsed();
            const bool fresh = shared == 0.0 || best.length < shared;
            if (fresh || shareAgain) {
                shared = best.length;
                got.best = broadcastLayout(mine, best.rank, comm);
                if (fresh) watch(best.length, &got.best);
            }
        }
        return got;
    };

    if (team) {
        hooks.gather = [&](const StripTeamSlot& mine, StripTeamSlot* all) {
            MPI_Allgather(&mine, kTeamSlotValues, MPI_DOUBLE, all, kTeamSlotValues, MPI_DOUBLE,
                          teamComm);
        };
        hooks.broadcast = [&](double* values, int count, int root) {
            MPI_Bcast(values, count, MPI_DOUBLE, root, teamComm);
        };
        if (groupComm != MPI_COMM_NULL) {
            hooks.groupPost = [&](const StripTeamSlot& mine) { groupRounds->post(mine); };
            hooks.groupTake = [&](StripTeamSlot* all) { groupRounds->take(all); };
        }
    }

    StripCounters counters;
    // Every process has the same job, so all search or none does.
    StripLayout layout;
    try {
        if (!problem.items.empty()) layout = stripSearch(problem, options, hooks, &counters);
    } catch (const std::invalid_argument& e) {
        // Not expected: the items are the parts that fit across the sheet, and a budget is set.
        fatal(Msg::SearchFault, {e.what()});
    }
    if (groupRounds) groupRounds->finish();
    if (groupComm != MPI_COMM_NULL) MPI_Comm_free(&groupComm);
    if (team) MPI_Comm_free(&teamComm);
    const LengthRank best = bestOfAll(layout.length, rank, comm);
    if (size > 1) layout = broadcastLayout(layout, best.rank, comm);
    log(layout.length);
    told.movesDone = counters.moves;
    tell(layout.length, true);
    watch(layout.length, &layout);
    long long moves = counters.moves, allMoves = 0;
    MPI_Reduce(&moves, &allMoves, 1, MPI_LONG_LONG, MPI_SUM, 0, comm);
    outcome.moves = allMoves;
    if (!master) return outcome;
    // The layout of the job's part order, which the strip layout must beat: the grid start's.
    // When the grid start was given up, it is only laid out when the strip layout fails or
    // leaves parts off: the sheets may then take more by the grid.
    PlacementRecord orders = std::move(grid);
    bool haveOrders = haveGrid;
    if (severalSheets)
        outcome.record = sheetStripRecord(job, sheets, layout);
    else
        outcome.record = stripRecord(job, strip, layout);
    std::string why;
    if (!recordFeasible(outcome.record, &why)) {
        outcome.fellBack = true;
    } else {
        why = layoutFault(outcome.record, {job.spacing, job.margin});
        outcome.fellBack = !why.empty();
    }
    if (!haveOrders && (outcome.fellBack || outcome.record.result.unplaced > 0)) {
        if (severalSheets)
            SheetSequenceEvaluator(job, stock).evaluate(order, &orders);
        else
            LayoutEvaluator(job).evaluate(order, &orders);
        haveOrders = true;
    }
    bool tookOrders = false;
    if (outcome.fellBack) {
        warn(Msg::StripFellBack, {why});
        outcome.record = std::move(orders);
        tookOrders = true;
    } else if (haveOrders && clearlyBetter(orders.result, outcome.record.result)) {
        outcome.record = std::move(orders);
        tookOrders = true;
    }
    // The grid layout over the sheets fills them in turn: in the order for cutting as well.
    if (tookOrders && severalSheets) orderSheetsForCutting(outcome.record);
    return outcome;
}

}  // namespace sheetnest
