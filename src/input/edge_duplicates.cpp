#include "input/edge_duplicates.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

namespace sheetnest {

namespace {

// Pair tests the search for copies makes at most; beyond it the remaining edges are kept as they
// are (a drawing of that many edges through one point is no shop drawing).
constexpr std::int64_t kMaxCopyTests = 30000000;

bool zeroLength(const Edge& e) {
    return e.start.x == e.end.x && e.start.y == e.end.y;
}

bool sameEdge(const Edge& a, const Edge& b, double tolerance) {
    return (a.start.isWithin(b.start, tolerance) && a.end.isWithin(b.end, tolerance)) ||
           (a.start.isWithin(b.end, tolerance) && a.end.isWithin(b.start, tolerance));
}

Point middleOf(const Edge& e) {
    return {(e.start.x + e.end.x) / 2, (e.start.y + e.end.y) / 2};
}

}  // namespace

std::vector<char> repeatedEdges(const std::vector<Edge>& edges, double tolerance) {
    std::vector<char> repeated(edges.size(), 0);
    if (!(tolerance > 0) || !std::isfinite(tolerance)) return repeated;
    // The first copy of each edge by its middle: two copies' middles lie within the tolerance.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> original(edges.size(), kNone);
    PointCells middles(tolerance);
    std::int64_t tests = 0;
    bool any = false;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        // An edge within twice the tolerance of its own length joins at both ends to the same
        // points: which end matches which is not clear, and such an edge is never taken as a copy.
        if (!(e.start.distance(e.end) > 2 * tolerance)) continue;
        const Point m = middleOf(e);
        if (tests <= kMaxCopyTests) {
            middles.visit(m, [&](std::size_t k) {
                if (++tests > kMaxCopyTests) return true;
                if (!sameEdge(edges[k], e, tolerance)) return false;
                original[i] = k;
                return true;
            });
        }
        if (original[i] != kNone) {
            repeated[i] = 1;
            any = true;
        } else {
            middles.add(m, i);
        }
    }
    if (!any) return repeated;

    // The ends of the edges kept, to count how many meet at a point.
    PointCells ends(tolerance);
    std::vector<Point> endAt;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (repeated[i] || zeroLength(edges[i])) continue;
        for (const Point& p : {edges[i].start, edges[i].end}) {
            ends.add(p, endAt.size());
            endAt.push_back(p);
        }
    }
    const auto endsAt = [&](const Point& p) {
        std::size_t count = 0;
        ends.visit(p, [&](std::size_t k) {
            if (endAt[k].isWithin(p, tolerance)) ++count;
            return false;
        });
        return count;
    };
    // A copy whose original would be left with an odd number of ends at one of its points is
    // needed to close a contour: every copy of that edge is kept.
    std::vector<char> keepCopies(edges.size(), 0);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const std::size_t k = original[i];
        if (k == kNone || keepCopies[k]) continue;
        if (endsAt(edges[k].start) % 2 != 0 || endsAt(edges[k].end) % 2 != 0) keepCopies[k] = 1;
    }
    for (std::size_t i = 0; i < edges.size(); ++i)
        if (original[i] != kNone && keepCopies[original[i]]) repeated[i] = 0;
    return repeated;
}

}  // namespace sheetnest
