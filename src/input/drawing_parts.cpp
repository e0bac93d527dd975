#include "input/drawing_parts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>

#include "geometry/diagnostics.hpp"
#include "geometry/loop_crossing.hpp"
#include "geometry/number_format.hpp"
#include "input/decimal.hpp"
#include "input/drawing_content.hpp"
#include "input/dxf_model.hpp"
#include "input/edge_duplicates.hpp"
#include "input/edge_join.hpp"

namespace sheetnest {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

double pi() {
    return std::acos(-1.0);
}

// --- open contours

// An open contour: the chain the joiner stopped, followed on from its first point as well (the
// joiner grows a chain at its last point only, so edges may still hang on at its first one).
struct OpenContour {
    Point stopped;                    // where the joiner stopped
    Point other;                      // the other end
    std::size_t stoppedEdge = kNone;  // the edges that end there, by their place in the list
    std::size_t otherEdge = kNone;
    std::vector<char> taken;  // the edges of the contour
};

OpenContour followOpenChain(const PointList& chain, const std::vector<std::size_t>& used,
                            const std::vector<Edge>& edges, const std::vector<char>& consumed,
                            double tolerance) {
    OpenContour c;
    c.stopped = chain.front();
    c.other = chain.back();
    c.taken.assign(edges.size(), 0);
    for (const std::size_t m : used)
        if (m < edges.size()) c.taken[m] = 1;
    if (!used.empty()) {
        c.stoppedEdge = used.back();
        c.otherEdge = used.front();
    }
    if (c.stopped.x == c.other.x && c.stopped.y == c.other.y) return c;
    // The edges left, led by one from the stopped end to the other: the joiner takes it first
    // and goes on from the other end. No edge left joins the stopped end, or the chain would
    // have taken it.
    std::vector<std::size_t> placeOf{kNone};  // the list place of each edge given to the joiner
    for (std::size_t k = 0; k < edges.size(); ++k)
        if (!consumed[k] && !c.taken[k]) placeOf.push_back(k);
    EdgeList rest;
    for (std::size_t i = placeOf.size(); i-- > 1;)
        rest.pushFront(edges[placeOf[i]]);
    rest.pushFront(Edge{c.stopped, c.other});
    EdgeJoiner joiner(rest, tolerance);
    PointList further;
    std::vector<std::size_t> more;
    joiner.nextChain(further, &more);
    if (more.size() > 1) {
        c.other = further.front();
        c.otherEdge = placeOf[more.back()];
        for (std::size_t i = 1; i < more.size(); ++i)
            c.taken[placeOf[more[i]]] = 1;
    }
    return c;
}

// The smallest gap an open contour leaves: between its two ends, or between one of them and an
// end of an edge that no chain has taken.
struct OpenGap {
    double width = 0.0;
    Point from, to;
};

OpenGap smallestGap(const OpenContour& c, const std::vector<Edge>& edges,
                    const std::vector<char>& consumed) {
    OpenGap best{c.stopped.distance(c.other), c.other, c.stopped};
    for (std::size_t k = 0; k < edges.size(); ++k) {
        if (consumed[k] || c.taken[k]) continue;
        for (const Point& p : {edges[k].start, edges[k].end})
            for (const Point& end : {c.stopped, c.other}) {
                const double d = end.distance(p);
                if (d < best.width) best = {d, end, p};
            }
    }
    return best;
}

// The first round join tolerance (1, 2 or 5 times a power of ten) above `gap`.
double closingTolerance(double gap) {
    if (!(gap > 0) || !std::isfinite(gap)) return gap;
    double unit = std::pow(10.0, std::floor(std::log10(gap)));
    for (;;) {
        for (const double f : {1.0, 2.0, 5.0})
            if (f * unit > gap) return f * unit;
        unit *= 10;
    }
}

double distanceToSegment(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double distanceToLine(const Point& p, const Point& a, const Point& b) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length > 0)) return p.distance(a);
    return std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length;
}

