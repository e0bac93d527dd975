// The touching rule of every overlap test, and the box tests shared with the fast trial path.
//
// Parts may touch. Two parts touch when the material they share is no thicker than the touch
// depth, kTouchRelative of the job's size (the larger of the sheet's sides and the largest part);
// a thicker common region is an overlap. The placement's box tests, the strip search's region
// tests and the final check before writing all take this one depth, so that what one lays out as
// touching the others pass. It is far above the rounding of the placement's arithmetic (a few
// 1e-16 of the coordinates per step) and far below any real overlap or drawing noise: parts
// whose drawings are noisy are kept apart by the exact tests, not let overlap by the noise.
#pragma once

#include <cmath>
#include <cstdint>

#include "geometry/polygon.hpp"

namespace sheetnest {

inline constexpr double kTouchRelative = 2e-12;
inline constexpr double kVerticalEdgeTolerance = 1e-15;  // an edge this narrow in x is vertical

// The touch depth of a job of size `scale`.
inline double touchDepth(double scale) {
    return kTouchRelative * scale;
}

// True when box b lies inside the rectangle r, each side allowed to stick out by less than the
// touch depth `touch`; the sides are tested right, left, top, bottom.
inline bool boxInside(const Box& b, const Box& r, double touch) {
    return (b.xMax < r.xMax || std::fabs(b.xMax - r.xMax) < touch) &&
           (b.xMin > r.xMin || std::fabs(b.xMin - r.xMin) < touch) &&
           (b.yMax < r.yMax || std::fabs(b.yMax - r.yMax) < touch) &&
           (b.yMin > r.yMin || std::fabs(b.yMin - r.yMin) < touch);
}

// True when box a and box b are apart: touching, or overlapping by less than the touch depth,
// counts as apart.
inline bool boxesApart(const Box& a, const Box& b, double touch) {
    const auto near = [touch](double u, double v) { return std::fabs(u - v) < touch; };
    return a.xMin > b.xMax || near(a.xMin, b.xMax) || a.xMax < b.xMin || near(a.xMax, b.xMin) ||
           a.yMin > b.yMax || near(a.yMin, b.yMax) || a.yMax < b.yMin || near(a.yMax, b.yMin);
}
// The same test on the boxes of two outer loops.
inline bool outerBoxesApart(const Polygon& a, const Polygon& b, double touch) {
    return boxesApart(a.box(), b.box(), touch);
}
// True when the two outer loops do not overlap: boxes first, then vertices, then edges.
bool loopsApart(const Polygon& a, const Polygon& b, double touch);
// The same answer; when a vertex of a inside b settles it, that vertex's index goes to `witness`
// (else -1).
bool loopsApartNoting(const Polygon& a, const Polygon& b, std::int32_t& witness, double touch);
// True when some edge of loop a meets some edge of loop b; touching counts as meeting.
bool loopEdgesMeet(const Polygon& a, const Polygon& b);

}  // namespace sheetnest
