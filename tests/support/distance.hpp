// Distances between loops and parts for the tests, by plain formulas that share nothing with the
// placement's tests or the offsetter: point-to-segment distances, a crossing test by orientation
// signs, and a winding-number point test (not the even-odd ray cast of placement).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "geometry/point.hpp"
#include "geometry/polygon.hpp"

namespace sheetnest::testing {

inline double pointSegmentDistance(const Point& p, const Point& a, const Point& b) {
    const double ux = b.x - a.x;
    const double uy = b.y - a.y;
    const double length2 = ux * ux + uy * uy;
    double t = 0.0;
    if (length2 > 0) t = std::clamp(((p.x - a.x) * ux + (p.y - a.y) * uy) / length2, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * ux), p.y - (a.y + t * uy));
}

inline double cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// 0 when the segments cross; else the least distance between them.
inline double segmentDistance(const Point& a1, const Point& a2, const Point& b1, const Point& b2) {
    const double d1 = cross(a1, a2, b1);
    const double d2 = cross(a1, a2, b2);
    const double d3 = cross(b1, b2, a1);
    const double d4 = cross(b1, b2, a2);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return 0.0;
    return std::min({pointSegmentDistance(a1, b1, b2), pointSegmentDistance(a2, b1, b2),
                     pointSegmentDistance(b1, a1, a2), pointSegmentDistance(b2, a1, a2)});
}

inline double loopDistance(const Polygon& a, const Polygon& b) {
    double best = std::numeric_limits<double>::infinity();
    const std::size_t na = a.points.size();
    const std::size_t nb = b.points.size();
    for (std::size_t i = 0; i < na; ++i) {
        for (std::size_t j = 0; j < nb; ++j) {
            best = std::min(best, segmentDistance(a.points[i], a.points[(i + 1) % na], b.points[j],
                                                  b.points[(j + 1) % nb]));
        }
    }
    return best;
}

inline double pointLoopDistance(const Point& p, const Polygon& loop) {
    double best = std::numeric_limits<double>::infinity();
    const std::size_t n = loop.points.size();
    for (std::size_t i = 0; i < n; ++i)
        best = std::min(best, pointSegmentDistance(p, loop.points[i], loop.points[(i + 1) % n]));
    return best;
}

// The winding number of the loop about p (0 = outside); p on the loop gives either answer.
inline int windingNumber(const Polygon& loop, const Point& p) {
    int w = 0;
    const std::size_t n = loop.points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = loop.points[i];
        const Point& b = loop.points[(i + 1) % n];
        if (a.y <= p.y) {
            if (b.y > p.y && cross(a, b, p) > 0) ++w;
        } else if (b.y <= p.y && cross(a, b, p) < 0) {
            --w;
        }
    }
    return w;
}

// A part as the tests see it: its outline and holes.
struct Shape {
    Polygon outline;
    std::vector<Polygon> holes;
};

inline bool inMaterial(const Shape& s, const Point& p) {
    if (windingNumber(s.outline, p) == 0) return false;
    for (const Polygon& hole : s.holes) {
        if (windingNumber(hole, p) != 0) return false;
    }
    return true;
}

inline std::vector<const Polygon*> loopsOf(const Shape& s) {
    std::vector<const Polygon*> loops = {&s.outline};
    for (const Polygon& hole : s.holes)
        loops.push_back(&hole);
    return loops;
}

// The distance between two parts' material: 0 when they overlap or touch, else the least
// distance between their loops.
inline double shapeDistance(const Shape& a, const Shape& b) {
    for (const Polygon* loop : loopsOf(a)) {
        for (const Point& v : loop->points)
            if (inMaterial(b, v)) return 0.0;
    }
    for (const Polygon* loop : loopsOf(b)) {
        for (const Point& v : loop->points)
            if (inMaterial(a, v)) return 0.0;
    }
    double best = std::numeric_limits<double>::infinity();
    for (const Polygon* la : loopsOf(a)) {
        for (const Polygon* lb : loopsOf(b))
            best = std::min(best, loopDistance(*la, *lb));
    }
    return best;
}

}  // namespace sheetnest::testing
