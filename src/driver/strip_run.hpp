// The strip compaction search over MPI processes: every process runs its own chain with a seed
// of its own, the processes meet at fixed move counts, and every few seconds (or, with a move
// budget, every fixed number of moves) the best layout of all is shared; a chain goes on from it
// once it compresses (or at once, when the chains follow the best).
//
// Over several sheets the sheets are the bins of one strip (SheetStrip): the search moves parts
// between them, empties the last sheet into the others when it can, and shortens the last.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "job/job.hpp"
#include "job/stock.hpp"
#include "placement/placement_record.hpp"
#include "search/orders/search_loop.hpp"

namespace sheetnest {

// Where the strip search stands, told to the master's progress line at every meeting of the
// processes.
struct StripProgress {
    double seconds = 0.0;        // the time budget of the whole run; 0 = none
    std::int64_t moves = 0;      // the move budget per process; 0 = none
    std::int64_t movesDone = 0;  // the master's chain's moves so far
    bool laidOut = false;        // a feasible layout is known (the figures below mean something)
    double length = 0.0;         // the used length of the best layout of all (of its last sheet)
    double efficiency = 0.0;     // of the whole layout
    std::int32_t sheets = 1;
    bool compressing = false;  // the last share of the budget, which only compresses
    bool finished = false;
};

struct StripRunSettings {
    double seconds = 60.0;   // wall time; <= 0 = none (then moves > 0)
    std::int64_t moves = 0;  // item moves per process; 0 = none
    std::uint64_t seed = 1;
    // The chains of several processes meet every `meetMoves` moves with a move budget (every
    // `timeMeetMoves` with a time budget) and share the best layout of all every `shareSeconds`
    // with a time budget, every `shareMoves` with a move budget (a multiple of meetMoves). A
    // chain alone checks its budget every `aloneMeetMoves`.
    std::int64_t meetMoves = 500;
    std::int64_t timeMeetMoves = 500;
    std::int64_t aloneMeetMoves = 500;
    double shareSeconds = 5.0;
    std::int64_t shareMoves = 50000;
    // Over several processes: whether exploring chains go on from the best of all too (else they
    // keep their own course, and only compressing chains take it), and the last share of the
    // budget that only compresses. Following pays with small budgets per process (60,000 moves)
    // and costs with larger ones (200,000 moves, a minute), so it is left to the benchmarks.
    bool follow = false;
    double compressionShare = 0.2;
    // Over several processes, when the chains do not follow: an exploring chain still goes on
    // from the best of all when its own best is longer by more than `adoptGap` of its length
    // (< 0 = never) or has not improved for `adoptStall` moves (0 = never).
    double adoptGap = -1.0;
    std::int64_t adoptStall = 0;
    // Over several processes: the exploration's shrink step of the last process as a multiple
    // of the first's (the steps between grow geometrically with the rank); 1 = all alike.
    double stepSpread = 1.0;
    // Over several processes: the processes work on chains in teams of this many
    // (StripOptions::teamSize; the last team may be smaller), not on a chain each; 1 = no teams.
    // A team of three makes the three passes of a separation iteration side by side: its chain
    // gets as far as one three times as long. 0 = by the process count (stripTeamOf).
    std::int32_t team = 0;
    bool teamPasses = true;  // teams split the passes of an iteration, not its items
    // A team in this many groups (0 = none; StripOptions::teamGroups): each group makes one pass
    // of every separation iteration, its processes moving different parts of it side by side.
    std::int32_t teamGroups = 0;
    Stock stock;  // the sheets; none means the job's one sheet
    // Asked at every meeting: true ends the search there (on every process together).
    std::function<bool()> stop;
    // The master's progress line; may be empty.
    std::function<void(const StripProgress&)> progress;
    // When set, told on the master at every meeting of the processes: the used length and the
    // efficiency of the best layout of all, with its record when it is new and the master holds
    // it (its own, or the one just shared), else null.
    std::function<void(double usedLength, double efficiency, const PlacementRecord* best)> watch;
};

struct StripRunOutcome {
    PlacementRecord record;  // the layout to write (meaningful on the master)
    bool fellBack = false;   // the strip layout failed the exact test; the start order's was taken
    std::int64_t moves = 0;  // of all processes together
    // Each improvement of the best layout of all processes, as the log tells it (on the master):
    // seconds since the start and the strip length.
    struct Improvement {
        double seconds;
        double length;
    };
    std::vector<Improvement> improvements;
};

// The seed of the chain of process `rank`: `seed` itself on process 0.
std::uint64_t chainSeed(std::uint64_t seed, std::int32_t rank);

// Processes per chain for a run of `processes`: `asked` when given (at most all of them). With
// none asked (0), teams of three on one strip from kTeamsFrom processes on, and a chain each
// below and over several sheets. Teams pay on a strip once there are enough of them that the
// chains still look at different layouts; over sheets the last sheet's length sits on plateaus
// set by which parts end there, and more chains draw the lower ones more often.
constexpr std::int32_t kTeamsFrom = 6;
std::int32_t stripTeamOf(std::int32_t asked, std::int32_t processes, bool severalSheets);

// Collective over MPI_COMM_WORLD. Reports (master only) one line per improvement of the best
// layout of all processes: the used length of the sheet and the efficiency (over several sheets:
// the sheets used, the last one's used length and the efficiency of the whole layout). On one
// sheet the record is the better of the strip layout and the grid bottom-left layout of the
// job's own part order it started from, the strip layout unless the other places more or is
// shorter; over several it is the strip layout. The strip layout must pass recordFeasible() and
// layoutFault() with the job's spacing and margin, else the grid layout of the job's part order
// (over the sheets) is taken.
StripRunOutcome runStripSearch(const Job& job, const StripRunSettings& settings, std::int32_t rank,
                               std::int32_t size, const Reporter& report, bool master);
// The same over the processes of `comm`; the benchmarks run single chains side by side on
// MPI_COMM_SELF.
StripRunOutcome runStripSearch(const Job& job, const StripRunSettings& settings, MPI_Comm comm,
                               const Reporter& report, bool master);

}  // namespace sheetnest
