#include "placement/blocked_runs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "placement/tolerances.hpp"

namespace sheetnest {

bool sideWithin(double low, double high, double rLow, double rHigh, double touch) {
    return (high < rHigh || std::fabs(high - rHigh) < touch) &&
           (low > rLow || std::fabs(low - rLow) < touch);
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

// True when the ray cast's crossing x of the edge from a to b may be rounded by more than r / 4
// for a point at the height of the edge: a nearly level edge far from the origin. Such an edge
// can answer wrongly for a point anywhere to its left or right, so the whole band of its heights
// counts as near it. The bound is 16 units of rounding times |crossing terms| / |yb - ya|, here
// multiplied through by |yb - ya|. When the point test sees the loop moved, `moved` bounds the
// size of the move, which adds to the coordinates the rounding works on.
bool crossingUnsure(const Point& a, const Point& b, double r, double moved) {
    const double den = std::fabs(b.y - a.y);
    if (den == 0 || std::fabs(a.x - b.x) < kVerticalEdgeTolerance) return false;
    const double ay = std::fabs(a.y) + moved;
    const double yFar = (std::fabs(a.y) > std::fabs(b.y) ? std::fabs(a.y) : std::fabs(b.y)) + moved;
    const double terms = std::fabs(a.x - b.x) * yFar + std::fabs(b.x - a.x) * ay +
                         std::fabs(b.y - a.y) * (std::fabs(a.x) + moved);
    return !(64 * 0x1p-53 * terms + 0x1p-1058 < r * den);
}

// How far the point p can move along +y (dir = 1) or -y (dir = -1) while it stays further than
// r from every edge of `loop`; 0 when it is not that far at the start. Each edge is widened to
// a region that holds every point within r of it: the band within r of its line, cut to its box
// grown by r. Rounding of the band's ends is far below r, so the region is still wider than the
// edge's r-neighbourhood for any r used here.
double clearance(const Polygon& loop, double px, double py, double dir, double r, double moved) {
    double best = kInfinity;
    const std::size_t n = loop.points.size();
    for (std::size_t e = 0; e < n; ++e) {
        const Point& a = loop.points[e];
        const Point& b = loop.points[e + 1 == n ? 0 : e + 1];
        double low = (a.y < b.y ? a.y : b.y) - r;
        double high = (a.y < b.y ? b.y : a.y) + r;
        // Edges behind the point, or no nearer than one already met, cannot shorten the way.
        if (dir > 0 ? high < py || low - py >= best : low > py || py - high >= best) continue;
        const double xLow = (a.x < b.x ? a.x : b.x) - r;
        const double xHigh = (a.x < b.x ? b.x : a.x) + r;
        const bool beside = px < xLow || px > xHigh;
        if (beside && !crossingUnsure(a, b, r, moved)) continue;
        const double ex = b.x - a.x;
        if (!beside && ex != 0 && !crossingUnsure(a, b, r, moved)) {
            const double ey = b.y - a.y;
            const double half = r * std::sqrt(ex * ex + ey * ey) / std::fabs(ex);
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
                     const Box& sheet, double touch, std::int64_t& first, std::int64_t& end) {
    const std::int64_t rows = grid.rows();
    const auto bottomIn = [&](std::int64_t j) {
        const double dy = grid.rowY(j) - refY;
        const double low = outline.yMin + dy;
        return low > sheet.yMin || std::fabs(low - sheet.yMin) < touch;
    };
    const auto topOut = [&](std::int64_t j) {
        const double dy = grid.rowY(j) - refY;
        const double high = outline.yMax + dy;
        return !(high < sheet.yMax || std::fabs(high - sheet.yMax) < touch);
    };
    first = firstRowWhere(0, rows, bottomIn);
    end = firstRowWhere(first, rows, topOut);
}

namespace {

// How far p can go along `dir` and stay inside `loop` (or outside it, as `inside` asks) by the
// loop's point test (on the loop moved by up to `moved`), further than r from every edge all the
// way; 0 when it is not on that side or
// not that far from the edges at the start. Such points get the same answer from the point test
// all along the way.
double wayOnSide(const Polygon& loop, const Point& p, double dir, double r, double moved,
                 bool inside) {
    if (loop.containsPoint(p) != inside) return 0;
    return clearance(loop, p.x, p.y, dir, r, moved);
}

// How far the trial can go up, with its outline `trial` moved by (dx, dy) and the blocker's outline
// `blocker` fixed, while some edge of the one crosses some edge of the other with every end
// further than m from the other edge's line, on opposite sides: the edge test then reports the
// crossing whatever its rounding. 0 when no pair crosses so at the start.
double crossingWay(const Polygon& trial, double dx, double dy, const Polygon& blocker, double m) {
    double best = 0;
    const std::size_t na = trial.points.size();
    const std::size_t nb = blocker.points.size();
    // A signed distance f0 that changes by g per unit of the trial's rise stays beyond m on its
    // side for this far.
    const auto keeps = [m](double f0, double g) {
        const double size = std::fabs(f0);
        if (!(size > m)) return 0.0;
        if ((f0 > 0) == (g > 0) || g == 0) return kInfinity;
        return (size - m) / std::fabs(g);
    };
    for (std::size_t i = 0; i < na; ++i) {
        const Point& ta = trial.points[i];
        const Point& tb = trial.points[i + 1 == na ? 0 : i + 1];
        const Point a(ta.x + dx, ta.y + dy);
        const Point b(tb.x + dx, tb.y + dy);
        const double la = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        if (!(la > 0)) continue;
        const double ux = (b.x - a.x) / la;
        const double uy = (b.y - a.y) / la;
        const double axMin = a.x < b.x ? a.x : b.x;
        const double axMax = a.x < b.x ? b.x : a.x;
        for (std::size_t j = 0; j < nb; ++j) {
            const Point& c = blocker.points[j];
            const Point& d = blocker.points[j + 1 == nb ? 0 : j + 1];
            if ((c.x < axMin && d.x < axMin) || (c.x > axMax && d.x > axMax)) continue;
            const double sc = ux * (c.y - a.y) - uy * (c.x - a.x);
            const double sd = ux * (d.y - a.y) - uy * (d.x - a.x);
            if (!((sc > m && sd < -m) || (sc < -m && sd > m))) continue;
            const double lb = std::sqrt((d.x - c.x) * (d.x - c.x) + (d.y - c.y) * (d.y - c.y));
            const double wx = (d.x - c.x) / lb;
            const double wy = (d.y - c.y) / lb;
            const double sa = wx * (a.y - c.y) - wy * (a.x - c.x);
            const double sb = wx * (b.y - c.y) - wy * (b.x - c.x);
            if (!((sa > m && sb < -m) || (sa < -m && sb > m))) continue;
            // Rising by t takes ux * t off the distances of c and d from the trial's edge and
            // adds wx * t to those of a and b from the blocker's edge.
            double way = keeps(sc, -ux);
            way = std::min(way, keeps(sd, -ux));
            way = std::min(way, keeps(sa, wx));
            way = std::min(way, keeps(sb, wx));
            if (way > best) best = way;
        }
    }
    return best;
}

// The first row after `row` at which the trial's offset dy (rowY - refY) reaches `limit`.
std::int64_t rowReaching(const CandidateList& grid, double refY, std::int64_t row, double limit) {
    const std::int64_t rows = grid.rows();
    if (!(limit < kInfinity)) return rows;
    // From the row of the even spacing's guess to the first row that reaches the limit.
    std::int64_t j = grid.firstRowFrom(refY + limit);
    if (j <= row) j = row + 1;
    while (j > row + 1 && grid.rowY(j - 1) - refY >= limit)
        --j;
    while (j < rows && grid.rowY(j) - refY < limit)
        ++j;
    return j;
}

}  // namespace

std::int64_t blockedRunEnd(const Part& turned, const Part& blocker, double dx, double refY,
                           const CandidateList& grid, std::int64_t row, std::int32_t witness) {
    const Polygon& trialOut = turned.outLoop;
    const Polygon& blockerOut = blocker.outLoop;
    if (trialOut.points.empty() || blockerOut.points.empty()) return row + 1;
    const double dy = grid.rowY(row) - refY;
    // The pair can overlap only until the trial's bottom passes the blocker's top: when that is
    // a row or two away, the plain trials are cheaper than the search for a run.
    const std::int64_t rows = grid.rows();
    if (row + 2 >= rows) return row + 1;
    const double rowStep = grid.rowY(row + 1) - grid.rowY(row);
    const double reach = (blockerOut.yMax - (trialOut.yMin + dy)) / rowStep;
    if (!(reach > 2)) return row + 1;
    const double scale = scaleOf(blockerOut, 0, 0) + scaleOf(trialOut, dx, dy);
    const double depth = depthFor(scale);
    // The trial's vertices are moved as the trial test moves them and go up with the trial; the
    // blocker's vertices are looked at from the unmoved trial, where they go down, and the
    // rounding of that view is covered by the wider depth.
    const double rUp = 2 * depth;
    const double rDown = 4 * depth;
    const auto moved = [&](const Point& v) { return Point(v.x + dx, v.y + dy); };
    // The trial's loops move by up to this much over the column.
    const double shift = std::fabs(dx) + std::fabs(dy) + std::fabs(grid.rowY(rows - 1) - refY);
    const auto seenFromTrial = [&](const Point& w) { return Point(w.x - dx, w.y - dy); };

    // The outlines overlap while a trial vertex stays deep inside the blocker's outline, or a
    // blocker vertex deep inside the trial's. The vertex seen inside by the trial test goes first.
    double overlapWay = 0;
    const std::size_t trialCount = trialOut.points.size();
    if (witness >= 0 && static_cast<std::size_t>(witness) < trialCount) {
        overlapWay = wayOnSide(
            blockerOut, moved(trialOut.points[static_cast<std::size_t>(witness)]), 1, rUp, 0, true);
    }
    // The search over every vertex costs about as much as a trial per vertex, the one over the
    // edge pairs a little per pair: each is worth it only where the run can be that long.
    const std::size_t blockerCount = blockerOut.points.size();
    if (!(overlapWay > 0) && reach > 2 * static_cast<double>(trialCount + blockerCount)) {
        for (const Point& v : trialOut.points) {
            const double way = wayOnSide(blockerOut, moved(v), 1, rUp, 0, true);
            if (way > overlapWay) overlapWay = way;
        }
        for (const Point& w : blockerOut.points) {
            const double way = wayOnSide(trialOut, seenFromTrial(w), -1, rDown, shift, true);
            if (way > overlapWay) overlapWay = way;
        }
    }
    if (!(overlapWay > 0) && reach > 0.5 * static_cast<double>(trialCount * blockerCount)) {
        overlapWay = crossingWay(trialOut, dx, dy, blockerOut, rUp);
    }
    if (!(overlapWay > 0)) return row + 1;
    double way = overlapWay;

    // No hole of the blocker holds the trial while, for each hole, some trial vertex stays deep
    // outside it; no hole of the trial holds the blocker while, for each of them, some blocker
    // vertex stays deep outside it.
    for (const Polygon& hole : blocker.innerLoops) {
        if (hole.points.empty()) continue;
        double best = 0;
        for (const Point& v : trialOut.points) {
            const double w = wayOnSide(hole, moved(v), 1, rUp, 0, false);
            if (w > best) best = w;
            if (best >= way) break;
        }
        if (best < way) way = best;
        if (!(way > 0)) return row + 1;
    }
    for (const Polygon& hole : turned.innerLoops) {
        if (hole.points.empty()) continue;
        double best = 0;
        for (const Point& w : blockerOut.points) {
            const double c = wayOnSide(hole, seenFromTrial(w), -1, rDown, shift, false);
            if (c > best) best = c;
            if (best >= way) break;
        }
        if (best < way) way = best;
        if (!(way > 0)) return row + 1;
    }
    const std::int64_t end = rowReaching(grid, refY, row, dy + way);
    return end > row ? end : row + 1;
}

}  // namespace sheetnest