// What is said of an open contour after the old reader's line: where its ends are, then what
// keeps it open when that is clear. An end that lies on another edge away from that edge's ends
// belongs to edges that overlap along a line (or meet an edge in its middle), which no join
// tolerance mends; otherwise the smallest gap is named with the tolerance that closes it, as
// long as that tolerance is above the one in use and no more than a tenth of the drawing's size
// (a larger one would join points across the part, not close a gap).
std::string openContourMessage(const std::string& path, Msg reason, const OpenContour& c,
                               const std::vector<Edge>& edges, const std::vector<char>& consumed,
                               double tolerance) {
    std::string text =
        say(reason) + "\n" +
        say(Msg::DrawingOpenContour, {path, pointText(c.other), pointText(c.stopped)});
    double xMin = HUGE_VAL, xMax = -HUGE_VAL, yMin = HUGE_VAL, yMax = -HUGE_VAL;
    for (const Edge& e : edges)
        for (const Point& p : {e.start, e.end}) {
            xMin = std::min(xMin, p.x);
            xMax = std::max(xMax, p.x);
            yMin = std::min(yMin, p.y);
            yMax = std::max(yMax, p.y);
        }
    const double extent = std::max(xMax - xMin, yMax - yMin);
    if (!std::isfinite(extent)) return text;
    const double margin = std::max(tolerance, 1e-9 * extent);
    for (const auto& [end, own] : {std::pair{c.stopped, c.stoppedEdge}, {c.other, c.otherEdge}}) {
        for (const Edge& e : edges) {
            if (e.start.isWithin(end, tolerance) || e.end.isWithin(end, tolerance)) continue;
            if (!(distanceToSegment(end, e.start, e.end) <= margin)) continue;
            // Along the other edge when the end's own edge lies on its line.
            bool along = false;
            if (own < edges.size()) {
                const Edge& mine = edges[own];
                const Point& from =
                    end.distance(mine.start) > end.distance(mine.end) ? mine.start : mine.end;
                along = distanceToLine(from, e.start, e.end) <= margin;
            }
            return text +
                   say(along ? Msg::DrawingEdgesOverlap : Msg::DrawingEndOnEdge, {pointText(end)});
        }
    }
    const OpenGap gap = smallestGap(c, edges, consumed);
    const double closing = closingTolerance(gap.width);
    if (gap.width > 0 && closing > tolerance && closing <= extent / 10) {
        text += say(Msg::DrawingSmallestGap,
                    {formatG(gap.width), pointText(gap.from), pointText(gap.to), formatG(closing)});
    }
    return text;
}

// --- joined loops

// One edge of a chain in the order of joining, from one chain point to the next, with the curve
// parameters in that direction.
struct JoinedEdge {
    Point from;
    Point to;
    std::int32_t curve = -1;
    double ta = 0.0;
    double tb = 0.0;
};

// A stretch of a loop: a straight segment (curve < 0) or a piece of one curve from parameter t0
// to t1; it ends where the next stretch starts.
struct Piece {
    Point start;
    std::int32_t curve = -1;
    double t0 = 0.0;
    double t1 = 0.0;
};

struct LoopRecord {
    Polygon polygon;            // the chord polygon, as the drawing reader has always made it
    std::vector<Piece> pieces;  // the loop as drawn, in the order of joining
    double signedArea = 0.0;    // of the pieces' start points, in the order of joining
};

bool sameParameter(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a));
}

// b - a when b equals a up to whole turns, else NaN.
double turnsBetween(double a, double b) {
    const double turns = std::round((b - a) / (2 * pi()));
    const double shift = turns * 2 * pi();
    return sameParameter(a + shift, b) ? shift : std::nan("");
}

std::vector<Piece> piecesOf(const std::vector<JoinedEdge>& edges,
                            const std::vector<CurveSource>& curves) {
    std::vector<Piece> pieces;
    for (const JoinedEdge& e : edges) {
        if (e.curve >= 0 && !pieces.empty() && pieces.back().curve == e.curve) {
            const double shift = turnsBetween(pieces.back().t1, e.ta);
            if (!std::isnan(shift)) {
                pieces.back().t1 = e.tb - shift;
                continue;
            }
        }
        pieces.push_back({e.from, e.curve, e.ta, e.tb});
    }
    // A curve that runs through the loop's first point.
    if (pieces.size() > 1 && pieces.front().curve >= 0 &&
        pieces.front().curve == pieces.back().curve) {
        const double shift = turnsBetween(pieces.back().t1, pieces.front().t0);
        if (!std::isnan(shift)) {
            Piece& first = pieces.front();
            first.start = pieces.back().start;
            first.t0 = pieces.back().t0 + shift;
            pieces.pop_back();
        }
    }
    // Pieces of more than three quarters of a turn are halved, so that every arc has a bulge
    // well inside its range.
    std::vector<Piece> out;
    out.reserve(pieces.size());
    for (const Piece& p : pieces) {
        if (p.curve >= 0 && std::fabs(p.t1 - p.t0) > 1.5 * pi()) {
            const double mid = (p.t0 + p.t1) / 2;
            out.push_back({p.start, p.curve, p.t0, mid});
            out.push_back({curves[static_cast<std::size_t>(p.curve)].at(mid), p.curve, mid, p.t1});
        } else {
            out.push_back(p);
        }
    }
    return out;
}

