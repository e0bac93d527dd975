// Whether a point lies in a loop or a part, whether a part's box lies in a rectangle, and whether
// two parts overlap. Each test puts its cheap rejection first: boxes before vertices, coordinate
// ranges before products.
#include <cmath>

#include "geometry/part.hpp"
#include "geometry/polygon.hpp"
#include "placement/tolerances.hpp"

namespace sheetnest {

namespace {

// One edge of the ray cast from p towards +x: true when the edge from pi to pj crosses it.
inline bool crosses(const Point& pi, const Point& pj, const Point& p) {
    // An end at exactly p's height counts as not above it, so two edges that meet there are not
    // both counted: with p.y = 1, the edge from y 0 to 1 is passed over and the one from 1 to 2
    // goes on. Level edges always stop here, which keeps the division below from being by zero.
    if ((pi.y > p.y) == (pj.y > p.y)) return false;
    if (std::fabs(pi.x - pj.x) < kVerticalEdgeTolerance) return p.x < pi.x;
    // The edge's line solved for x at p's height: from (1, 0) to (3, 4) with p.y = 1, k is -4 and
    // crossX is 1.5.
    const double k = (pj.x - pi.x) * pi.y - (pj.y - pi.y) * pi.x;
    const double crossX = -((pi.x - pj.x) * p.y + k) / (pj.y - pi.y);
    return crossX > p.x;
}

}  // namespace

bool Polygon::containsPoint(const Point& p) const {
    // Relies on the stored box matching the points; a stale one would turn away points that lie
    // inside.
    if (p.x < xMin || p.x > xMax || p.y < yMin || p.y > yMax) return false;
    const std::size_t n = points.size();
    if (n == 0) return false;
    const Point* v = points.data();
    // An odd number of crossings means inside. As a crossing must lie strictly right of p, a point
    // on the left side of an upright rectangle counts as inside and one on its right side as
    // outside.
    bool inside = false;
    for (std::size_t i = 0; i + 1 < n; ++i)
        inside ^= crosses(v[i], v[i + 1], p);
    inside ^= crosses(v[n - 1], v[0], p);
    return inside;
}

bool Polygon::containsAllVertices(const Polygon& other) const {
    for (const Point& v : other.points) {
        if (!containsPoint(v)) return false;
    }
    return true;
}

bool Part::insideBox(double bxMin, double bxMax, double byMin, double byMax, double touch) const {
    return boxInside(outLoop.box(), Box{bxMin, bxMax, byMin, byMax}, touch);
}

bool loopEdgesMeet(const Polygon& a, const Polygon& b) {
    const std::size_t na = a.points.size();
    const std::size_t nb = b.points.size();
    for (std::size_t i = 0; i < na; ++i) {
        const Point& a1 = a.points[i];
        const Point& a2 = a.points[i + 1 == na ? 0 : i + 1];
        const double aMaxX = a1.x > a2.x ? a1.x : a2.x;
        const double aMinX = a1.x < a2.x ? a1.x : a2.x;
        const double aMaxY = a1.y > a2.y ? a1.y : a2.y;
        const double aMinY = a1.y < a2.y ? a1.y : a2.y;
        // Every edge of b lies in b's box: an edge of a whose range misses that box meets none.
        if (aMaxX < b.xMin || aMinX > b.xMax || aMaxY < b.yMin || aMinY > b.yMax) continue;
        const double dax = a2.x - a1.x;
        const double day = a2.y - a1.y;
        for (std::size_t j = 0; j < nb; ++j) {
            const Point& b1 = b.points[j];
            const Point& b2 = b.points[j + 1 == nb ? 0 : j + 1];
            const double bMaxX = b1.x > b2.x ? b1.x : b2.x;
            const double bMinX = b1.x < b2.x ? b1.x : b2.x;
            if (aMaxX < bMinX || aMinX > bMaxX) continue;
            const double bMaxY = b1.y > b2.y ? b1.y : b2.y;
            const double bMinY = b1.y < b2.y ? b1.y : b2.y;
            if (aMaxY < bMinY || aMinY > bMaxY) continue;
            // The signs tell on which side of a's line b's ends lie. For a from (0, 0) to (2, 0)
            // and b from (1, -1) to (1, 1) they are -2 and 2, so b reaches across; d1 and d2 ask
            // the same of a's ends. A zero counts as meeting, so edges that only touch meet, as do
            // collinear ones whose ranges overlap.
            const double c1 = (b1.y - a1.y) * dax - (b1.x - a1.x) * day;
            const double c2 = (b2.y - a1.y) * dax - (b2.x - a1.x) * day;
            if (!(c1 * c2 <= 0)) continue;
            const double dbx = b2.x - b1.x;
            const double dby = b2.y - b1.y;
            const double d1 = (a1.y - b1.y) * dbx - (a1.x - b1.x) * dby;
            const double d2 = (a2.y - b1.y) * dbx - (a2.x - b1.x) * dby;
            if (d1 * d2 <= 0) return true;
        }
    }
    return false;
}

bool Part::outerEdgesMeet(const Part& other) const {
    return loopEdgesMeet(outLoop, other.outLoop);
}

bool Part::outerLoopsApart(const Part& other, double touch) const {
    return loopsApart(outLoop, other.outLoop, touch);
}

bool loopsApart(const Polygon& a, const Polygon& b, double touch) {
    std::int32_t witness = -1;
    return loopsApartNoting(a, b, witness, touch);
}

// The witness is the index of a vertex of a found inside b. It stays -1 when the loops are apart,
// and also when only a vertex of b or an edge crossing shows that they are not.
bool loopsApartNoting(const Polygon& a, const Polygon& b, std::int32_t& witness, double touch) {
    witness = -1;
    if (outerBoxesApart(a, b, touch)) return true;
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        if (b.containsPoint(a.points[i])) {
            witness = static_cast<std::int32_t>(i);
            return false;
        }
    }
    for (const Point& v : b.points) {
        if (a.containsPoint(v)) return false;
    }
    // Needed for loops that cross with no vertex inside the other, such as two long bars laid as a
    // plus.
    return !loopEdgesMeet(a, b);
}

// A part lying in the other's hole fails the outer loop test, so the holes of both are tried
// before the pair counts as overlapping.
bool Part::doesNotOverlap(const Part& other, double touch) const {
    if (outerLoopsApart(other, touch)) return true;
    for (const Polygon& hole : innerLoops) {
        if (hole.containsAllVertices(other.outLoop)) return true;
    }
    for (const Polygon& hole : other.innerLoops) {
        if (hole.containsAllVertices(outLoop)) return true;
    }
    return false;
}

bool Part::contains(const Point& p) const {
    if (!outLoop.containsPoint(p)) return false;
    for (const Polygon& hole : innerLoops) {
        if (hole.containsPoint(p)) return false;
    }
    return true;
}

}  // namespace sheetnest
