#include "geometry/loop_crossing.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sheetnest {

bool insideLoop(const Point& p, const Polygon& loop) {
    bool inside = false;
    const std::size_t n = loop.points.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point& a = loop.points[i];
        const Point& b = loop.points[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

namespace {

double orientation(const Point& a, const Point& b, const Point& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Where segment ab crosses the line through c and d (ab passes from one side of it to the other).
Point crossingPoint(const Point& a, const Point& b, const Point& c, const Point& d) {
    const double oa = orientation(c, d, a), ob = orientation(c, d, b);
    const double t = oa / (oa - ob);
    return Point(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
}

bool properlyCross(const Point& a, const Point& b, const Point& c, const Point& d) {
    const double o1 = orientation(a, b, c), o2 = orientation(a, b, d);
    const double o3 = orientation(c, d, a), o4 = orientation(c, d, b);
    return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

// A sweep over x of the edges in `order` (each edge's left end and number, a strict order): each
// edge meets the edges before it that reach its left end (`right` gives an edge's right end) and
// are not to be skipped (`skip`), until `cross` says true. False when none does, or once
// kMaxCrossingTests pairs have been tested.
template <typename Right, typename Skip, typename Cross>
bool sweepPairs(std::vector<std::pair<double, std::size_t>>& order, Right right, Skip skip,
                Cross cross) {
    std::sort(order.begin(), order.end());
    std::vector<std::size_t> active;
    std::int64_t tests = 0;
    for (const auto& [x, e] : order) {
        std::size_t kept = 0;
        for (const std::size_t f : active) {
            if (right(f) < x) continue;
            active[kept++] = f;
            if (skip(e, f)) continue;
            if (++tests > kMaxCrossingTests) return false;
            if (cross(e, f)) return true;
        }
        active.resize(kept);
        active.push_back(e);
    }
    return false;
}

}  // namespace

bool selfCrossing(const Polygon& loop, Point& where) {
    const std::size_t n = loop.points.size();
    if (n < 4) return false;
    const auto at = [&](std::size_t i) -> const Point& { return loop.points[i % n]; };
    const auto lo = [&](std::size_t i) { return std::min(at(i).x, at(i + 1).x); };
    const auto hi = [&](std::size_t i) { return std::max(at(i).x, at(i + 1).x); };
    // The edges by their left end (then by number), the sweep's order.
    std::vector<std::pair<double, std::size_t>> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = {std::isnan(lo(i)) ? HUGE_VAL : lo(i), i};    // a strict order even then
    const auto neighbours = [&](std::size_t e, std::size_t f) {  // they share a vertex
        const std::size_t gap = e > f ? e - f : f - e;
        return gap == 1 || gap == n - 1;
    };
    return sweepPairs(order, hi, neighbours, [&](std::size_t e, std::size_t f) {
        if (!properlyCross(at(e), at(e + 1), at(f), at(f + 1))) return false;
        where = crossingPoint(at(e), at(e + 1), at(f), at(f + 1));
        return true;
    });
}

bool loopsCross(const std::vector<const Polygon*>& loops, double margin, std::size_t& first,
                std::size_t& second, Point& where) {
    const std::size_t loopCount = loops.size();
    const auto loopAt = [&](std::size_t l) -> const Polygon& { return *loops[l]; };
    struct Ref {
        std::size_t loop;
        std::size_t edge;
    };
    std::vector<std::pair<double, std::size_t>> order;
    std::vector<Ref> refs;
    for (std::size_t l = 0; l < loopCount; ++l) {
        const std::size_t n = loopAt(l).points.size();
        if (n < 2) continue;
        for (std::size_t i = 0; i < n; ++i) {
            refs.push_back({l, i});
            const Point& a = loopAt(l).points[i];
            const Point& b = loopAt(l).points[(i + 1) % n];
            const double lo = std::min(a.x, b.x);
            order.emplace_back(std::isnan(lo) ? HUGE_VAL : lo, refs.size() - 1);
        }
    }
    const auto from = [&](std::size_t r) -> const Point& {
        return loopAt(refs[r].loop).points[refs[r].edge];
    };
    const auto to = [&](std::size_t r) -> const Point& {
        const std::vector<Point>& pts = loopAt(refs[r].loop).points;
        return pts[(refs[r].edge + 1) % pts.size()];
    };
    // The side of c from the line through a and b: 1 or -1 beyond the margin, 0 near the line.
    const auto side = [&](const Point& a, const Point& b, const Point& c) {
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const double o = orientation(a, b, c);
        if (!(length > 0)) return 0;
        return o > margin * length ? 1 : o < -margin * length ? -1 : 0;
    };
    const auto right = [&](std::size_t r) { return std::max(from(r).x, to(r).x); };
    const auto sameLoop = [&](std::size_t e, std::size_t f) {
        return refs[f].loop == refs[e].loop;
    };
    return sweepPairs(order, right, sameLoop, [&](std::size_t e, std::size_t f) {
        const Point &a = from(e), &b = to(e), &c = from(f), &d = to(f);
        const int s1 = side(a, b, c), s2 = side(a, b, d);
        if (s1 == 0 || s1 != -s2) return false;
        const int s3 = side(c, d, a), s4 = side(c, d, b);
        if (s3 == 0 || s3 != -s4) return false;
        first = refs[e].loop;
        second = refs[f].loop;
        where = crossingPoint(a, b, c, d);
        return true;
    });
}

}  // namespace sheetnest
