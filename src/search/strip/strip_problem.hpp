// The plain values of the strip compaction search: the shapes to lay out, the strip, the result
// and the options. Nothing here knows about jobs, files or processes.
//
// The strip is x >= 0, 0 <= y <= width; the search minimises the used length, the largest x any
// placed shape's extent reaches. The engine takes every shape as the region that must not overlap
// another, and its extent (the outline unless given) as what must stay in the strip: a caller
// that wants a spacing D between parts hands in outlines grown by D/2 and holes shrunk by D/2,
// with the part's own outline as the extent, and a strip narrowed (and shifted back afterwards)
// for a margin. Nothing in the engine assumes the shapes are the raw parts.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/point.hpp"

namespace sheetnest {

struct StripShape {
    std::vector<Point> outline;  // a simple loop, either direction
    std::vector<std::vector<Point>>
        holes;  // simple loops inside the outline, apart from each other
    // The orientations the shape may take (see kMirroredTurn); empty means {0}.
    std::vector<double> anglesDeg;
    // The loop whose box stays in the strip and whose largest x is the shape's reach along it;
    // empty means the outline. It lies within the outline (a grown shape's part).
    std::vector<Point> extent;
};

// One of several rectangles laid end to end along the strip (the sheets of a job, say): an item
// that lies in a bin lies wholly inside [x0, x0 + length] x [0, width]. Bins come in the order of
// x0, apart from each other by more than any shape's size, so that items of two bins never meet;
// only the last may be endless (length infinite).
struct StripBin {
    double x0 = 0.0;
    double length = 0.0;
    double width = 0.0;
};

struct StripProblem {
    std::vector<StripShape> items;
    double width = 0.0;  // with bins: the largest of their widths
    // None: the one strip x >= 0, 0 <= y <= width. Several: every item lies in one of them, and
    // the used length (the largest x reached) counts the bins before the last used one whole.
    std::vector<StripBin> bins = {};
    // Walls across the strip (no bins): increasing x > 0. An item's extent may lie on either side
    // of a wall but not across it, so that sheets of one width laid end to end without gaps are
    // one strip; a wall also parts the items on its two sides, whose regions may then meet.
    std::vector<double> walls = {};
};

// An orientation below kMirroredTurn turns the shape by that many degrees counter-clockwise; one
// of kMirroredTurn or more reflects it first, (x, y) -> (-x, y), then turns it by the rest, so
// that a shape that may be mirrored simply has further orientations. Orientations of 360 degrees
// or more never mean a plain turn.
inline constexpr double kMirroredTurn = 360.0;
inline bool isMirroredTurn(double angleDeg) {
    return angleDeg >= kMirroredTurn;
}
// The turn of orientation `angleDeg` after its reflection, if any: degrees counter-clockwise.
inline double turnOf(double angleDeg) {
    return isMirroredTurn(angleDeg) ? angleDeg - kMirroredTurn : angleDeg;
}

// A placed point is A(angleDeg) * p + (dx, dy), A the orientation's map: R(angleDeg) for a plain
// turn, R(angleDeg - kMirroredTurn) * M for a mirrored one; stripOrient() is that map.
struct StripPlacement {
    double angleDeg = 0.0;
    double dx = 0.0;
    double dy = 0.0;
};

struct StripLayout {
    double length = 0.0;  // the largest x any placed shape's extent reaches
    std::vector<StripPlacement> items;
};

struct StripOptions {
    std::uint64_t seed = 1;
    double seconds = 60.0;   // wall time; <= 0 means no time limit (then moves must be > 0)
    std::int64_t moves = 0;  // work budget in item moves; 0 = none
    // Item moves between two calls of the exchange hook. With a move budget every process calls
    // it at the same counts, so runs repeat exactly for a given seed and process count.
    std::int64_t exchangeMoves = 20000;
    double compressionShare = 0.2;  // the last share of the budget that only compresses
    double exploreRatio = 0.001;    // the exploration's shrink step, a share of the length
    // Whether an exploring chain goes on from a shorter layout the exchange brings (a compressing
    // one always does): chains that follow the best of all try its next length side by side.
    bool followWhileExploring = false;
    // Whether an exploring chain that does not follow still takes a shorter layout the exchange
    // brings: when its own best is longer than it by more than `adoptGap` of its length (< 0 =
    // never), or when its best has not improved for `adoptStall` moves (0 = never). Chains that
    // still gain keep their own course; those left behind or stuck go on from the best of all.
    double adoptGap = -1.0;
    std::int64_t adoptStall = 0;
    // Several processes on one chain (teamSize > 1, with StripHooks::gather): every process
    // holds the same layout and takes the same steps (the seed must be the same on all); in each
    // round of a separation the processes move different colliding items side by side (or, when
    // fewer collide, try the same item with samples of their own), and every process applies the
    // moves that still lower their items' overlap once the others are made. Time is the clock of
    // process 0, so that every decision is the same on all; the move budget counts rounds.
    std::int32_t teamRank = 0;
    std::int32_t teamSize = 1;
    // A team that splits the passes of each separation iteration instead of its items: every
    // process makes its own passes from the same layout (its share of the passes one process
    // makes, at least one), and the team goes on from the least overlapping of all
    // (StripHooks::broadcast brings it). A round counts as the most moves a process made in it.
    bool teamPasses = false;
    // A team in this many groups (0 = none; with StripHooks::broadcast): each group makes one
    // pass of each separation iteration, its processes splitting the pass's items, and the team
    // goes on from the best group's layout. It takes the place of teamPasses. With
    // StripHooks::groupPost and groupTake the groups' rounds meet within each group, each move
    // found while the round before is still on its way, and a pass counts as many moves as the
    // group with the most rounds made.
    std::int32_t teamGroups = 0;
    // A layout to start from besides the search's own bottom-left one (no items = none): its
    // overlaps, if any, are removed first, and the shorter feasible of the two is the start.
    StripLayout start;
};

// What the exchange hook returns: the layout to go on from (the best of all processes, or the
// caller's own) and whether every process stops now.
struct StripExchange {
    StripLayout best;
    bool stop = false;
};

// What one process of a team found in a round: the item it moved (-1 = none), the pose and its
// weighted overlap there, process 0's clock, and the round's number as a check that the processes
// keep in step. Sent as kTeamSlotValues doubles.
struct StripTeamSlot {
    double item = -1.0;
    double frame = 0.0;
    double x = 0.0;
    double y = 0.0;
    double cost = 0.0;
    double clock = 0.0;
    double round = 0.0;
};
inline constexpr int kTeamSlotValues = 7;
static_assert(sizeof(StripTeamSlot) == kTeamSlotValues * sizeof(double));

struct StripHooks {
    // An improvement of this process's best feasible layout: seconds since the start, length.
    std::function<void(double seconds, double length)> improved;
    // Called by every process at the same move counts with its best feasible layout and whether
    // its own budget is spent. Without it the search stops on its own budget.
    std::function<StripExchange(const StripLayout& mine, bool budgetSpent)> exchange;
    // With a team: every process's slot of this round, in the order of the processes, into `all`
    // (teamSize of them). Called by every process of the team at the same rounds.
    std::function<void(const StripTeamSlot& mine, StripTeamSlot* all)> gather;
    // With a team that splits passes: `count` values of process `root` to every process.
    std::function<void(double* values, int count, int root)> broadcast;
    // With a team in groups (optional, both or neither): the rounds of a group, a step apart.
    // groupPost sends this process's slot of its group's next round to the group and returns
    // at once; groupTake gives every slot of the oldest round posted and not yet taken, in the
    // order of the group's processes, into `all` (the group's size of them), and waits for them
    // if need be. The search posts a round before it takes the one before, so at most two are
    // under way. Without them the rounds of the groups meet over `gather`.
    std::function<void(const StripTeamSlot& mine)> groupPost;
    std::function<void(StripTeamSlot* all)> groupTake;
};

// Work done, for the benchmarks.
struct StripCounters {
    std::int64_t moves = 0;             // items moved by the separation
    std::int64_t evaluations = 0;       // candidate placements scored
    std::int64_t collisionQueries = 0;  // shape pairs tested past their boxes
    std::int64_t separations = 0;       // overlap-removal attempts
    std::int64_t successes = 0;         // of which ended without overlap
};

}  // namespace sheetnest
