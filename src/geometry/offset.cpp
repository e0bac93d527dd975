// The offset is Clipper's (version 1, Debian's libpolyclipping): its offsetter unions the pushed
// edges and joins of all loops in one pass, so self-overlaps at concave corners, holes that close
// up or split, and cavities that the grown outline closes off all come out as clean loops. It
// works on integer coordinates: the part is scaled by a power of two (exact) so that its largest
// coordinate is about 2^42, and the distance is raised by a few integer units to cover what the
// rounding of the input and output vertices, and the offsetter's shortcut at nearly straight
// vertices, can take away.
//
// The offsetter is only sure for loops that do not cross themselves, so the outline is first
// split into such loops (its non-zero region, which holds the even-odd region placement tests
// with), and an outline without area, or one whose grown loop does not reach the distance
// beyond every side of its box, gets its grown box instead.
#include "geometry/offset.hpp"

#include <algorithm>
#include <clipper.hpp>
#include <cmath>
#include <vector>

namespace sheetnest {

namespace {

namespace cl = ClipperLib;

// Rounding each input and output vertex moves an edge by under 0.71 units, and a vertex whose
// edges turn by less than one unit's worth gets one point instead of a miter (under 1 unit off):
// 8 units more than asked covers all of it.
constexpr double kSafetyUnits = 8.0;
constexpr int kTargetBits = 42;

double largestMagnitude(const Part& part, double distance) {
    double m = distance;
    const auto widen = [&m](const Polygon& loop) {
        for (const Point& p : loop.points)
            m = std::max({m, std::fabs(p.x), std::fabs(p.y)});
    };
    widen(part.outLoop);
    for (const Polygon& hole : part.innerLoops)
        widen(hole);
    return m;
}

// 2^k with largest * 2^k in [2^(target-1), 2^target).
double scaleFor(double largest) {
    int exponent = 0;
    std::frexp(largest, &exponent);  // largest = f * 2^exponent, f in [0.5, 1)
    return std::ldexp(1.0, kTargetBits - exponent);
}

double signedArea(const Polygon& loop) {
    const std::size_t n = loop.points.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = loop.points[i];
        const Point& b = loop.points[i + 1 == n ? 0 : i + 1];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5 * sum;
}

// The loop in integer units, turning counter-clockwise when `outer`, clockwise otherwise.
cl::Path toPath(const Polygon& loop, double scale, bool outer) {
    cl::Path path;
    path.reserve(loop.points.size());
    for (const Point& p : loop.points)
        path.emplace_back(std::llround(p.x * scale), std::llround(p.y * scale));
    if ((signedArea(loop) > 0) != outer) std::reverse(path.begin(), path.end());
    return path;
}

Polygon toPolygon(const cl::Path& path, double scale) {
    std::vector<Point> points;
    points.reserve(path.size());
    for (const cl::IntPoint& p : path)
        points.emplace_back(static_cast<double>(p.X) / scale, static_cast<double>(p.Y) / scale);
    Polygon loop;
    loop.setPoints(static_cast<std::int32_t>(points.size()), points.data());
    return loop;
}

// Whether the grown loop's box holds the outline's box moved out by the distance on every side.
bool reachesAround(const cl::Path& grown, const Polygon& outline, double distance, double scale) {
    cl::cInt x0 = grown[0].X, x1 = grown[0].X, y0 = grown[0].Y, y1 = grown[0].Y;
    for (const cl::IntPoint& p : grown) {
        x0 = std::min(x0, p.X);
        x1 = std::max(x1, p.X);
        y0 = std::min(y0, p.Y);
        y1 = std::max(y1, p.Y);
    }
    const double reach = distance * scale;
    return static_cast<double>(x0) <= outline.xMin * scale - reach &&
           static_cast<double>(x1) >= outline.xMax * scale + reach &&
           static_cast<double>(y0) <= outline.yMin * scale - reach &&
           static_cast<double>(y1) >= outline.yMax * scale + reach;
}

// The outline's box moved out by the distance and the same safety as the loops get.
Polygon grownBox(const Part& part, double distance, double scale) {
    const Box b = part.outLoop.box();
    distance += kSafetyUnits / scale;
    const double x0 = b.xMin - distance;
    const double x1 = b.xMax + distance;
    const double y0 = b.yMin - distance;
    const double y1 = b.yMax + distance;
    const Point corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    Polygon loop;
    loop.setPoints(4, corners);
    return loop;
}

}  // namespace

Part offsetPart(const Part& part, double distance) {
    if (part.outLoop.points.empty()) {
        Part nothing;  // parts without an outline never reach a job; this one stays empty
        nothing.partNo = part.partNo;
        return nothing;
    }
    Part grown(part);
    grown.innerLoops.clear();

    const double scale = scaleFor(largestMagnitude(part, distance));
    cl::Paths outline;
    cl::SimplifyPolygon(toPath(part.outLoop, scale, true), outline, cl::pftNonZero);
    cl::ClipperOffset offsetter(2.0);
    offsetter.AddPaths(outline, cl::jtMiter, cl::etClosedPolygon);
    for (const Polygon& hole : part.innerLoops) {
        if (!hole.points.empty())
            offsetter.AddPath(toPath(hole, scale, false), cl::jtMiter, cl::etClosedPolygon);
    }
    cl::PolyTree tree;
    offsetter.Execute(tree, distance * scale + kSafetyUnits);

    if (!outline.empty() && tree.ChildCount() == 1 &&
        reachesAround(tree.Childs[0]->Contour, part.outLoop, distance, scale)) {
        const cl::PolyNode& outer = *tree.Childs[0];
        grown.outLoop = toPolygon(outer.Contour, scale);
        // Holes go in at the front: in reverse, so the list walks them in Clipper's order. A
        // hole with material inside it cannot come from one outline with holes; were it to, the
        // hole is left out, which only takes room away.
        for (auto it = outer.Childs.rbegin(); it != outer.Childs.rend(); ++it) {
            if ((*it)->ChildCount() == 0)
                grown.innerLoops.pushFront(toPolygon((*it)->Contour, scale));
        }
    } else {
        grown.outLoop = grownBox(part, distance, scale);
    }
    grown.refreshBox();
    return grown;
}

}  // namespace sheetnest