// A closed chain as loops: a chain that passes through one of its points again (a hole that
// touches the outline at a corner, two outlines that share a corner) is cut there into the loop
// it makes between its two passes and the rest, each of at least three edges; others stay whole.
// Points count as the same when nearer than a millionth of the chain's size (and the join
// tolerance): the noise of exporters, far below any feature of the drawing.
std::vector<std::vector<JoinedEdge>> loopsOfChain(std::vector<JoinedEdge> chain, double tolerance) {
    std::vector<std::vector<JoinedEdge>> loops;
    std::vector<std::vector<JoinedEdge>> open;
    open.push_back(std::move(chain));
    while (!open.empty()) {
        std::vector<JoinedEdge> loop = std::move(open.back());
        open.pop_back();
        double xMin = HUGE_VAL, xMax = -HUGE_VAL, yMin = HUGE_VAL, yMax = -HUGE_VAL;
        for (const JoinedEdge& e : loop) {
            xMin = std::min(xMin, e.from.x);
            xMax = std::max(xMax, e.from.x);
            yMin = std::min(yMin, e.from.y);
            yMax = std::max(yMax, e.from.y);
        }
        const double near = std::min(tolerance, 1e-6 * std::max(xMax - xMin, yMax - yMin));
        std::size_t first = 0, again = 0;  // the two passes, by the edges that leave the point
        if (loop.size() >= 6 && near > 0 && std::isfinite(near)) {
            PointCells seen(near);
            for (std::size_t m = 0; m < loop.size() && again == 0; ++m) {
                const Point& p = loop[m].from;
                seen.visit(p, [&](std::size_t k) {
                    // Both parts must keep three edges.
                    if (m - k < 3 || loop.size() - (m - k) < 3) return false;
                    if (!loop[k].from.isWithin(p, near)) return false;
                    first = k;
                    again = m;
                    return true;
                });
                seen.add(p, m);
            }
        }
        if (again == 0) {
            loops.push_back(std::move(loop));
            continue;
        }
        std::vector<JoinedEdge> inner(loop.begin() + static_cast<std::ptrdiff_t>(first),
                                      loop.begin() + static_cast<std::ptrdiff_t>(again));
        loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(first),
                   loop.begin() + static_cast<std::ptrdiff_t>(again));
        open.push_back(std::move(inner));
        open.push_back(std::move(loop));
    }
    // In the order of the chain's edges, so that a chain that is not cut keeps its place.
    std::reverse(loops.begin(), loops.end());
    return loops;
}

