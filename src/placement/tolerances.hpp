// The fixed tolerances of the overlap tests, and the box tests shared with the fast trial path.
#pragma once

#include <cmath>
#include <cstdint>

#include "geometry/polygon.hpp"

namespace sheetnest {

inline constexpr double kBoxTolerance = 1e-5;            // every box side comparison
inline constexpr double kVerticalEdgeTolerance = 1e-15;  // an edge this narrow in x is vertical

// True when box b lies inside the rectangle r, each side allowed to stick out by less than the box
// tolerance; the sides are tested right, left, top, bottom.
inline bool boxInside(const Box& b, const Box& r) {
    return (b.xMax < r.xMax || std::fabs(b.xMax - r.xMax) < kBoxTolerance) &&
           (b.xMin > r.xMin || std::fabs(b.xMin - r.xMin) < kBoxTolerance) &&
           (b.yMax < r.yMax || std::fabs(b.yMax - r.yMax) < kBoxTolerance) &&
           (b.yMin > r.yMin || std::fabs(b.yMin - r.yMin) < kBoxTolerance);
}

// True when box a and box b are apart: touching, or overlapping by less than the box tolerance,
// counts as apart.
inline bool boxesApart(const Box& a, const Box& b) {
    const auto near = [](double u, double v) { return std::fabs(u - v) < kBoxTolerance; };
    return a.xMin > b.xMax || near(a.xMin, b.xMax) || a.xMax < b.xMin || near(a.xMax, b.xMin) ||
           a.yMin > b.yMax || near(a.yMin, b.yMax) || a.yMax < b.yMin || near(a.yMax, b.yMin);
}
// The same test on the boxes of two outer loops.
inline bool outerBoxesApart(const Polygon& a, const Polygon& b) {
    return boxesApart(a.box(), b.box());
}
// True when the two outer loops do not overlap: boxes first, then vertices, then edges.
bool loopsApart(const Polygon& a, const Polygon& b);
// The same answer; when a vertex of a inside b settles it, that vertex's index goes to `witness`
// (else -1).
bool loopsApartNoting(const Polygon& a, const Polygon& b, std::int32_t& witness);
// True when some edge of loop a meets some edge of loop b; touching counts as meeting.
bool loopEdgesMeet(const Polygon& a, const Polygon& b);

}  // namespace sheetnest
