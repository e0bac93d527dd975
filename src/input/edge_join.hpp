// Joining the edges of a part drawing end to end into chains.
//
// A chain starts with the first remaining edge and grows at its current end point: at every step
// it takes the first remaining edge, in list order, whose start or end lies within the join
// tolerance of that point, checking the edge's start before its end. Scanning the list for that
// edge after every join costs time quadratic in the number of edges; the joiner keeps the end
// points in a grid of cells instead and looks only at the cells around the current point, which
// gives the same edge at every step. Along each axis the cells are twice the tolerance wide for
// 2^48 cells either side of 0, then twice as wide for the next band, and so on, so that the
// rounding of a cell number stays far below a cell at any magnitude while the cells stay as fine
// as the coordinates allow: a drawing far from the origin, or one end point far from all others,
// never makes the cells of the rest coarse. An end point within the tolerance of a band's border
// is kept in the cells of both bands, so a look-up in its own band finds every end point that
// joins it.
//
// Edges of zero length (start and end the same point) join nothing and add nothing to a loop;
// the joiner leaves them out before it starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/point.hpp"
#include "input/dxf_records.hpp"

namespace sheetnest {

// Two end points join when strictly nearer than this.
constexpr double kJoinTolerance = 0.01;

class EdgeJoiner {
  public:
    // Takes a copy of the edges, keeping their list order; `tolerance` is the join distance.
    explicit EdgeJoiner(const EdgeList& edges, double tolerance = kJoinTolerance);

    // True when every edge has gone into a chain.
    bool done() const { return remaining_ == 0; }
    std::size_t remaining() const { return remaining_; }
    // The most end points any one cell holds before the first chain: what one look-up may cost.
    std::size_t fullestCell() const;

    // Joins the next chain into `chain` (with pushFront, so its first element is the point added
    // last), starting from the first remaining edge. Nothing happens when no edge is left. When
    // `used` is given, the list positions of the chain's edges are appended to it, in the order
    // in which they were joined (zero-length edges count in the positions but never appear).
    // When `reversed` is given, it gets one flag per joined edge: whether the chain runs through
    // the edge from its end to its start.
    void nextChain(PointList& chain, std::vector<std::size_t>* used = nullptr,
                   std::vector<bool>* reversed = nullptr);

  private:
    // A cell: its band and number along each axis.
    struct Cell {
        std::int64_t x;
        std::int64_t y;
        std::int32_t bandX;
        std::int32_t bandY;
        bool operator==(const Cell&) const = default;
    };
    // Where a coordinate lies along one axis: its band and cell number, and the other band it is
    // also kept in (the same band when it lies far from a border).
    struct AxisCell {
        std::int32_t band;
        std::int64_t index;
        std::int32_t otherBand;
        std::int64_t otherIndex;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    Cell cellOf(const Point& p) const;
    // The cell numbers along one axis, in band `band`, of every end point that can join a point
    // at `v`: one or two, three at most.
    std::pair<std::int64_t, std::int64_t> reachOf(std::int32_t band, double v) const;
    std::int32_t bandOf(double v) const;
    std::int64_t indexIn(std::int32_t band, double v) const;
    AxisCell axisCell(double v) const;
    // Appends the keys of the cells the end point `p` is kept in to `keys`, unless there already.
    void cellKeys(const Point& p, std::uint64_t (&keys)[8], int& count) const;
    static std::uint64_t keyOf(const Cell& c);
    // The slot of a key, or kNone; the slot of a key, made when missing.
    std::size_t findSlot(std::uint64_t key) const;
    std::size_t makeSlot(std::uint64_t key);
    // The first remaining edge in list order that touches `p`, or kNone.
    std::size_t firstTouching(const Point& p);

    double tolerance_;
    double cellSize_;    // of band 0
    double band0Limit_;  // coordinates of smaller magnitude lie in band 0
    std::vector<Edge> edges_;
    std::vector<bool> alive_;
    std::size_t remaining_ = 0;
    std::size_t firstAlive_ = 0;  // no remaining edge stands before this position
    // The cells as one table of open addressing: a slot holds a cell's key (a 64-bit mix of its
    // bands and numbers, 0 for an empty slot; cells whose keys agree share a slot, which costs
    // look-ups, never a join) and its run of edges in `members_`, of which the first `slotLive_`
    // may still be remaining.
    std::vector<std::uint64_t> slotKey_;
    std::vector<std::uint32_t> slotStart_;
    std::vector<std::uint32_t> slotLive_;
    std::vector<std::uint32_t> members_;
    std::size_t slotMask_ = 0;
    std::size_t fullest_ = 0;
};

// The plain form of the join: scans the list from its first edge after every join and removes
// the joined edges from it. Its cost is quadratic; it is the reference the joiner must agree with.
void chainLoopByScan(EdgeList& edges, PointList& chain);

}  // namespace sheetnest