double signedAreaOf(const std::vector<Point>& pts) {
    double twice = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Point& a = pts[i];
        const Point& b = pts[(i + 1) % pts.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

// The sweep of a piece as seen in the drawing: positive when it turns counter-clockwise about
// its centre.
double worldSweep(const Piece& p, const std::vector<CurveSource>& curves) {
    const double det = curves[static_cast<std::size_t>(p.curve)].map.det();
    return det > 0 ? p.t1 - p.t0 : p.t0 - p.t1;
}

// Appends the points of a piece, its start included and its end left out. With `outside` the
// polygon runs along tangents, outside the curve; otherwise along chords, inside it; either way
// never farther than `tolerance` from it.
void flattenPiece(const Piece& p, const std::vector<CurveSource>& curves, double tolerance,
                  bool outside, std::vector<Point>& out) {
    out.push_back(p.start);
    if (p.curve < 0) return;
    const CurveSource& curve = curves[static_cast<std::size_t>(p.curve)];
    const double span = p.t1 - p.t0;
    const double unit = std::min(0.5, tolerance / curve.map.largestStretch());
    const double step = outside ? 2 * std::acos(1 / (1 + unit)) : 2 * std::acos(1 - unit);
    const double n = std::max(1.0, std::ceil(std::fabs(span) / step));
    if (!(n <= kMaxChords)) fatal(Msg::ChordsTooMany);
    const auto count = static_cast<std::int64_t>(n);
    const double delta = span / n;
    if (outside) {
        // Corners where the tangents at t0 + i delta meet, between the piece's ends on the curve.
        const double grow = 1 / std::cos(delta / 2);
        for (std::int64_t i = 0; i < count; ++i) {
            const double t = p.t0 + (static_cast<double>(i) + 0.5) * delta;
            out.push_back(curve.map.apply({grow * std::cos(t), grow * std::sin(t)}));
        }
    } else {
        for (std::int64_t i = 1; i < count; ++i)
            out.push_back(curve.at(p.t0 + static_cast<double>(i) * delta));
    }
}

BulgeLoop drawnLoop(const std::vector<Piece>& pieces, const std::vector<CurveSource>& curves,
                    double curveTolerance) {
    BulgeLoop loop;
    for (const Piece& p : pieces) {
        if (p.curve >= 0 && curves[static_cast<std::size_t>(p.curve)].map.keepsCircles()) {
            loop.vertices.push_back(p.start);
            loop.bulges.push_back(std::tan(worldSweep(p, curves) / 4));
            continue;
        }
        std::vector<Point> points;
        flattenPiece(p, curves, curveTolerance, false, points);
        for (const Point& q : points) {
            loop.vertices.push_back(q);
            loop.bulges.push_back(0.0);
        }
    }
    return loop;
}

// --- containment and crossing

bool boxInside(const Polygon& inner, const Polygon& outer) {
    return inner.xMin >= outer.xMin && inner.xMax <= outer.xMax && inner.yMin >= outer.yMin &&
           inner.yMax <= outer.yMax;
}

// Whether `inner` lies inside `outer`: most of up to 9 of its vertices, spread over it, do.
bool loopInside(const Polygon& inner, const Polygon& outer) {
    if (!boxInside(inner, outer)) return false;
    const std::size_t n = inner.points.size();
    const std::size_t samples = std::min<std::size_t>(n, 9);
    std::size_t in = 0;
    for (std::size_t k = 0; k < samples; ++k)
        if (insideLoop(inner.points[k * n / samples], outer)) ++in;
    return 2 * in > samples;
}

// The boxes of some loops in the cells of a grid over them, to find the loops whose box holds a
// point without looking at every loop; loops that cover many cells are looked at always.
class BoxGrid {
  public:
    template <typename LoopAt>
    BoxGrid(std::size_t count, LoopAt loopAt) {
        for (std::size_t i = 0; i < count; ++i) {
            const Polygon& p = loopAt(i);
            if (!finiteBox(p)) continue;
            all_.xMin = std::min(all_.xMin, p.xMin);
            all_.xMax = std::max(all_.xMax, p.xMax);
            all_.yMin = std::min(all_.yMin, p.yMin);
            all_.yMax = std::max(all_.yMax, p.yMax);
        }
        side_ = static_cast<std::int64_t>(
            std::clamp(std::ceil(std::sqrt(static_cast<double>(count))), 1.0, 1024.0));
        width_ = (all_.xMax - all_.xMin) / static_cast<double>(side_);
        height_ = (all_.yMax - all_.yMin) / static_cast<double>(side_);
        cells_.resize(static_cast<std::size_t>(side_ * side_));
        for (std::size_t i = 0; i < count; ++i) {
            const Polygon& p = loopAt(i);
            const std::int64_t x0 = column(p.xMin), x1 = column(p.xMax);
            const std::int64_t y0 = row(p.yMin), y1 = row(p.yMax);
            if (!finiteBox(p) || x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0 ||
                (x1 - x0 + 1) * (y1 - y0 + 1) > kMostCells) {
                wide_.push_back(i);
                continue;
            }
            for (std::int64_t y = y0; y <= y1; ++y)
                for (std::int64_t x = x0; x <= x1; ++x)
                    cells_[static_cast<std::size_t>(y * side_ + x)].push_back(i);
        }
    }

    // Calls f(i) for every loop whose box may hold `p` (and for some others).
    template <typename F>
    void visit(const Point& p, F f) const {
        for (const std::size_t i : wide_)
            f(i);
        const std::int64_t x = column(p.x), y = row(p.y);
        if (x < 0 || y < 0) return;
        for (const std::size_t i : cells_[static_cast<std::size_t>(y * side_ + x)])
            f(i);
    }

  private:
    static constexpr std::int64_t kMostCells = 64;

    static bool finiteBox(const Polygon& p) {
        return std::isfinite(p.xMin) && std::isfinite(p.xMax) && std::isfinite(p.yMin) &&
               std::isfinite(p.yMax);
    }
    // The cell column (or row) of a coordinate, -1 outside the grid or when it cannot be placed.
    std::int64_t cellOf(double v, double low, double high, double size) const {
        if (!(v >= low && v <= high)) return -1;
        if (!(size > 0)) return 0;
        const double q = std::floor((v - low) / size);
        if (!(q >= 0)) return 0;
        return std::min<std::int64_t>(static_cast<std::int64_t>(std::min(q, 1e9)), side_ - 1);
    }
    std::int64_t column(double x) const { return cellOf(x, all_.xMin, all_.xMax, width_); }
    std::int64_t row(double y) const { return cellOf(y, all_.yMin, all_.yMax, height_); }

    Box all_{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    std::int64_t side_ = 1;
    double width_ = 0.0;
    double height_ = 0.0;
    std::vector<std::vector<std::size_t>> cells_;
    std::vector<std::size_t> wide_;
};

// The parent of each loop: the loop of the smallest larger area that holds it (the first in
// order of decreasing area, looking back from the loop), or kNone. Only a loop whose box holds
// the box of another can hold it, so the loops' boxes are kept in the cells of a grid over the
// drawing and each loop looks only at the loops in the cell of its box's corner; loops that
// cover many cells are kept in one list that every loop looks at.
template <typename LoopAt>
std::vector<std::size_t> parentsOf(std::size_t loopCount, LoopAt loopAt,
                                   const std::vector<double>& areas) {
    std::vector<std::size_t> bySize(loopCount);
    std::iota(bySize.begin(), bySize.end(), 0);
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });
    Box all{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    for (std::size_t i = 0; i < loopCount; ++i) {
        const Polygon& p = loopAt(i);
        if (!(std::isfinite(p.xMin) && std::isfinite(p.xMax) && std::isfinite(p.yMin) &&
              std::isfinite(p.yMax))) {
            continue;
        }
        all.xMin = std::min(all.xMin, p.xMin);
        all.xMax = std::max(all.xMax, p.xMax);
        all.yMin = std::min(all.yMin, p.yMin);
        all.yMax = std::max(all.yMax, p.yMax);
    }
    const auto side = static_cast<std::int64_t>(
        std::clamp(std::ceil(std::sqrt(static_cast<double>(loopCount))), 1.0, 1024.0));
    const double cellWidth = (all.xMax - all.xMin) / static_cast<double>(side);
    const double cellHeight = (all.yMax - all.yMin) / static_cast<double>(side);
    // The cell column (or row) of a coordinate; -1 when it cannot be placed in the grid.
    const auto cellOf = [&](double v, double low, double size) -> std::int64_t {
        if (!(size > 0)) return std::isfinite(v) ? 0 : -1;
        const double q = std::floor((v - low) / size);
        if (!(q >= -1 && q <= static_cast<double>(side))) return -1;
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(q), 0, side - 1);
    };
    constexpr std::int64_t kMostCells = 64;
    std::vector<std::vector<std::size_t>> cells(static_cast<std::size_t>(side * side));
    std::vector<std::size_t> wide;  // ranks (positions in bySize) of loops kept for every look-up

    std::vector<std::size_t> parent(loopCount, kNone);
    for (std::size_t k = 0; k < loopCount; ++k) {
        const std::size_t i = bySize[k];
        const Polygon& loop = loopAt(i);
        const std::int64_t cx = cellOf(loop.xMin, all.xMin, cellWidth);
        const std::int64_t cy = cellOf(loop.yMin, all.yMin, cellHeight);
        // The latest rank in `ranks` below k whose loop holds this one, or kNone.
        const auto latest = [&](const std::vector<std::size_t>& ranks) {
            for (std::size_t r = ranks.size(); r-- > 0;) {
                const std::size_t candidate = bySize[ranks[r]];
                if (!(areas[candidate] > areas[i])) continue;
                if (loopInside(loop, loopAt(candidate))) return ranks[r];
            }
            return kNone;
        };
        std::size_t best = latest(wide);
        if (cx >= 0 && cy >= 0) {
            const std::size_t inCell = latest(cells[static_cast<std::size_t>(cy * side + cx)]);
            if (inCell != kNone && (best == kNone || inCell > best)) best = inCell;
        }
        if (best != kNone) parent[i] = bySize[best];

        const std::int64_t x0 = cx, y0 = cy;
        const std::int64_t x1 = cellOf(loop.xMax, all.xMin, cellWidth);
        const std::int64_t y1 = cellOf(loop.yMax, all.yMin, cellHeight);
        if (x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0 || (x1 - x0 + 1) * (y1 - y0 + 1) > kMostCells) {
            wide.push_back(k);
            continue;
        }
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t x = x0; x <= x1; ++x)
                cells[static_cast<std::size_t>(y * side + x)].push_back(k);
    }
    return parent;
}

