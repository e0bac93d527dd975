// Turning the loose entities of a part drawing into the part's closed loops: arcs and circles
// become chords, all edges are joined end to end, every chain must close on itself, and the loop
// of largest area becomes the outer contour.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "geometry/diagnostics.hpp"
#include "geometry/part.hpp"
#include "input/dxf_records.hpp"
#include "input/edge_join.hpp"

namespace sheetnest {

namespace {

double pi() {
    return std::acos(-1.0);
}

// The chord count as an integer; refuses counts that no drawing reader lets through.
std::int64_t chordsToMake(double n) {
    if (!(n <= kMaxChords)) fatal(Msg::ChordsTooMany);
    if (n <= 0) return 0;
    return static_cast<std::int64_t>(n);
}

}  // namespace

Arc::Arc(const Point& c, double r, double start, double end)
    : centre(c), radius(r), startAngle(start), endAngle(end) {
    if (!(std::fabs(start) <= kMaxArcAngle && std::fabs(end) <= kMaxArcAngle)) {
        fatal(Msg::ArcAngleOutOfRange);
    }
    normaliseArcAngles(startAngle, endAngle);
}

void normaliseArcAngles(double& start, double& end) {
    while (end < start)
        end += 360;
    if (end - start > 360) {
        const double sweep = std::fmod(end - start, 360.0);
        start = std::fmod(start, 360.0);
        end = start + (sweep == 0 ? 360.0 : sweep);
    }
}

double Arc::chordCount(double chordLength) const {
    const double sweep = endAngle - startAngle;
    return std::trunc(pi() * radius * sweep / 180 / chordLength + 1);
}

void Arc::toEdges(EdgeList& edges, double chordLength, std::int32_t curve) const {
    const double n = chordCount(chordLength);
    const std::int64_t count = chordsToMake(n);
    if (count == 0) return;
    const double sweep = endAngle - startAngle;
    const double step = sweep / n;
    const double toRadians = pi() / 180;
    double a = startAngle;
    Point p(centre.x + radius * std::cos(a * toRadians),
            centre.y + radius * std::sin(a * toRadians));
    for (std::int64_t i = 0; i < count; ++i) {
        const double before = a * toRadians;
        a = a + step;
        const Point q(centre.x + radius * std::cos(a * toRadians),
                      centre.y + radius * std::sin(a * toRadians));
        edges.pushFront({p, q, curve, before, a * toRadians});
        p = q;
    }
}

double Circle::chordCount(double chordLength) const {
    return std::trunc(2 * pi() * radius / chordLength + 1);
}

void Circle::toEdges(EdgeList& edges, double chordLength, std::int32_t curve) const {
    const double n = chordCount(chordLength);
    const std::int64_t count = chordsToMake(n);
    if (count == 0) return;
    const double step = 2 * pi() / n;
    const Point first(centre.x + radius, centre.y);
    Point p = first;
    double a = 0.0;
    for (std::int64_t i = 0; i < count; ++i) {
        const double before = a;
        a = a + step;
        // The last chord closes exactly onto the first point, unless it is the only chord.
        const Point q = i == count - 1 && i != 0 ? first
                                                 : Point(centre.x + radius * std::cos(a),
                                                         centre.y + radius * std::sin(a));
        edges.pushFront({p, q, curve, before, i == count - 1 ? 2 * pi() : a});
        p = q;
    }
}

void checkLoop(const PointList& chain) {
    if (chain.count() < 3) {
        fatalOnConsole(Msg::LoopFewerThanThree);
    }
    if (!chain.front().coincides(chain.back())) {
        fatalOnConsole(Msg::LoopNotClosed);
    }
}

void Part::collectEdges(const EdgeList& lines, const CircleList& circles, const ArcList& arcs,
                        EdgeList& edges) const {
    // The lines were read into their list front first, so this puts them back in drawing order;
    // the chords of circles and then of arcs go in front of them.
    for (const Edge& e : lines)
        edges.pushFront(e);
    for (const Circle& c : circles)
        c.toEdges(edges, chordLength);
    for (const Arc& a : arcs)
        a.toEdges(edges, chordLength);
}

namespace {

// The loop of a closed chain: every point but the chain's last, which is where the chain began
// and which its first point closes onto.
Polygon loopOfChain(const PointList& chain) {
    std::vector<Point> vertices(chain.begin(), chain.end());
    vertices.pop_back();
    Polygon loop;
    loop.setPoints(static_cast<std::int32_t>(vertices.size()), vertices.data());
    return loop;
}

}  // namespace

void Part::assembleLoops(EdgeList& edges, HoleList& loops) const {
    EdgeJoiner joiner(edges);
    PointList chain;
    while (!joiner.done()) {
        chain.clear();
        joiner.nextChain(chain);
        checkLoop(chain);
        loops.pushFront(loopOfChain(chain));
    }
    edges.clear();
}

void Part::chainLoop(EdgeList& edges, PointList& chain) const {
    if (edges.empty()) return;
    EdgeJoiner joiner(edges);
    std::vector<std::size_t> used;
    joiner.nextChain(chain, &used);
    std::vector<bool> joined(static_cast<std::size_t>(edges.count()), false);
    for (const std::size_t i : used)
        joined[i] = true;
    std::size_t position = 0;
    for (auto it = edges.begin(); it != edges.end(); ++position) {
        // Zero-length edges never join and are dropped with the chain's edges.
        const bool empty = it->start.x == it->end.x && it->start.y == it->end.y;
        it = joined[position] || empty ? edges.erase(it) : std::next(it);
    }
}

void Part::chooseOuterLoop(HoleList& loops) {
    constexpr std::size_t kNoLoop = std::numeric_limits<std::size_t>::max();
    std::size_t outer = kNoLoop;
    double largest = 0.0;
    std::size_t i = 0;
    for (Polygon& loop : loops) {
        const double area = loop.computeArea();
        if (area > largest) {
            largest = area;
            outer = i;
        }
        ++i;
    }
    i = 0;
    for (const Polygon& loop : loops) {
        if (i == outer) {
            outLoop = loop;
        } else {
            innerLoops.pushFront(loop);
        }
        ++i;
    }
}

}  // namespace sheetnest
