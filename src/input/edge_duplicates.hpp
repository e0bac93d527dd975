// Entities drawn twice. Shop drawings often hold the same line, arc, circle or closed polyline two
// or more times over, one copy on top of the other; joined end to end, the copies would make a
// contour that runs round twice (twice the area) or a hole subtracted twice. Before the edges are
// joined, an edge whose two ends lie within the join tolerance of the two ends of an earlier edge
// (in either direction) is taken as a copy of it and left out, when both are longer than twice
// the tolerance (shorter ones join at both ends to the same points).
//
// Copies are kept where leaving them out would leave an odd number of edge ends at one of their
// end points: two outlines drawn each with its own LINEs along a common side share that side
// twice, and each needs its copy to close.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "input/dxf_records.hpp"

namespace sheetnest {

// Points (by number) kept in square cells twice a tolerance wide: every point within the
// tolerance of a point lies in its cell or in one of the eight around it.
class PointCells {
  public:
    explicit PointCells(double tolerance) : cell_(2 * tolerance) {}

    std::pair<std::int64_t, std::int64_t> cellOf(const Point& p) const {
        return {indexOf(p.x), indexOf(p.y)};
    }
    void add(const Point& p, std::size_t item) { cells_[keyOf(cellOf(p))].push_back(item); }
    // Calls f(item) for the items of the 3 x 3 cells around `p` until f returns true.
    template <typename F>
    void visit(const Point& p, F f) const {
        const auto [cx, cy] = cellOf(p);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                const auto found = cells_.find(keyOf({cx + dx, cy + dy}));
                if (found == cells_.end()) continue;
                for (const std::size_t item : found->second)
                    if (f(item)) return;
            }
    }

  private:
    std::int64_t indexOf(double v) const {
        const double q = std::floor(v / cell_);
        // Far beyond any drawing's extent: such points share the outermost cells.
        if (!(q > -1e18)) return -1000000000000000000;
        if (!(q < 1e18)) return 1000000000000000000;
        return static_cast<std::int64_t>(q);
    }
    using Key = std::pair<std::int64_t, std::int64_t>;
    struct KeyHash {
        std::size_t operator()(const Key& c) const {
            std::uint64_t h = static_cast<std::uint64_t>(c.first) * 0x9E3779B97F4A7C15ULL ^
                              static_cast<std::uint64_t>(c.second) * 0xC2B2AE3D27D4EB4FULL;
            h ^= h >> 31;
            return static_cast<std::size_t>(h);
        }
    };
    static Key keyOf(Key c) { return c; }

    double cell_;
    std::unordered_map<Key, std::vector<std::size_t>, KeyHash> cells_;
};

// One flag per edge: true for a copy of an earlier edge that is to be left out. Edges no longer
// than twice the tolerance are never flagged, nor taken as the first copy of another.
std::vector<char> repeatedEdges(const std::vector<Edge>& edges, double tolerance);

}  // namespace sheetnest