// --- texts

enum class TextKind { kName, kThickness, kOther };

TextKind kindOf(const DrawingText& t) {
    if (std::string_view(t.text).starts_with("name:")) return TextKind::kName;
    if (std::string_view(t.text).starts_with("thick=")) return TextKind::kThickness;
    return TextKind::kOther;
}

void placeLabel(TextLabel& label, std::string_view text, const DrawingText& t) {
    label.setText(text);
    label.x = t.x;
    label.y = t.y;
    label.angle = t.angle;
    label.height = t.height;
}

void thicknessFrom(Part& part, const DrawingText& t, const std::string& path) {
    placeLabel(part.thickLabel, std::string_view(t.text).substr(6), t);
    const DecimalResult r = parseDecimal(part.thickLabel.text);
    if (r.overflow || !std::isfinite(r.value)) {
        fatalOnConsole(Msg::DrawingNumberOutOfRange, {path, t.line});
    }
    part.thickness = r.value;
}

void labelAtCentroid(Part& part) {
    part.nameLabel.setText(part.name);
    part.nameLabel.x = part.centroid.x;
    part.nameLabel.y = part.centroid.y;
    part.nameLabel.angle = 0.0;
    const double w = part.xMax - part.xMin;
    const double h = part.yMax - part.yMin;
    part.nameLabel.height = 0.1 * (h < w ? h : w);
}

