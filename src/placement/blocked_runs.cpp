#include "placement/blocked_runs.hpp"

#include <cmath>
#include <limits>

#include "placement/tolerances.hpp"

namespace sheetnest {

bool sideWithin(double low, double high, double rLow, double rHigh) {
    return (high < rHigh || std::fabs(high - rHigh) < kBoxTolerance) &&
           (low > rLow || std::fabs(low - rLow) < kBoxTolerance);
}

namespace {

// The first row in [from, to) at which `passes` turns true, for a predicate that is false and
// then true along the rows (to when it never does).
template <typename Predicate>
std::int64_t firstRowWhere(std::int64_t from, std::int64_t to, Predicate passes) {
    while (from < to) {
        const std::int64_t mid = from + (to - from) / 2;
        if (passes(mid)) {
            to = mid;
        } else {
            from = mid + 1;
        }
    }
    return from;
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// How far the point p can move along +y (dir = 1) or -y (dir = -1) while it stays further than
// r from every edge of `loop`; 0 when it is not that far at the start. Each edge is widened to
// a region that holds every point within r of it: the band within r of its line, cut to its box
// grown by r. Rounding of the band's ends is far below r, so the region is still wider than the
// edge's r-neighbourhood for any r used here.
double clearance(const Polygon& loop, double px, double py, double dir, double r) {
    double best = kInfinity;
    const std::size_t n = loop.points.size();
    for (std::size_t e = 0; e < n; ++e) {
        const Point& a = loop.points[e];
        const Point& b = loop.points[e + 1 == n ? 0 : e + 1];
        const double xLow = (a.x < b.x ? a.x : b.x) - r;
        const double xHigh = (a.x < b.x ? b.x : a.x) + r;
        if (px < xLow || px > xHigh) continue;
        double low = (a.y < b.y ? a.y : b.y) - r;
        double high = (a.y < b.y ? b.y : a.y) + r;
        const double ex = b.x - a.x;
        if (ex != 0) {
            const double ey = b.y - a.y;
            const double half = r * std::hypot(ex, ey) / std::fabs(ex);
            const double centre = a.y + (px - a.x) * ey / ex;
            // A nearly vertical edge can overflow the band: its box alone is then the region.
            if (std::isfinite(half) && std::isfinite(centre)) {
                if (centre - half > low) low = centre - half;
                if (centre + half < high) high = centre + half;
                if (!(low <= high)) continue;
            }
        }
        // The column of points x = px meets the widened edge on [low, high].
        if (dir > 0) {
            if (high < py) continue;
            if (low <= py) return 0;
            if (low - py < best) best = low - py;
        } else {
            if (low > py) continue;
            if (high >= py) return 0;
            if (py - high < best) best = py - high;
        }
    }
    return best;
}

// The depth a vertex must keep from the other outline's edges: well above the box tolerance, and
// far above the rounding of the ray cast at coordinates of size `scale`.
double depthFor(double scale) {
    return 1e-4 + 1e-9 * scale;
}

double scaleOf(const Polygon& a, double dx, double dy) {
    double s = std::fabs(a.xMin + dx);
    if (std::fabs(a.xMax + dx) > s) s = std::fabs(a.xMax + dx);
    if (std::fabs(a.yMin + dy) > s) s = std::fabs(a.yMin + dy);
    if (std::fabs(a.yMax + dy) > s) s = std::fabs(a.yMax + dy);
    return s;
}

}  // namespace

void rowsWithinSheet(const Polygon& outline, double refY, const CandidateList& grid,
                     const Box& sheet, std::int64_t& first, std::int64_t& end) {
    const std::int64_t rows = grid.rows();
    const auto bottomIn = [&](std::int64_t j) {
        const double dy = grid.rowY(j) - refY;
        const double low = outline.yMin + dy;
        return low > sheet.yMin || std::fabs(low - sheet.yMin) < kBoxTolerance;
    };
    const auto topOut = [&](std::int64_t j) {
        const double dy = grid.rowY(j) - refY;
        const double high = outline.yMax + dy;
        return !(high < sheet.yMax || std::fabs(high - sheet.yMax) < kBoxTolerance);
    };
    first = firstRowWhere(0, rows, bottomIn);
    end = firstRowWhere(first, rows, topOut);
}

namespace {

// Whether p lies deep in the material of `part` (inside its outer loop, outside its holes, and
// further than r from all their edges), and if so how far it can go along `dir` staying so;
// 0 when it does not. Deep points get the same answer from every loop's point test as from
// exact arithmetic, so the answer holds all along the way.
double materialClearance(const Part& part, const Point& p, double dir, double r) {
    double way = clearance(part.outLoop, p.x, p.y, dir, r);
    if (!(way > 0)) return 0;
    for (const Polygon& hole : part.innerLoops) {
        if (hole.points.empty()) continue;
        const double h = clearance(hole, p.x, p.y, dir, r);
        if (!(h > 0)) return 0;
        if (h < way) way = h;
    }
    if (!part.outLoop.containsPoint(p)) return 0;
    for (const Polygon& hole : part.innerLoops) {
        if (!hole.points.empty() && hole.containsPoint(p)) return 0;
    }
    return way;
}

}  // namespace

std::int64_t blockedRunEnd(const Part& turned, const Part& blocker, double dx, double refY,
                           const CandidateList& grid, std::int64_t row, std::int32_t witness) {
    const std::int64_t rows = grid.rows();
    const Polygon& trialOut = turned.outLoop;
    const double dy = grid.rowY(row) - refY;
    const double scale = scaleOf(blocker.outLoop, 0, 0) + scaleOf(trialOut, dx, dy);
    const double depth = depthFor(scale);
    const bool trialHoles = !turned.innerLoops.empty();
    const bool blockerHoles = !blocker.innerLoops.empty();

    // A trial vertex, moved as the trial test moves it, deep in the blocker's material: the
    // outlines overlap and no hole of the blocker holds the trial, for as long as the vertex,
    // going up, stays that deep. Rows [row, upEnd) are known.
    std::int64_t upEnd = row;
    if (!trialHoles || blockerHoles) {
        if (witness >= 0 && static_cast<std::size_t>(witness) < trialOut.points.size()) {
            const Point& v = trialOut.points[static_cast<std::size_t>(witness)];
            const double py = v.y + dy;
            const double up = materialClearance(blocker, Point(v.x + dx, py), 1, 2 * depth);
            if (up > 0) {
                const double limit = py + up;
                upEnd = firstRowWhere(row + 1, rows, [&](std::int64_t j) {
                    return v.y + (grid.rowY(j) - refY) >= limit;
                });
            }
        }
        if (!trialHoles && upEnd > row) return upEnd;
        if (trialHoles && upEnd == row) return row + 1;
    }
    // A blocker vertex deep in the trial's material: seen from the trial, it goes down as the
    // trial goes up, and while it stays that deep no hole of the trial holds the blocker. The
    // trial's own vertices are moved with rounding, which the wider depth covers.
    if (blockerHoles && !trialHoles) return row + 1;
    const double xLow = trialOut.xMin + dx + depth;
    const double xHigh = trialOut.xMax + dx - depth;
    const double yLow = trialOut.yMin + dy + depth;
    const double yHigh = trialOut.yMax + dy - depth;
    double bestDown = 0;
    for (const Point& w : blocker.outLoop.points) {
        if (w.x < xLow || w.x > xHigh || w.y < yLow || w.y > yHigh) continue;
        const double down = materialClearance(turned, Point(w.x - dx, w.y - dy), -1, 4 * depth);
        if (down > bestDown) bestDown = down;
    }
    if (!(bestDown > 0)) return row + 1;
    const double limit = dy + bestDown;
    std::int64_t downEnd =
        firstRowWhere(row + 1, rows, [&](std::int64_t j) { return grid.rowY(j) - refY >= limit; });
    // With holes on both sides both witnesses are needed, each for its own reason.
    if (trialHoles && blockerHoles && upEnd < downEnd) downEnd = upEnd;
    return downEnd > row ? downEnd : row + 1;
}

}  // namespace sheetnest
