/*
 * Checks how lines, arcs and circles are cut into chords, how chords are joined into chains, and
 * how chains are checked, turned into loops and split into an outline and holes. The tests follow
 * that order, so a failure early on can explain later ones. Edge lists are filled at the front and
 * a chain holds its newest point first, so many expected values read backwards, and helpers
 * convert between the orders. The join is tested by giving equal edges to `EdgeJoiner`,
 * `Part::chainLoop` and `chainLoopByScan` and asking for equal results.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/part.hpp"
#include "input/dxf_records.hpp"
#include "input/edge_join.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

const double kPi = std::acos(-1.0);

Edge edge(double x1, double y1, double x2, double y2) {
    return {Point(x1, y1), Point(x2, y2)};
}

// An edge list whose order, first to last, is that of `edges`.
EdgeList listOf(const std::vector<Edge>& edges) {
    EdgeList list;
    // `pushFront` puts an edge before those already there, so the walk goes from last to first:
    // for a, b, c it pushes c, b, a, and a ends up in front.
    for (auto it = edges.rbegin(); it != edges.rend(); ++it)
        list.pushFront(*it);
    return list;
}

std::vector<Edge> edgesOf(const EdgeList& list) {
    return std::vector<Edge>(list.begin(), list.end());
}

using Coords = std::vector<std::pair<double, double>>;

// Pairs compare x and y with plain ==, so tests that use them demand identical doubles, and the
// tolerance a point carries plays no part.
Coords coordsOf(const PointList& chain) {
    Coords out;
    for (const Point& p : chain)
        out.emplace_back(p.x, p.y);
    return out;
}

Coords coordsOf(const Polygon& loop) {
    Coords out;
    for (const Point& p : loop.points)
        out.emplace_back(p.x, p.y);
    return out;
}

// Both ends go in, start first, so two edge sequences compare equal only if they agree in
// direction as well as in order.
Coords coordsOf(const std::vector<Edge>& edges) {
    Coords out;
    for (const Edge& e : edges) {
        out.emplace_back(e.start.x, e.start.y);
        out.emplace_back(e.end.x, e.end.y);
    }
    return out;
}

// The chords of one arc or circle in the order in which they were made (the list holds the last
// one first).
std::vector<Edge> madeOrder(const EdgeList& list) {
    std::vector<Edge> out = edgesOf(list);
    std::reverse(out.begin(), out.end());
    return out;
}

// Console lines go to standard output, while death tests match what the child writes to standard
// error: the child sends the one to the other before it runs the statement.
void withConsoleOnStderr(const std::function<void()>& statement) {
    // Buffered text must leave before the descriptor changes; otherwise it would go to standard
    // error along with the statement's own output and could take part in the match.
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    statement();
}

// The death tests use these texts as regular expressions, so a special character added to them
// would need escaping.
const char* const kTooFewPoints = "读取得到的零件顶点数目少于3!";
const char* const kNotClosed = "读取得到的零件顶点无法构成多边形面域!";

// --- arcs and circles

TEST(ContourArcTest, EndAngleIsRaisedBy360UntilNotBelowStartAndKeptWithinATurn) {
    struct Case {
        double start, end, expectedStart, expectedEnd;
    };
    // More than a turn is taken modulo 360, as CAD programs take it; whole turns are a circle.
    const Case cases[] = {
        {350, 10, 350, 370},   {10, 10, 10, 10},    {0, -720, 0, 0},  {90, 89.5, 90, 449.5},
        {-30, -400, -30, 320}, {0, 360, 0, 360},    {0, 725, 0, 5},   {0, 810, 0, 90},
        {-720, 90, 0, 90},     {720, 90, 720, 810}, {0, 720, 0, 360}, {-400, 10, -40, 10},
        {0, 999999, 0, 279},   {370, 1500, 10, 60},
    };
    // A sweep of a turn or less leaves the start as given: from -30 to -400 the end rises through
    // -40 to 320, a sweep of 350, and the start stays -30. From 370 to 1500 the sweep is 1130,
    // which leaves 50 after three whole turns, so the start becomes 10 and the end 60. From 720 to
    // 90 the end rises to 810, a sweep of 90, so even a start of 720 is kept.
    for (const Case& c : cases) {
        const Arc arc(Point(0, 0), 1, c.start, c.end);
        EXPECT_EQ(arc.startAngle, c.expectedStart) << c.start << " -> " << c.end;
        EXPECT_EQ(arc.endAngle, c.expectedEnd) << c.start << " -> " << c.end;
    }
}

TEST(ContourArcTest, ChordCountFollowsArcLength) {
    struct Case {
        double radius, start, end;
        std::int32_t chords;
    };
    // The count is arc length / 5 + 1 cut to a whole number, so with a positive radius a chord
    // spans less than 5 of the arc: 34.9 over 7 chords is 4.99.
    const Case cases[] = {
        {10, 0, 90, 4},     // 15.7 / 5 + 1
        {1, 0, 90, 1},      // 1.57 / 5 + 1
        {10, 350, 10, 1},   // the 20 degrees through 0, not 340
        {100, 350, 10, 7},  // 34.9 / 5 + 1
        {5, 30, 30, 1},     // sweep 0 still makes its one (empty) chord
        {-10, 0, 90, 0},    // -2.1 truncates to -2: no chord
        {-1, 0, 90, 0},     // 0.69 truncates to 0
    };
    for (const Case& c : cases) {
        EdgeList list;
        Arc(Point(3, 4), c.radius, c.start, c.end).toEdges(list, 5.0);
        EXPECT_EQ(list.count(), c.chords) << "r " << c.radius << " " << c.start << "->" << c.end;
    }
}

TEST(ContourArcTest, ChordsRunFromStartWithAccumulatedAngles) {
    const Arc arc(Point(1, 2), 100, 350, 10);
    EdgeList list;
    arc.toEdges(list, 5.0);
    const std::vector<Edge> chords = madeOrder(list);
    ASSERT_EQ(chords.size(), 7u);

    const double toRadians = kPi / 180;
    // The end angle 10 lies below 350 and is raised to 370, hence 20 degrees shared by seven
    // chords.
    const double step = 20.0 / 7;
    double a = 350;
    EXPECT_EQ(chords[0].start.x, 1 + 100 * std::cos(a * toRadians));
    EXPECT_EQ(chords[0].start.y, 2 + 100 * std::sin(a * toRadians));
    for (std::size_t k = 0; k < chords.size(); ++k) {
        // Repeated addition rounds differently from 350 + k * step. The checks below are exact, so
        // the expected angle has to be built by the same additions as the chords.
        a = a + step;
        EXPECT_EQ(chords[k].end.x, 1 + 100 * std::cos(a * toRadians)) << k;
        EXPECT_EQ(chords[k].end.y, 2 + 100 * std::sin(a * toRadians)) << k;
        if (k > 0) {
            EXPECT_EQ(chords[k].start.x, chords[k - 1].end.x);
            EXPECT_EQ(chords[k].start.y, chords[k - 1].end.y);
        }
        // every point lies on the short arc through angle 0
        EXPECT_GT(chords[k].end.x - 1, 100 * std::cos(10 * toRadians) - 1e-9);
    }
    // Seven rounded additions may miss 370 slightly, so the arc's true end is compared with a
    // tolerance.
    EXPECT_NEAR(chords.back().end.y - 2, 100 * std::sin(10 * toRadians), 1e-9);
    EXPECT_EQ(chords[0].start.tol, 1e-15);
}

TEST(ContourCircleTest, ChordCountAndClosingPoint) {
    struct Case {
        double radius;
        std::int32_t chords;
    };
    // The rule is 2 pi r / 5 + 1 cut to a whole number: 13.57 gives 13 for radius 10, 1.63 gives 1
    // for radius 0.5, and 0.37 gives none for -0.5. Radius 0 still makes one chord.
    const Case cases[] = {{10, 13}, {1, 2}, {0.5, 1}, {0, 1}, {-0.5, 0}, {-1, 0}};
    for (const Case& c : cases) {
        EdgeList list;
        Circle(Point(50, 50), c.radius).toEdges(list, 5.0);
        EXPECT_EQ(list.count(), c.chords) << "r " << c.radius;
    }

    EdgeList list;
    Circle(Point(50, 50), 10).toEdges(list, 5.0);
    const std::vector<Edge> chords = madeOrder(list);
    const double step = 2 * kPi / 13;
    double a = 0;
    EXPECT_EQ(chords[0].start.x, 60);
    EXPECT_EQ(chords[0].start.y, 50);
    // The loop stops before the last chord, whose end does not come from the running angle and is
    // checked separately below.
    for (std::size_t k = 0; k + 1 < chords.size(); ++k) {
        a = a + step;
        EXPECT_EQ(chords[k].end.x, 50 + 10 * std::cos(a));
        EXPECT_EQ(chords[k].end.y, 50 + 10 * std::sin(a));
        EXPECT_EQ(chords[k + 1].start.x, chords[k].end.x);
        EXPECT_EQ(chords[k + 1].start.y, chords[k].end.y);
    }
    // the last chord closes exactly onto the first point, not onto the point at 2 pi
    EXPECT_EQ(chords.back().end.x, 60);
    EXPECT_EQ(chords.back().end.y, 50);
}

TEST(ContourCircleTest, SingleChordEndsAtTheComputedPointAtTwoPi) {
    EdgeList list;
    Circle(Point(0, 0), 0.5).toEdges(list, 5.0);
    ASSERT_EQ(list.count(), 1);
    const Edge& chord = list.front();
    EXPECT_EQ(chord.start.x, 0.5);
    EXPECT_EQ(chord.start.y, 0.0);
    EXPECT_EQ(chord.end.x, 0.5 * std::cos(2 * kPi));
    EXPECT_EQ(chord.end.y, 0.5 * std::sin(2 * kPi));
    // The double nearest to 2 pi is not 2 pi itself, so its sine is about -2.4e-16 instead of 0. A
    // lone chord therefore misses its own start by a trace, where the last chord of a larger
    // circle is set onto it exactly.
    EXPECT_NE(chord.end.y, 0.0);
}

TEST(ContourCollectTest, ArcChordsFirstThenCircleChordsThenLines) {
    // The readers fill every list at its front, so each list holds the last drawing entity first.
    const Edge line1 = edge(0, 0, 1, 0);
    const Edge line2 = edge(1, 0, 1, 1);
    EdgeList lines;
    lines.pushFront(line1);
    lines.pushFront(line2);
    const Circle circle1(Point(10, 10), 1);
    const Circle circle2(Point(20, 20), 1);
    CircleList circles;
    circles.pushFront(circle1);
    circles.pushFront(circle2);
    const Arc arc1(Point(30, 30), 10, 0, 90);
    const Arc arc2(Point(40, 40), 1, 0, 90);
    ArcList arcs;
    arcs.pushFront(arc1);
    arcs.pushFront(arc2);

    Part part;
    EdgeList all;
    // The result must have the entity drawn first in front again. That order matters later,
    // because the join starts from the front edge and takes the first touching edge it meets.
    part.collectEdges(lines, circles, arcs, all);

    // each arc and circle contributes its chords last-made first
    std::vector<Edge> expected;
    auto append = [&expected](const auto& curve) {
        EdgeList own;
        // The 5.0 has to equal the chord length that `collectEdges` works with, or the counts and
        // points would differ.
        curve.toEdges(own, 5.0);
        for (const Edge& e : own)
            expected.push_back(e);
    };
    append(arc1);
    append(arc2);
    append(circle1);
    append(circle2);
    expected.push_back(line1);
    expected.push_back(line2);
    // The terms are the chords of arc1 and arc2, then of the two circles, then the two lines.
    ASSERT_EQ(all.count(), 4 + 1 + 2 + 2 + 2);
    EXPECT_EQ(coordsOf(edgesOf(all)), coordsOf(expected));
}

// --- joining

struct JoinCase {
    const char* name;
    std::vector<Edge> edges;
    Coords chain;           // front to back, the point added last first
    std::size_t remaining;  // edges left in the list
};

// A chain begins with the front edge and grows at the point added last. An edge that touches this
// point adds its other end, and its touching end is dropped: in the first case (10, 0) meets an
// edge stored as (10, 10) to (10, 0), so (10, 10) is added. Where an edge touches with both ends,
// as (1, 0.004) to (1.003, 0) does at (1, 0), its start is taken as the touching end and (1.003,
// 0) is added. Coming back to the first point does not stop the chain.
std::vector<JoinCase> joinCases() {
    return {
        {"square in mixed directions",
         {edge(0, 0, 10, 0), edge(0, 10, 0, 0), edge(10, 10, 10, 0), edge(10, 10, 0, 10)},
         {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
         0},
        {"first touching edge in list order wins over a later exact match",
         {edge(0, 0, 10, 0), edge(10.005, 0, 10, 10), edge(10, 0, 20, 0)},
         {{10, 10}, {10, 0}, {0, 0}},
         1},
        {"start is checked before end",
         {edge(0, 0, 1, 0), edge(1, 0.004, 1.003, 0), edge(1.003, 0, 2, 2)},
         {{2, 2}, {1.003, 0}, {1, 0}, {0, 0}},
         0},
        {"the chain goes on through its first point",
         {edge(0, 0, 1, 0), edge(1, 0, 1, 1), edge(1, 1, 0, 0), edge(0, 0, -1, 0),
          edge(-1, 0, -1, -1), edge(-1, -1, 0, 0)},
         {{0, 0}, {-1, -1}, {-1, 0}, {0, 0}, {1, 1}, {1, 0}, {0, 0}},
         0},
        {"a gap of 0.005 is joined and the edge's own point is kept",
         {edge(0, 0, 100, 0), edge(100, 0, 100, 50.005), edge(100, 50, 0, 50), edge(0, 50, 0, 0)},
         {{0, 0}, {0, 50}, {100, 50.005}, {100, 0}, {0, 0}},
         0},
        {"a gap of exactly the tolerance is not joined",
         {edge(0, 0, 5, 0), edge(5, 0.01, 5, 5)},
         {{5, 0}, {0, 0}},
         1},
        {"a gap of 0.02 ends the chain",
         {edge(0, 0, 100, 0), edge(100, 0, 100, 50), edge(100, 50, 0, 50), edge(0, 50.02, 0, 0)},
         {{0, 50}, {100, 50}, {100, 0}, {0, 0}},
         1},
    };
}

TEST(ContourJoinTest, ChainsFollowTheFirstTouchingEdge) {
    for (const JoinCase& c : joinCases()) {
        SCOPED_TRACE(c.name);
        Part part;
        EdgeList fast = listOf(c.edges);
        PointList fastChain;
        part.chainLoop(fast, fastChain);
        EXPECT_EQ(coordsOf(fastChain), c.chain);
        EXPECT_EQ(static_cast<std::size_t>(fast.count()), c.remaining);

        // Joining takes edges out of the list, so the second method needs a list of its own.
        EdgeList plain = listOf(c.edges);
        PointList plainChain;
        chainLoopByScan(plain, plainChain);
        EXPECT_EQ(coordsOf(plainChain), c.chain);
        // What is left must agree in order too, since the next chain starts from the front of it.
        EXPECT_EQ(coordsOf(edgesOf(fast)), coordsOf(edgesOf(plain)));
    }
}

TEST(ContourJoinTest, EmptyListGivesNoChain) {
    Part part;
    EdgeList none;
    PointList chain;
    part.chainLoop(none, chain);
    EXPECT_TRUE(chain.empty());
    EdgeJoiner joiner(none);
    EXPECT_TRUE(joiner.done());
    // Asking a finished joiner for another chain is allowed and leaves the chain empty.
    joiner.nextChain(chain);
    EXPECT_TRUE(chain.empty());
}

// Random drawings made to hit the cases the join must get right: points within, at and just
// beyond the tolerance of each other, several edges at one point, dangling edges, points next to
// grid cell borders, and coordinates so large that their rounding is coarser than the tolerance.
std::vector<Edge> randomSoup(std::mt19937_64& rng, double offset) {
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    auto chance = [&](int percent) { return pick(rng) % 100 < percent; };
    // Edge ends are moved by these amounts, so two ends that began at the same vertex can finish
    // less than, about or more than the 0.01 tolerance apart.
    const double jitters[] = {0,    1e-17, 0.0049, -0.0049, 0.0099, -0.0099, 0.00999999,
                              0.01, -0.01, 0.0101, 0.02,    -0.02,  0.005,   0.0071};
    // 14 is the number of entries above and has to change with them: a larger value would read
    // past the array, a smaller one would leave entries unused.
    auto jitter = [&]() { return jitters[pick(rng) % 14]; };
    auto coordinate = [&]() {
        // lattice points near the cell borders at multiples of 0.02, in a small area
        const double base = 0.02 * (pick(rng) % 12);
        // The base runs from 0 to 0.22 in steps of 0.02, and about three in ten coordinates get a
        // nudge of -1e-12, 0 or 1e-12, which can put a point on either side of a cell border. With
        // the large offsets the nudge is lost in rounding.
        return offset + base + (chance(30) ? 1e-12 * (pick(rng) % 3 - 1) : 0.0);
    };

    std::vector<Point> vertices;
    // There are 3 to 42 vertices for up to 120 free edges, so several edges often meet at one
    // vertex.
    const int vertexCount = 3 + pick(rng) % 40;
    for (int i = 0; i < vertexCount; ++i)
        vertices.emplace_back(coordinate(), coordinate());

    std::vector<Edge> edges;
    const int edgeCount = 1 + pick(rng) % 120;
    for (int i = 0; i < edgeCount; ++i) {
        Point a = vertices[pick(rng) % vertexCount];
        Point b = vertices[pick(rng) % vertexCount];
        if (chance(50)) {
            a.x += jitter();
            a.y += jitter();
        }
        if (chance(50)) {
            b.x += jitter();
            b.y += jitter();
        }
        if (chance(10)) b = a;  // empty edge
        edges.push_back({a, b});
    }
    // a closed polygon in shuffled order and random directions, sharing points with the rest
    std::vector<Edge> ring;
    // The modulo leads from the last vertex back to the first, which closes the ring. Its points
    // get no jitter, unlike those of the edges above.
    for (int i = 0; i < vertexCount; ++i) {
        Point a = vertices[i];
        Point b = vertices[(i + 1) % vertexCount];
        if (chance(50)) std::swap(a, b);
        ring.push_back({a, b});
    }
    edges.insert(edges.end(), ring.begin(), ring.end());
    // List order decides which of several touching edges is taken, so shuffling puts that choice
    // to the test.
    std::shuffle(edges.begin(), edges.end(), rng);
    return edges;
}

TEST(ContourJoinTest, GridJoinAgreesWithPlainScanOnRandomDrawings) {
    // The engine's numbers are fixed by the C++ standard, but those of the distribution and the
    // shuffle are not, so a failing round may look different with another standard library.
    std::mt19937_64 rng(20240611);
    // Near 7e14 doubles lie 0.125 apart, so the 0.22 wide lattice collapses onto a few values; at
    // 1e300 it collapses onto a single one.
    const double offsets[] = {0.0, -3.3, 1e6 + 0.01, 1e12, 3e13, -7e14, 1e300};
    std::size_t chainsCompared = 0;
    for (const double offset : offsets) {
        for (int round = 0; round < 60; ++round) {
            const std::vector<Edge> soup = randomSoup(rng, offset);
            SCOPED_TRACE("offset " + std::to_string(offset) + " round " + std::to_string(round));

            std::vector<Edge> drawn = soup;
            // Now and then an edge far from the rest, which widens the drawing's extent.
            if (round % 3 == 1)
                drawn.push_back({Point(offset + 1e15, offset), Point(offset, 1e15)});
            // In front of the list, this edge starts the first chain, while the far edge of the
            // other rounds stands last.
            if (round % 3 == 2) drawn.insert(drawn.begin(), {Point(-1e300, 0), Point(0, 1e300)});
            EdgeList plain = listOf(drawn);
            EdgeList single = listOf(drawn);
            // The joiner has to be built while `plain` is still full, because the scan below takes
            // edges out of that list.
            EdgeJoiner joiner(plain);
            Part part;
            while (!plain.empty()) {
                PointList expected;
                chainLoopByScan(plain, expected);
                PointList fromJoiner;
                joiner.nextChain(fromJoiner);
                PointList fromPart;
                part.chainLoop(single, fromPart);
                // A mismatch must end the test here: once the methods have used different edges,
                // their later chains can no longer be compared.
                ASSERT_EQ(coordsOf(fromJoiner), coordsOf(expected));
                ASSERT_EQ(coordsOf(fromPart), coordsOf(expected));
                ASSERT_EQ(coordsOf(edgesOf(single)), coordsOf(edgesOf(plain)));
                ++chainsCompared;
            }
            EXPECT_TRUE(joiner.done());
        }
    }
    // Guards against a test that passes by comparing almost nothing: 7 offsets with 60 rounds are
    // 420 drawings, so this asks for more than two chains per drawing on average.
    EXPECT_GT(chainsCompared, 1000u);
}

TEST(ContourJoinTest, EndPointCellsStaySmallAtAnyDistanceFromTheOrigin) {
    // The chords of a circle of radius 40,000 (about 50,000 chords of 5): each cell holds the few
    // end points near it wherever the circle stands, so every look-up stays short. (At 3e15,
    // where doubles lie 0.5 apart, cells are about 20 wide.)
    const double centres[] = {0.0, 1e6, 1e13, -1e15, 3e15};
    for (const double c : centres) {
        SCOPED_TRACE(c);
        EdgeList chords;
        Circle(Point(c, c), 40000).toEdges(chords, 5.0);
        ASSERT_GT(chords.count(), 50000);
        const EdgeJoiner joiner(chords);
        // Two chords meet at each joint and both count there, so 8 end points amount to four
        // joints in one cell.
        EXPECT_LE(joiner.fullestCell(), 8u);
    }
    // Nor does one edge far from all others make the cells of the rest coarse.
    const double far[] = {1e9, 1e15, 1e300, -1e300};
    for (const double f : far) {
        SCOPED_TRACE(f);
        EdgeList edges;
        Circle(Point(0, 0), 40000).toEdges(edges, 5.0);
        edges.pushFront(edge(f, 0, f, 1));
        const EdgeJoiner joiner(edges);
        // The circle has about 100,000 end points. If the far edge set the cell size, nearly all
        // of them could fall into one cell.
        EXPECT_LE(joiner.fullestCell(), 4u);
    }
}

TEST(ContourJoinTest, ZeroLengthEdgesAreLeftOutBeforeJoining) {
    // A square and many empty edges, some at its corners: only the square's edges remain, and its
    // one chain closes.
    std::vector<Edge> edges = {edge(0, 0, 10, 0), edge(10, 0, 10, 10), edge(10, 10, 0, 10),
                               edge(0, 10, 0, 0)};
    for (int i = 0; i < 10000; ++i) {
        // Even i gives the centre (5, 5). Odd i gives 10, 0, 20 in turn, so the empty edges lie at
        // the corners (10, 10) and (0, 0) and outside the square at (20, 20).
        const double at = (i % 2 == 0) ? 5.0 : 10.0 * (i % 3);
        edges.push_back(edge(at, at, at, at));
    }
    EdgeList list = listOf(edges);
    EdgeJoiner joiner(list);
    EXPECT_EQ(joiner.remaining(), 4u);
    // Two edges meet at a corner, which makes two end points; empty edges left in would push the
    // count far higher.
    EXPECT_LE(joiner.fullestCell(), 2u);
    PointList chain;
    joiner.nextChain(chain);
    EXPECT_TRUE(joiner.done());
    EXPECT_EQ(coordsOf(chain), (Coords{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}));
}

TEST(ContourJoinTest, NonFiniteCoordinatesNeverJoin) {
    // Infinite and not-a-number coordinates never join, whatever cell they land in.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first chain reaches (inf, 0), where the second edge starts at the same values. Infinity
    // minus infinity is not a number, and comparing that with a tolerance is false, so the chain
    // stops at two points. The third edge stays as well, since a chain does not grow at its first
    // point.
    const std::vector<Edge> edges = {edge(0, 0, inf, 0), edge(inf, 0, nan, 1), edge(0, 0, 1, 1)};
    EdgeList plain = listOf(edges);
    EdgeJoiner joiner(plain);
    PointList expected;
    chainLoopByScan(plain, expected);
    PointList chain;
    joiner.nextChain(chain);
    EXPECT_EQ(chain.count(), expected.count());
    EXPECT_EQ(chain.count(), 2);
    EXPECT_EQ(joiner.remaining(), 2u);
}

// --- checking and assembling loops

TEST(ContourCheckTest, ChainsMustHaveThreePointsAndClose) {
    struct Case {
        const char* name;
        Coords chain;  // in the order of pushFront
        bool passes;
        const char* message;
    };
    // The count is tested before the closing: two equal points would close but are refused as too
    // few. It counts chain points, the repeated start included, so a path out and back passes with
    // three. Closing needs a distance strictly below 1e-15, which lets 5e-16 through but not
    // 1e-15.
    const Case cases[] = {
        {"two points", {{0, 0}, {1, 0}}, false, kTooFewPoints},
        {"two equal points", {{0, 0}, {0, 0}}, false, kTooFewPoints},
        {"open triangle", {{0, 0}, {1, 0}, {1, 1}}, false, kNotClosed},
        {"closed within 1e-15", {{0, 0}, {1, 0}, {1, 1}, {5e-16, 0}}, true, ""},
        {"closing point 1e-15 away", {{0, 0}, {1, 0}, {1, 1}, {1e-15, 0}}, false, kNotClosed},
        {"closed, two vertices", {{0, 0}, {1, 0}, {0, 0}}, true, ""},
    };
    for (const Case& c : cases) {
        PointList chain;
        for (const auto& [x, y] : c.chain)
            chain.pushFront(Point(x, y));
        std::string message;
        bool passed = true;
        try {
            checkLoop(chain);
        } catch (const Error& e) {
            passed = false;
            message = e.message();
            EXPECT_EQ(e.shown(), Error::Shown::ConsoleLine) << c.name;
        }
        EXPECT_EQ(passed, c.passes) << c.name;
        // On a pass nothing fills `message`, so it must still be empty.
        EXPECT_EQ(message, c.passes ? std::string() : std::string(c.message)) << c.name;
    }
}

TEST(ContourAssembleTest, LoopsAreListedLastAssembledFirstWithoutTheStartPoint) {
    const std::vector<Edge> edges = {
        edge(0, 0, 10, 0),  edge(10, 0, 10, 10), edge(10, 10, 0, 10), edge(0, 10, 0, 0),
        edge(20, 0, 21, 0), edge(21, 1, 21, 0),  edge(20, 0, 21, 1),
    };
    EdgeList list = listOf(edges);
    HoleList loops;
    Part part;
    part.assembleLoops(list, loops);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(loops.count(), 2);
    // The triangle is joined second and pushed in front of the square. Its chain reads (20, 0),
    // (21, 1), (21, 0), (20, 0), and the loop drops the repeated point.
    EXPECT_EQ(coordsOf(loops[0]), (Coords{{20, 0}, {21, 1}, {21, 0}}));
    EXPECT_EQ(coordsOf(loops[1]), (Coords{{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
    // These points run clockwise, so the check also shows that the area comes out positive for
    // that direction.
    EXPECT_EQ(loops[1].area, 100);
    EXPECT_EQ(loops[1].xMax, 10);
}

TEST(ContourAssembleTest, CircleOfRadiusOneGivesTwoVerticesWithoutArea) {
    EdgeList list;
    Circle(Point(5, 5), 1).toEdges(list, 5.0);
    HoleList loops;
    Part part;
    part.assembleLoops(list, loops);
    ASSERT_EQ(loops.count(), 1);
    // The two chords go from (6, 5) to (4, 5) and back. That chain has three points and closes, so
    // it is accepted, and dropping the repeated point leaves two vertices.
    EXPECT_EQ(loops[0].count(), 2);
    EXPECT_EQ(loops[0].area, 0);
}

TEST(ContourAssembleDeathTest, BrokenContoursEndTheRunWithTheirMessage) {
    struct Case {
        const char* name;
        std::vector<Edge> edges;
        const char* message;
    };
    EdgeList smallCircle;
    Circle(Point(0, 0), 0.5).toEdges(smallCircle, 5.0);
    // A gap of 0.005 matters only where the chain starts. Elsewhere the touching end is dropped
    // and the gap vanishes with it, but here (0.005, 0) becomes the last point and is compared
    // with (0, 0) far more strictly than the join compares ends. In the last case the triangle is
    // assembled first, and then the leftover line makes a chain of just two points.
    const Case cases[] = {
        {"single chord of a small circle", edgesOf(smallCircle), kTooFewPoints},
        {"single line", {edge(0, 0, 1, 1)}, kTooFewPoints},
        {"gap of 0.02",
         {edge(0, 0, 100, 0), edge(100, 0, 100, 50), edge(100, 50, 0, 50), edge(0, 50.02, 0, 0)},
         kNotClosed},
        {"gap of 0.005 where the chain starts",
         {edge(0, 0, 100, 0), edge(100, 0, 100, 50), edge(100, 50, 0, 50), edge(0, 50, 0.005, 0)},
         kNotClosed},
        {"good loop, then a dangling edge",
         {edge(0, 0, 1, 0), edge(1, 0, 0, 1), edge(0, 1, 0, 0), edge(5, 5, 6, 6)},
         kTooFewPoints},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The statement runs in a child process, so the exit and the redirected output do not
        // touch the test program itself. The lists are built inside it from the case's edges.
        EXPECT_EXIT(withConsoleOnStderr([&] {
                        testing::runOrExit([&] {
                            EdgeList list = listOf(c.edges);
                            HoleList loops;
                            Part().assembleLoops(list, loops);
                        });
                    }),
                    ::testing::ExitedWithCode(1), c.message);
    }
}

// --- choosing the outer loop

Polygon square(double x, double y, double side) {
    const Point p[] = {Point(x, y), Point(x + side, y), Point(x + side, y + side),
                       Point(x, y + side)};
    Polygon loop;
    loop.setPoints(4, p);
    return loop;
}

Polygon flat(double x) {
    const Point p[] = {Point(x, 0), Point(x + 1, 0)};
    Polygon loop;
    loop.setPoints(2, p);
    return loop;
}

TEST(ContourOuterLoopTest, LargestLoopIsOuterOthersBecomeHoles) {
    struct Case {
        const char* name;
        std::vector<Polygon> loops;  // list order
        int outer;                   // index into loops, -1 for none
        std::vector<int> holes;      // indices, in the order innerLoops holds them
    };
    // With areas 1, 4 and 100 the third loop is the outline. The others are pushed to the front of
    // the holes in list order, 0 and then 1, which leaves {1, 0}. A later loop must be strictly
    // larger to replace the choice, so the first of two equals wins, and loops of area 0 are not
    // chosen at all but still end up as holes.
    const Case cases[] = {
        {"larger first", {square(0, 0, 10), square(20, 0, 2)}, 0, {1}},
        {"larger last, holes reversed",
         {square(0, 0, 1), square(5, 0, 2), square(20, 0, 10)},
         2,
         {1, 0}},
        {"equal areas: the first wins", {square(0, 0, 3), square(10, 0, 3)}, 0, {1}},
        {"no loop with area", {flat(0), flat(5)}, -1, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HoleList loops;
        // Pushed from last to first, so that list positions match the indices used in the cases.
        for (auto it = c.loops.rbegin(); it != c.loops.rend(); ++it)
            loops.pushFront(*it);
        Part part;
        part.chooseOuterLoop(loops);
        if (c.outer < 0) {
            EXPECT_EQ(part.outLoop.count(), 0);
        } else {
            EXPECT_EQ(coordsOf(part.outLoop), coordsOf(c.loops[c.outer]));
        }
        ASSERT_EQ(static_cast<std::size_t>(part.innerLoops.count()), c.holes.size());
        for (std::size_t i = 0; i < c.holes.size(); ++i)
            EXPECT_EQ(coordsOf(part.innerLoops[i]), coordsOf(c.loops[c.holes[i]]));
    }
}

}  // namespace
}  // namespace sheetnest