// Area, box and centroid of a part made of its loops, with the checks of a drawing.
void measure(Part& part, const std::string& path) {
    part.computeNetArea();
    part.xMin = part.outLoop.xMin;
    part.xMax = part.outLoop.xMax;
    part.yMin = part.outLoop.yMin;
    part.yMax = part.outLoop.yMax;
    part.computeCentroid();
    // Each coordinate is finite, but the area and the centroid multiply them: a part whose
    // measures overflow would be placed and drawn at "nan".
    if (!(std::isfinite(part.netArea) && std::isfinite(part.centroid.x) &&
          std::isfinite(part.centroid.y) && std::isfinite(part.xMax - part.xMin) &&
          std::isfinite(part.yMax - part.yMin))) {
        fatalOnConsole(Msg::DrawingCoordinatesOverflow, {path});
    }
    // Holes that together outweigh the outline would give the part a negative area and the
    // layout a negative efficiency.
    if (part.netArea < 0) {
        fatalOnConsole(Msg::DrawingHolesTooLarge, {path});
    }
}

}  // namespace

std::vector<Part> readDrawingParts(const std::string& path, const DrawingOptions& options) {
    const double chordLength = Part().chordLength;
    DrawingContent content;
    {
        const DxfDrawing drawing = readDxfDrawing(path);
        content = drawingContent(drawing, options, chordLength);
    }
    // A thickness text that is no usable number is refused before the contours are looked at.
    for (const DrawingText& t : content.texts) {
        if (kindOf(t) != TextKind::kThickness) continue;
        Part probe;
        thicknessFrom(probe, t, path);
    }
    double chordTotal = 0.0;
    for (const Arc& a : content.arcs) {
        const double n = a.chordCount(chordLength);
        if (!(n <= 0)) chordTotal += n;
    }
    for (const Circle& c : content.circles) {
        const double n = c.chordCount(chordLength);
        if (!(n <= 0)) chordTotal += n;
    }
    chordTotal += content.curveEdges.count();
    if (!(chordTotal <= kMaxChords)) {
        fatalOnConsole(Msg::DrawingTooManyChords, {path});
    }

    // The edges in the order the drawing reader has always joined them: the lines in drawing
    // order, then the chords of the circles and of the arcs, each list from its last record.
    std::vector<CurveSource> curves = content.curves;
    EdgeList edges;
    for (const Edge& e : content.lines)
        edges.pushFront(e);
    for (const Circle& c : content.circles) {
        const auto id = static_cast<std::int32_t>(curves.size());
        curves.push_back({Affine{c.radius, 0, 0, c.radius, c.centre.x, c.centre.y}});
        c.toEdges(edges, chordLength, id);
    }
    for (const Arc& a : content.arcs) {
        const auto id = static_cast<std::int32_t>(curves.size());
        curves.push_back({Affine{a.radius, 0, 0, a.radius, a.centre.x, a.centre.y}});
        a.toEdges(edges, chordLength, id);
    }
    for (const Edge& e : content.curveEdges)
        edges.pushFront(e);
    {
        // Entities drawn twice over join as one.
        const std::vector<Edge> all(edges.begin(), edges.end());
        const std::vector<char> repeated = repeatedEdges(all, options.joinTolerance);
        if (std::find(repeated.begin(), repeated.end(), 1) != repeated.end()) {
            edges.clear();
            for (std::size_t i = all.size(); i-- > 0;)
                if (!repeated[i]) edges.pushFront(all[i]);
        }
    }
    const std::vector<Edge> edgeAt(edges.begin(), edges.end());

    // Chains into loops.
    std::vector<LoopRecord> records;  // in the order the loops were made
    {
        EdgeJoiner joiner(edges, options.joinTolerance);
        edges.clear();
        std::vector<char> consumed(edgeAt.size(), 0);  // edges of the chains made so far
        PointList chain;
        std::vector<std::size_t> used;
        std::vector<bool> reversed;
        while (!joiner.done()) {
            chain.clear();
            used.clear();
            reversed.clear();
            joiner.nextChain(chain, &used, &reversed);
            // A chain closes when its ends join.
            const bool closes =
                chain.count() >= 3 && (chain.front().coincides(chain.back()) ||
                                       chain.front().isWithin(chain.back(), options.joinTolerance));
            if (!closes) {
                // The line every reader of part drawings has given, then where the contour's
                // ends are and what keeps it open.
                const Msg reason = chain.count() < 3 ? Msg::LoopFewerThanThree : Msg::LoopNotClosed;
                const OpenContour open =
                    followOpenChain(chain, used, edgeAt, consumed, options.joinTolerance);
                fatalOnConsole(openContourMessage(path, reason, open, edgeAt, consumed,
                                                  options.joinTolerance));
            }
            for (const std::size_t m : used)
                consumed[m] = 1;
            std::vector<Point> joined(chain.begin(), chain.end());
            std::reverse(joined.begin(), joined.end());  // p0, p1, ... in the order of joining
            std::vector<JoinedEdge> order;
            order.reserve(used.size());
            for (std::size_t m = 0; m < used.size(); ++m) {
                const Edge& e = edgeAt[used[m]];
                order.push_back({joined[m], joined[m + 1], e.curve, reversed[m] ? e.t1 : e.t0,
                                 reversed[m] ? e.t0 : e.t1});
            }
            for (const std::vector<JoinedEdge>& loop :
                 loopsOfChain(std::move(order), options.joinTolerance)) {
                LoopRecord record;
                record.pieces = piecesOf(loop, curves);
                // The pieces' start points in the order of joining; the polygon runs the other
                // way, from the chain's last point, as the chain list holds it.
                std::vector<Point> starts;
                starts.reserve(loop.size());
                for (const JoinedEdge& e : loop)
                    starts.push_back(e.from);
                record.signedArea = signedAreaOf(starts);
                std::vector<Point> vertices{loop.back().to};
                vertices.insert(vertices.end(), starts.rbegin(), starts.rend() - 1);
                record.polygon.setPoints(static_cast<std::int32_t>(vertices.size()),
                                         vertices.data());
                records.push_back(std::move(record));
            }
        }
    }
    const std::size_t loopCount = records.size();
    // Loops are numbered by position in the list the drawing reader has always built at its
    // front: position i holds records[loopCount - 1 - i].
    const auto recordOf = [&](std::size_t position) -> LoopRecord& {
        return records[loopCount - 1 - position];
    };
    const auto loopAt = [&](std::size_t position) -> Polygon& {
        return recordOf(position).polygon;
    };
    std::vector<double> areas(loopCount);
    for (std::size_t i = 0; i < loopCount; ++i)
        areas[i] = loopAt(i).computeArea();

    // Containment: the parent of a loop is the smallest larger loop around it.
    const std::vector<std::size_t> parent = parentsOf(loopCount, loopAt, areas);
    std::vector<int> depth(loopCount, 0);
    {
        // Parents are larger, so in order of size every parent's depth is known first.
        std::vector<std::size_t> bySize(loopCount);
        std::iota(bySize.begin(), bySize.end(), 0);
        std::stable_sort(bySize.begin(), bySize.end(),
                         [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });
        for (const std::size_t i : bySize)
            if (parent[i] != kNone) depth[i] = depth[parent[i]] + 1;
    }
    // Loops without area never start a part: they are holes of the outline around them, or of
    // the largest outline.
    std::size_t largest = kNone;
    for (std::size_t i = 0; i < loopCount; ++i)
        if (areas[i] > 0 && depth[i] == 0 && (largest == kNone || areas[i] > areas[largest]))
            largest = i;
    if (largest == kNone) {
        // A loop that crosses itself into halves of equal area, one each way round (a bow tie),
        // has no area: it is told as the crossing it is.
        for (std::size_t i = 0; i < loopCount; ++i) {
            Point crossing;
            if (selfCrossing(loopAt(i), crossing)) {
                fatalOnConsole(Msg::DrawingSelfCrossing, {path, pointText(crossing)});
            }
        }
        fatal(Msg::DrawingNoArea, {path});
    }
    std::vector<std::size_t> owner(loopCount, kNone);  // the outline each hole belongs to
    std::vector<std::size_t> outlines;
    bool nested = false;
    for (std::size_t i = 0; i < loopCount; ++i) {
        if (areas[i] > 0 && depth[i] % 2 == 0) {
            outlines.push_back(i);
            owner[i] = i;
            if (depth[i] > 0) nested = true;
            continue;
        }
        std::size_t up = parent[i];
        while (up != kNone && !(areas[up] > 0 && depth[up] % 2 == 0))
            up = parent[up];
        owner[i] = up == kNone ? largest : up;
    }

    // Contours that cross each other bound no material of their own: two holes that overlap
    // would take their common part away twice, a loop through an outline or two overlapping
    // outlines would become parts that overlap.
    {
        double extent = 0.0;
        for (std::size_t i = 0; i < loopCount; ++i) {
            const Polygon& p = loopAt(i);
            extent = std::max({extent, p.xMax - p.xMin, p.yMax - p.yMin});
        }
        std::vector<const Polygon*> loops(loopCount);
        for (std::size_t i = 0; i < loopCount; ++i)
            loops[i] = &loopAt(i);
        std::size_t a = kNone, b = kNone;
        Point where;
        if (std::isfinite(extent) && loopsCross(loops, 1e-6 * extent, a, b, where)) {
            const bool holes = owner[a] != a && owner[b] != b && owner[a] == owner[b];
            fatalOnConsole(holes ? Msg::DrawingHolesOverlap : Msg::DrawingContoursCross,
                           {path, pointText(where)});
        }
    }

    // With --arc-tolerance, each loop is drawn again from its curves, outlines from outside and
    // holes from inside.
    const double curveTolerance = options.arcTolerance > 0 ? options.arcTolerance : 0.05;
    if (options.arcTolerance > 0) {
        double total = 0.0;
        for (std::size_t i = 0; i < loopCount; ++i) {
            const LoopRecord& r = recordOf(i);
            const bool outline = owner[i] == i;
            const bool materialLeft = outline == (r.signedArea > 0);
            std::vector<Point> points;
            for (const Piece& p : r.pieces) {
                // The curve's centre lies on its left when it turns counter-clockwise.
                const bool centreLeft = p.curve >= 0 && worldSweep(p, curves) > 0;
                flattenPiece(p, curves, options.arcTolerance,
                             p.curve >= 0 && centreLeft == materialLeft, points);
            }
            total += static_cast<double>(points.size());
            if (!(total <= kMaxChords)) {
                fatalOnConsole(Msg::DrawingTooManyChords, {path});
            }
            loopAt(i).setPoints(static_cast<std::int32_t>(points.size()), points.data());
            areas[i] = loopAt(i).computeArea();
        }
    }

    std::vector<std::vector<std::size_t>> holesOf(loopCount);  // by outline, in loop order
    for (std::size_t i = 0; i < loopCount; ++i)
        if (owner[i] != i) holesOf[owner[i]].push_back(i);

    std::vector<Part> parts;
    const bool single = outlines.size() == 1 && !nested;
    for (const std::size_t o : outlines) {
        Part part;
        if (single && options.arcTolerance == 0) {
            // One outline: the loops become the part exactly as the drawing reader always made
            // them (the largest loop the outline, every other one a hole).
            HoleList loops;  // grown at its front, as the drawing reader always has
            for (const LoopRecord& r : records)
                loops.pushFront(r.polygon);
            part.chooseOuterLoop(loops);
        } else {
            part.outLoop = loopAt(o);
            for (const std::size_t i : holesOf[o])
                part.innerLoops.pushFront(loopAt(i));
        }
        Point crossing;
        if (selfCrossing(part.outLoop, crossing)) {
            fatalOnConsole(Msg::DrawingSelfCrossing, {path, pointText(crossing)});
        }
        auto shape = std::make_shared<DrawnShape>();
        shape->outline = drawnLoop(recordOf(o).pieces, curves, curveTolerance);
        for (const std::size_t i : holesOf[o])
            shape->holes.push_back(drawnLoop(recordOf(i).pieces, curves, curveTolerance));
        part.drawn = std::move(shape);
        measure(part, path);
        parts.push_back(std::move(part));
    }

    // Names and thickness from the texts.
    const DrawingText* drawingNameAt = nullptr;
    std::vector<const DrawingText*> ownName(parts.size(), nullptr);
    const DrawingText* thicknessAt = nullptr;  // the last one counts for every part
    const BoxGrid partBoxes(parts.size(),
                            [&](std::size_t k) -> const Polygon& { return parts[k].outLoop; });
    for (const DrawingText& t : content.texts) {
        const TextKind kind = kindOf(t);
        if (kind == TextKind::kThickness) {
            Part check;
            thicknessFrom(check, t, path);
            thicknessAt = &t;
        } else if (kind == TextKind::kName) {
            bool inPart = false;
            if (parts.size() > 1) {
                partBoxes.visit(Point(t.x, t.y), [&](std::size_t k) {
                    if (insideLoop(Point(t.x, t.y), parts[k].outLoop)) {
                        ownName[k] = &t;
                        inPart = true;
                    }
                });
            }
            if (!inPart) drawingNameAt = &t;
        }
    }
    if (thicknessAt != nullptr)
        for (Part& part : parts)
            thicknessFrom(part, *thicknessAt, path);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        Part& part = parts[k];
        if (ownName[k] != nullptr) {
            placeLabel(part.nameLabel, std::string_view(ownName[k]->text).substr(5), *ownName[k]);
            part.setName(part.nameLabel.text);
            continue;
        }
        std::string name = "NoName";
        if (drawingNameAt != nullptr) {
            TextLabel label;
            label.setText(std::string_view(drawingNameAt->text).substr(5));
            name = label.text;
        }
        if (parts.size() > 1) name += "-" + std::to_string(k + 1);
        part.setName(name);
        if (parts.size() == 1 && drawingNameAt != nullptr) {
            placeLabel(part.nameLabel, std::string_view(drawingNameAt->text).substr(5),
                       *drawingNameAt);
            part.setName(part.nameLabel.text);
        } else {
            labelAtCentroid(part);
        }
    }
    return parts;
}

}  // namespace sheetnest
