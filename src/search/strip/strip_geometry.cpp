#include "search/strip/strip_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "search/strip/edge_scan.hpp"

namespace sheetnest {

Vec2 stripRotate(double angleDeg, Vec2 p) {
    double turns = angleDeg / 90.0;
    if (turns == std::floor(turns)) {
        long quarter = static_cast<long>(std::fmod(turns, 4.0));
        if (quarter < 0) quarter += 4;
        switch (quarter) {
            case 0:
                return p;
            case 1:
                return {-p.y, p.x};
            case 2:
                return {-p.x, -p.y};
            default:
                return {p.y, -p.x};
        }
    }
    const double a = angleDeg * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}

Vec2 stripOrient(double angleDeg, Vec2 p) {
    if (!isMirroredTurn(angleDeg)) return stripRotate(angleDeg, p);
    return stripRotate(turnOf(angleDeg), {-p.x, p.y});
}

namespace {

Box2 boxOf(Vec2 a, Vec2 b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

double cross(Vec2 o, Vec2 a, Vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// q on the closed segment p1-p2, given that the three are collinear.
bool withinSpan(Vec2 p1, Vec2 p2, Vec2 q) {
    return std::min(p1.x, p2.x) <= q.x && q.x <= std::max(p1.x, p2.x) &&
           std::min(p1.y, p2.y) <= q.y && q.y <= std::max(p1.y, p2.y);
}

// Closed segments: a shared end point or a touch counts.
bool segmentsMeet(Vec2 p1, Vec2 p2, Vec2 q1, Vec2 q2) {
    const double d1 = cross(p1, p2, q1), d2 = cross(p1, p2, q2);
    const double d3 = cross(q1, q2, p1), d4 = cross(q1, q2, p2);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    if (d1 == 0 && withinSpan(p1, p2, q1)) return true;
    if (d2 == 0 && withinSpan(p1, p2, q2)) return true;
    if (d3 == 0 && withinSpan(q1, q2, p1)) return true;
    if (d4 == 0 && withinSpan(q1, q2, p2)) return true;
    return false;
}

double segmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double wx = p.x - a.x, wy = p.y - a.y;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? (wx * vx + wy * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = wx - t * vx, dy = wy - t * vy;
    return std::sqrt(dx * dx + dy * dy);
}

// Even-odd crossing count of the loop [begin, end) of f, placed at t, for the point p; with
// kNear, also whether p lies within `tol` of one of the loop's edges (`near`).
template <bool kNear>
bool crossingCount(const ShapeFrame& f, std::int32_t begin, std::int32_t end, Vec2 t, Vec2 p,
                   double tol, bool& near) {
    bool inside = false;
    for (std::int32_t i = begin; i < end; ++i) {
        const Vec2 a{f.pts[i].x + t.x, f.pts[i].y + t.y};
        const std::int32_t j = f.next[i];
        const Vec2 b{f.pts[j].x + t.x, f.pts[j].y + t.y};
        if ((a.y > p.y) != (b.y > p.y)) {
            const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
            if (p.x < x) inside = !inside;
        }
        if constexpr (kNear) {
            if (!near && p.x >= std::min(a.x, b.x) - tol && p.x <= std::max(a.x, b.x) + tol &&
                p.y >= std::min(a.y, b.y) - tol && p.y <= std::max(a.y, b.y) + tol)
                near = segmentDistance(p, a, b) <= tol;
        }
    }
    return inside;
}

bool insideLoop(const ShapeFrame& f, std::int32_t begin, std::int32_t end, Vec2 t, Vec2 p) {
    bool unused = false;
    return crossingCount<false>(f, begin, end, t, p, 0.0, unused);
}

bool insideLoopNear(const ShapeFrame& f, std::int32_t begin, std::int32_t end, Vec2 t, Vec2 p,
                    double tol, bool& near) {
    return crossingCount<true>(f, begin, end, t, p, tol, near);
}

void appendLoop(ShapeFrame& f, const std::vector<Point>& loop, double angleDeg) {
    const auto begin = static_cast<std::int32_t>(f.pts.size());
    for (const Point& p : loop)
        f.pts.push_back(stripOrient(angleDeg, {p.x, p.y}));
    const auto end = static_cast<std::int32_t>(f.pts.size());
    for (std::int32_t i = begin; i < end; ++i)
        f.next.push_back(i + 1 < end ? i + 1 : begin);
    f.loopEnd.push_back(end);
}

// Moves the loop [begin, end) of f towards the region by `shrink`: each vertex along the sum of
// its two edges' unit normals (pointing into the region), by the miter distance, the shift capped
// where the corner is sharp. Zero-length edges take their neighbour's normal.
void shrinkLoop(ShapeFrame& f, std::int32_t begin, std::int32_t end, bool hole, double shrink) {
    const std::int32_t n = end - begin;
    if (n < 3) return;
    double twice = 0.0;
    for (std::int32_t i = begin; i < end; ++i) {
        const Vec2 a = f.pts[i], b = f.pts[f.next[i]];
        twice += a.x * b.y - b.x * a.y;
    }
    // The region lies left of the edges of a counter-clockwise outline and of a clockwise hole.
    const double side = (twice > 0 ? 1.0 : -1.0) * (hole ? -1.0 : 1.0);
    const std::vector<Vec2> from(f.pts.begin() + begin, f.pts.begin() + end);
    std::vector<Vec2> normal(static_cast<std::size_t>(n));
    std::vector<bool> known(static_cast<std::size_t>(n), false);
    for (std::int32_t i = 0; i < n; ++i) {
        const Vec2 a = from[i], b = from[(i + 1) % n];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len > 0) {
            normal[i] = {-side * (b.y - a.y) / len, side * (b.x - a.x) / len};
            known[i] = true;
        }
    }
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t before = (i + n - 1) % n, after = i;
        for (std::int32_t k = 0; k < n && !known[before]; ++k)
            before = (before + n - 1) % n;
        for (std::int32_t k = 0; k < n && !known[after]; ++k)
            after = (after + 1) % n;
        if (!known[before] || !known[after]) return;
        const Vec2 n1 = normal[before], n2 = normal[after];
        const double c = 1.0 + n1.x * n2.x + n1.y * n2.y;  // 2 cos^2 of half the turn
        const double k = shrink / std::max(c, 0.25);
        f.pts[begin + i] = {from[i].x + (n1.x + n2.x) * k, from[i].y + (n1.y + n2.y) * k};
    }
}

}  // namespace

ShapeFrame makeFrame(const StripShape& shape, double angleDeg, const std::vector<Circle>& poles,
                     double shrink) {
    ShapeFrame f;
    f.angleDeg = angleDeg;
    appendLoop(f, shape.outline, angleDeg);
    for (const auto& hole : shape.holes)
        appendLoop(f, hole, angleDeg);
    f.edgeBox.resize(f.pts.size());
    f.box = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
             std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (std::int32_t i = 0; i < f.count(); ++i) {
        f.box.x0 = std::min(f.box.x0, f.pts[i].x);
        f.box.y0 = std::min(f.box.y0, f.pts[i].y);
        f.box.x1 = std::max(f.box.x1, f.pts[i].x);
        f.box.y1 = std::max(f.box.y1, f.pts[i].y);
    }
    f.bounds = f.box;
    if (!shape.extent.empty()) {
        f.bounds = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
        for (const Point& p : shape.extent) {
            const Vec2 q = stripOrient(angleDeg, {p.x, p.y});
            f.bounds.x0 = std::min(f.bounds.x0, q.x);
            f.bounds.y0 = std::min(f.bounds.y0, q.y);
            f.bounds.x1 = std::max(f.bounds.x1, q.x);
            f.bounds.y1 = std::max(f.bounds.y1, q.y);
        }
    }
    if (shrink > 0) {
        f.shrink = shrink;
        std::int32_t begin = 0;
        for (std::size_t k = 0; k < f.loopEnd.size(); ++k) {
            shrinkLoop(f, begin, f.loopEnd[k], k > 0, shrink);
            begin = f.loopEnd[k];
        }
    }
    for (std::int32_t i = 0; i < f.count(); ++i)
        f.edgeBox[i] = boxOf(f.pts[i], f.pts[f.next[i]]);
    f.outlineBox = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (std::int32_t i = 0; i < f.loopEnd[0]; ++i) {
        f.outlineBox.x0 = std::min(f.outlineBox.x0, f.pts[i].x);
        f.outlineBox.y0 = std::min(f.outlineBox.y0, f.pts[i].y);
        f.outlineBox.x1 = std::max(f.outlineBox.x1, f.pts[i].x);
        f.outlineBox.y1 = std::max(f.outlineBox.y1, f.pts[i].y);
    }
    const std::size_t padded = (f.pts.size() + kEdgeBlock - 1) / kEdgeBlock * kEdgeBlock;
    f.edgeX0.assign(padded, kNoEdge);
    f.edgeY0.assign(padded, kNoEdge);
    f.edgeX1.assign(padded, -kNoEdge);
    f.edgeY1.assign(padded, -kNoEdge);
    for (std::size_t i = 0; i < f.pts.size(); ++i) {
        f.edgeX0[i] = f.edgeBox[i].x0;
        f.edgeY0[i] = f.edgeBox[i].y0;
        f.edgeX1[i] = f.edgeBox[i].x1;
        f.edgeY1[i] = f.edgeBox[i].y1;
    }
    for (const Circle& c : poles) {
        f.poles.push_back({stripOrient(angleDeg, c.c), c.r});
        f.poleX.push_back(f.poles.back().c.x);
        f.poleY.push_back(f.poles.back().c.y);
        f.poleR.push_back(c.r);
        f.poleRMax = std::max(f.poleRMax, c.r);
    }
    while (f.poleX.size() % kPoleLanes != 0) {
        f.poleX.push_back(kFarPole);
        f.poleY.push_back(kFarPole);
        f.poleR.push_back(0.0);
    }
    return f;
}

ShapeFrame makeFrame(const StripShape& shape) {
    return makeFrame(shape, 0.0, {});
}

void CollisionScratch::reserve(std::int32_t maxVertices) {
    fit(maxVertices);
}

void CollisionScratch::fit(std::int32_t vertices) {
    const std::size_t n = static_cast<std::size_t>(vertices);
    if (edgesA.size() >= n) return;
    const std::size_t padded = (n + kEdgeBlock - 1) / kEdgeBlock * kEdgeBlock;
    edgesA.resize(n);
    edgesB.resize(n);
    hits.resize(padded);
    for (std::vector<double>* v : {&nearX0, &nearY0, &nearX1, &nearY1})
        v->resize(padded);
}

// Whether the region of f at t holds the outline of g at tg, given that no boundaries of the two
// meet: the first outline vertex of g that lies clearly off f's boundary (farther than `tol`)
// decides. A vertex closer than that may be reckoned on either side (where a shape sits in
// another's corner, say, edges along edges, their loops moved in alike); when every vertex is
// that close, the outline counts as held.
bool holdsOutline(const ShapeFrame& f, Vec2 t, const ShapeFrame& g, Vec2 tg, double tol) {
    const Box2 box = shifted(f.box, t);
    // An outline that leaves the box has a vertex clearly outside; as no boundaries meet, every
    // vertex clearly off f's boundary is then outside, and the first one decides the same.
    const Box2 outline = shifted(g.outlineBox, tg);
    if (outline.x0 < box.x0 - tol || outline.x1 > box.x1 + tol || outline.y0 < box.y0 - tol ||
        outline.y1 > box.y1 + tol)
        return false;
    for (std::int32_t i = 0; i < g.loopEnd[0]; ++i) {
        const Vec2 p{g.pts[i].x + tg.x, g.pts[i].y + tg.y};
        if (p.x < box.x0 - tol || p.x > box.x1 + tol || p.y < box.y0 - tol || p.y > box.y1 + tol)
            return false;
        bool near = false;
        bool inside = insideLoopNear(f, 0, f.loopEnd[0], t, p, tol, near);
        for (std::size_t k = 1; k < f.loopEnd.size(); ++k)
            if (insideLoopNear(f, f.loopEnd[k - 1], f.loopEnd[k], t, p, tol, near)) inside = false;
        if (!near) return inside;
    }
    return true;
}

bool regionContains(const ShapeFrame& f, Vec2 t, Vec2 p) {
    if (!insideLoop(f, 0, f.loopEnd[0], t, p)) return false;
    for (std::size_t k = 1; k < f.loopEnd.size(); ++k)
        if (insideLoop(f, f.loopEnd[k - 1], f.loopEnd[k], t, p)) return false;
    return true;
}

namespace {

EdgeScanQuery edgeScan(const ShapeFrame& f, Vec2 t, const Box2& box) {
    EdgeScanQuery q;
    q.x0 = f.edgeX0.data();
    q.y0 = f.edgeY0.data();
    q.x1 = f.edgeX1.data();
    q.y1 = f.edgeY1.data();
    q.padded = f.edgeX0.size();
    q.tx = t.x;
    q.ty = t.y;
    q.cx0 = box.x0;
    q.cy0 = box.y0;
    q.cx1 = box.x1;
    q.cy1 = box.y1;
    return q;
}

// From this many listed edges of b on, the pairs are found by a scan of their boxes.
constexpr std::size_t kScanPairsFrom = 4;

// Whether edge i of a placed at ta and edge j of b placed at tb meet.
bool edgesCross(const ShapeFrame& a, Vec2 ta, std::int32_t i, const ShapeFrame& b, Vec2 tb,
                std::int32_t j) {
    const Vec2 p1{a.pts[i].x + ta.x, a.pts[i].y + ta.y};
    const Vec2 p2{a.pts[a.next[i]].x + ta.x, a.pts[a.next[i]].y + ta.y};
    const Vec2 q1{b.pts[j].x + tb.x, b.pts[j].y + tb.y};
    const Vec2 q2{b.pts[b.next[j]].x + tb.x, b.pts[b.next[j]].y + tb.y};
    return segmentsMeet(p1, p2, q1, q2);
}

// No boundaries meet: each loop lies wholly in one face of the other shape, so one outline
// vertex of each side decides, if it is clearly off the other's boundary.
bool boundariesApartVerdict(const ShapeFrame& a, Vec2 ta, const ShapeFrame& b, Vec2 tb,
                            const Box2& ba, const Box2& bb) {
    const double tol =
        0.5 * std::max(a.shrink, b.shrink) +
        1e-12 * std::max({std::abs(ta.x), std::abs(ta.y), std::abs(tb.x), std::abs(tb.y),
                          ba.x1 - ba.x0, ba.y1 - ba.y0, bb.x1 - bb.x0, bb.y1 - bb.y0});
    return holdsOutline(b, tb, a, ta, tol) || holdsOutline(a, ta, b, tb, tol);
}

}  // namespace

bool framesCollide(const ShapeFrame& a, Vec2 ta, const ShapeFrame& b, Vec2 tb,
                   CollisionScratch& scratch) {
    const Box2 ba = shifted(a.box, ta), bb = shifted(b.box, tb);
    if (!boxesMeet(ba, bb)) return false;
    const Box2 common{std::max(ba.x0, bb.x0), std::max(ba.y0, bb.y0), std::min(ba.x1, bb.x1),
                      std::min(ba.y1, bb.y1)};
    // The edges of each whose boxes meet the common box (the lists have room for every edge).
    scratch.fit(std::max(a.count(), b.count()));
    std::int32_t* edgesA = scratch.edgesA.data();
    std::int32_t* edgesB = scratch.edgesB.data();
    const std::size_t countA = edgesMeetingBox(edgeScan(a, ta, common), edgesA);
    const std::size_t countB = countA > 0 ? edgesMeetingBox(edgeScan(b, tb, common), edgesB) : 0;
    if (countB < kScanPairsFrom) {
        for (std::size_t u = 0; u < countA; ++u) {
            const std::int32_t i = edgesA[u];
            const Box2 ea = shifted(a.edgeBox[i], ta);
            for (std::size_t v = 0; v < countB; ++v) {
                const std::int32_t j = edgesB[v];
                if (boxesMeet(ea, shifted(b.edgeBox[j], tb)) && edgesCross(a, ta, i, b, tb, j))
                    return true;
            }
        }
        return boundariesApartVerdict(a, ta, b, tb, ba, bb);
    }
    // Many edges of b: their placed boxes side by side, scanned against each edge of a.
    const std::size_t padded = (countB + kEdgeBlock - 1) / kEdgeBlock * kEdgeBlock;
    double* x0 = scratch.nearX0.data();
    double* y0 = scratch.nearY0.data();
    double* x1 = scratch.nearX1.data();
    double* y1 = scratch.nearY1.data();
    for (std::size_t v = 0; v < countB; ++v) {
        const Box2 e = shifted(b.edgeBox[edgesB[v]], tb);
        x0[v] = e.x0, y0[v] = e.y0, x1[v] = e.x1, y1[v] = e.y1;
    }
    for (std::size_t v = countB; v < padded; ++v)
        x0[v] = y0[v] = kNoEdge, x1[v] = y1[v] = -kNoEdge;
    EdgeScanQuery q;
    q.x0 = x0, q.y0 = y0, q.x1 = x1, q.y1 = y1;
    q.padded = padded;
    std::int32_t* hits = scratch.hits.data();
    for (std::size_t u = 0; u < countA; ++u) {
        const std::int32_t i = edgesA[u];
        const Box2 ea = shifted(a.edgeBox[i], ta);
        q.cx0 = ea.x0, q.cy0 = ea.y0, q.cx1 = ea.x1, q.cy1 = ea.y1;
        const std::size_t count = edgesMeetingBox(q, hits);
        for (std::size_t h = 0; h < count; ++h)
            if (edgesCross(a, ta, i, b, tb, edgesB[hits[h]])) return true;
    }
    return boundariesApartVerdict(a, ta, b, tb, ba, bb);
}

double problemScale(const StripProblem& problem) {
    double scale = problem.width;
    for (const StripShape& s : problem.items) {
        if (s.outline.empty()) continue;
        double x0 = s.outline[0].x, x1 = x0, y0 = s.outline[0].y, y1 = y0;
        for (const Point& p : s.outline) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        scale = std::max({scale, x1 - x0, y1 - y0});
    }
    return scale;
}

double boundaryDistance(const ShapeFrame& f, Vec2 p) {
    double best = std::numeric_limits<double>::max();
    for (std::int32_t i = 0; i < f.count(); ++i)
        best = std::min(best, segmentDistance(p, f.pts[i], f.pts[f.next[i]]));
    return best;
}

double frameArea(const ShapeFrame& f) {
    double total = 0.0;
    std::int32_t begin = 0;
    for (std::size_t k = 0; k < f.loopEnd.size(); ++k) {
        double twice = 0.0;
        for (std::int32_t i = begin; i < f.loopEnd[k]; ++i) {
            const Vec2 a = f.pts[i], b = f.pts[f.next[i]];
            twice += a.x * b.y - b.x * a.y;
        }
        total += (k == 0 ? 0.5 : -0.5) * std::abs(twice);
        begin = f.loopEnd[k];
    }
    return total;
}

namespace {

// The radius of the largest circle about p inside the region and outside the circles found:
// negative outside the region.
double clearance(const ShapeFrame& f, const std::vector<Circle>& found, Vec2 p) {
    if (!regionContains(f, {0.0, 0.0}, p)) return -1.0;
    double r = boundaryDistance(f, p);
    for (const Circle& c : found)
        r = std::min(r, std::hypot(p.x - c.c.x, p.y - c.c.y) - c.r);
    return r;
}

}  // namespace

std::vector<Circle> computePoles(const ShapeFrame& f, std::int32_t maxPoles) {
    std::vector<Circle> found;
    const double w = f.box.x1 - f.box.x0, h = f.box.y1 - f.box.y0;
    const double area = frameArea(f);
    // About 2500 samples over the box, at least 8 along the short side.
    const double step = std::min(std::sqrt(w * h / 2500.0), std::min(w, h) / 8.0);
    if (!(step > 0)) return found;
    const auto nx = static_cast<std::int32_t>(std::ceil(w / step)) + 1;
    const auto ny = static_cast<std::int32_t>(std::ceil(h / step)) + 1;
    double covered = 0.0;
    double first = 0.0;
    while (static_cast<std::int32_t>(found.size()) < maxPoles) {
        Vec2 best{};
        double bestR = 0.0;
        for (std::int32_t ix = 0; ix < nx; ++ix)
            for (std::int32_t iy = 0; iy < ny; ++iy) {
                const Vec2 p{f.box.x0 + std::min(w, (ix + 0.5) * step),
                             f.box.y0 + std::min(h, (iy + 0.5) * step)};
                const double r = clearance(f, found, p);
                if (r > bestR) bestR = r, best = p;
            }
        if (bestR <= 0) break;
        // Pattern search about the best sample.
        for (double s = step / 2; s > step * 1e-4; s /= 2) {
            bool moved = true;
            while (moved) {
                moved = false;
                const Vec2 around[8] = {{s, 0}, {-s, 0}, {0, s},  {0, -s},
                                        {s, s}, {-s, s}, {s, -s}, {-s, -s}};
                for (const Vec2 d : around) {
                    const Vec2 q{best.x + d.x, best.y + d.y};
                    const double r = clearance(f, found, q);
                    if (r > bestR) bestR = r, best = q, moved = true;
                }
            }
        }
        if (found.empty()) first = bestR;
        if (bestR < 0.1 * first && !found.empty()) break;
        // A hair smaller, so that two circles that meet always mean two regions that overlap.
        found.push_back({best, bestR * (1.0 - 1e-9)});
        covered += std::numbers::pi * bestR * bestR;
        if (covered > 0.9 * area) break;
    }
    return found;
}

}  // namespace sheetnest
