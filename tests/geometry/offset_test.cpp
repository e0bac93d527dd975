// Offsetting parts: the grown loops must hold every point nearer to the part than the distance
// (sampled on the true offset, just inside it) and keep their own boundary at least the distance
// from the part; holes shrink, vanish or split, and cavities that close become holes. Distances
// and the point test are the tests' own (support/distance.hpp).
#include "geometry/offset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/distance.hpp"
#include "support/shapes.hpp"

namespace sheetnest {
namespace {

using testing::inMaterial;
using testing::loop;
using testing::pointLoopDistance;
using testing::rectangle;
using testing::Shape;

Part makePart(const Polygon& outer, const std::vector<Polygon>& holes = {}) {
    HoleList list;
    for (auto it = holes.rbegin(); it != holes.rend(); ++it)
        list.pushFront(*it);
    Part part;
    part.build("p", outer, list);
    return part;
}

Shape shapeOf(const Part& part) {
    Shape s{part.outLoop, {}};
    for (const Polygon& hole : part.innerLoops)
        s.holes.push_back(hole);
    return s;
}

// The distance from p to the part's material: 0 inside it.
double distanceToPart(const Shape& part, const Point& p) {
    if (inMaterial(part, p)) return 0.0;
    double d = pointLoopDistance(p, part.outline);
    for (const Polygon& hole : part.holes)
        d = std::min(d, pointLoopDistance(p, hole));
    return d;
}

Polygon regular(double cx, double cy, double r, int n, double turn = 0.0) {
    std::vector<Point> points;
    for (int i = 0; i < n; ++i) {
        const double a = turn + 2 * std::acos(-1.0) * i / n;
        points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return loop(points);
}

// A star-shaped loop with random radii in [r0, r1] at n even angles.
Polygon randomStar(std::mt19937& random, double cx, double cy, double r0, double r1, int n) {
    std::uniform_real_distribution<double> radius(r0, r1);
    std::vector<Point> points;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::acos(-1.0) * i / n;
        const double r = radius(random);
        points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return loop(points);
}

// Points just nearer to the part than `d`: off every loop edge on both sides, and around every
// vertex in many directions.
std::vector<Point> nearPoints(const Shape& part, double d) {
    std::vector<Point> points;
    const double r = d * (1 - 1e-7);
    std::vector<const Polygon*> loops = {&part.outline};
    for (const Polygon& hole : part.holes)
        loops.push_back(&hole);
    for (const Polygon* l : loops) {
        const std::size_t n = l->points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Point& a = l->points[i];
            const Point& b = l->points[(i + 1) % n];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            const double nx = -(b.y - a.y) / length;
            const double ny = (b.x - a.x) / length;
            for (const double t : {0.1, 0.5, 0.9}) {
                const double px = a.x + t * (b.x - a.x);
                const double py = a.y + t * (b.y - a.y);
                for (const double side : {-1.0, 1.0})
                    points.emplace_back(px + side * r * nx, py + side * r * ny);
            }
            for (int k = 0; k < 48; ++k) {
                const double angle = 2 * std::acos(-1.0) * k / 48;
                points.emplace_back(a.x + r * std::cos(angle), a.y + r * std::sin(angle));
            }
        }
    }
    return points;
}

struct Expect {
    std::string name;
    Part part;
    double distance;
    int holes;  // holes of the grown part
};

void checkOffset(const Expect& c) {
    SCOPED_TRACE(c.name + " at " + std::to_string(c.distance));
    const Shape part = shapeOf(c.part);
    const Part grownPart = offsetPart(c.part, c.distance);
    const Shape grown = shapeOf(grownPart);
    EXPECT_EQ(static_cast<int>(grown.holes.size()), c.holes);
    // Covering: every point nearer than the distance lies in the grown material.
    int missed = 0;
    for (const Point& p : nearPoints(part, c.distance)) {
        if (!inMaterial(grown, p)) ++missed;
    }
    EXPECT_EQ(missed, 0);
    // Never optimistic, never wild: the grown boundary keeps at least the distance from the
    // part, and no more than a mitre's twice that (plus the last bits).
    const double size = std::max(c.part.xMax - c.part.xMin, c.part.yMax - c.part.yMin);
    for (const Polygon* l : testing::loopsOf(grown)) {
        const std::size_t n = l->points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Point& a = l->points[i];
            const Point& b = l->points[(i + 1) % n];
            for (const double t : {0.0, 0.25, 0.5, 0.75}) {
                const Point p(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
                const double d = distanceToPart(part, p);
                EXPECT_GE(d, c.distance) << p.x << "," << p.y;
                EXPECT_LE(d, 2 * c.distance + 1e-9 * size) << p.x << "," << p.y;
            }
        }
    }
    EXPECT_EQ(grownPart.xMin, grownPart.outLoop.xMin);
    EXPECT_EQ(grownPart.yMax, grownPart.outLoop.yMax);
    EXPECT_EQ(grownPart.partNo, c.part.partNo);
}

TEST(OffsetTest, GrownLoopsHoldTheTrueOffsetAndStayOutsideIt) {
    // A C whose mouth (1 wide) closes at distances above 0.5 and leaves its inside as a hole.
    const Polygon cShape = loop({{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 4}, {6, 4}, {6, 6}, {0, 6}});
    const Polygon cNarrow = loop({{0, 0},
                                  {6, 0},
                                  {6, 2.5},
                                  {5, 2.5},
                                  {5, 1},
                                  {1, 1},
                                  {1, 5},
                                  {5, 5},
                                  {5, 3.5},
                                  {6, 3.5},
                                  {6, 6},
                                  {0, 6}});
    // A hole of two 4 x 4 rooms joined by a 1-wide passage: splits in two above 0.5.
    const Polygon dumbbell = loop({{1, 1},
                                   {5, 1},
                                   {5, 2.5},
                                   {7, 2.5},
                                   {7, 1},
                                   {11, 1},
                                   {11, 5},
                                   {7, 5},
                                   {7, 3.5},
                                   {5, 3.5},
                                   {5, 5},
                                   {1, 5}});
    const std::vector<Expect> cases = {
        {"square", makePart(rectangle(0, 0, 4, 4)), 0.5, 0},
        {"thin sliver", makePart(loop({{0, 0}, {10, 0}, {10, 0.2}})), 0.3, 0},
        {"sharp triangle", makePart(loop({{0, 0}, {20, 1}, {0, 2}})), 1.0, 0},
        {"L", makePart(loop({{0, 0}, {5, 0}, {5, 1}, {1, 1}, {1, 5}, {0, 5}})), 0.4, 0},
        {"star spikes",
         makePart(loop({{0, 0}, {3, 1}, {6, 0}, {5, 3}, {6, 6}, {3, 5}, {0, 6}, {1, 3}})), 0.7, 0},
        {"flattened circle", makePart(regular(50, 50, 20, 90)), 0.25, 0},
        {"bow tie (crosses itself)", makePart(loop({{0, 0}, {4, 4}, {4, 0}, {0, 4}})), 0.5, 0},
        {"clockwise square", makePart(loop({{0, 0}, {0, 4}, {4, 4}, {4, 0}})), 1.0, 0},
        {"C open", makePart(cShape), 0.4, 0},
        {"C closed", makePart(cNarrow), 0.6, 1},
        {"frame", makePart(rectangle(0, 0, 10, 10), {rectangle(2, 2, 8, 8)}), 1.0, 1},
        {"frame hole closes", makePart(rectangle(0, 0, 10, 10), {rectangle(2, 2, 8, 8)}), 3.01, 0},
        {"two holes",
         makePart(rectangle(0, 0, 20, 10), {rectangle(1, 1, 9, 9), regular(15, 5, 3, 40)}), 0.5, 2},
        {"dumbbell hole", makePart(rectangle(0, 0, 12, 6), {dumbbell}), 0.2, 1},
        {"dumbbell splits", makePart(rectangle(0, 0, 12, 6), {dumbbell}), 0.6, 2},
        {"far from the origin", makePart(rectangle(1e6, 2e6, 1e6 + 3, 2e6 + 2)), 0.01, 0},
        {"tiny part", makePart(rectangle(0, 0, 1e-3, 2e-3)), 1e-4, 0},
    };
    for (const Expect& c : cases)
        checkOffset(c);
}

TEST(OffsetTest, RandomStarsWithHolesAtRandomDistances) {
    std::mt19937 random(20261222);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        const double cx = 100 * unit(random) - 50;
        const double cy = 100 * unit(random) - 50;
        const int n = 5 + static_cast<int>(20 * unit(random));
        const Polygon outer = randomStar(random, cx, cy, 6, 12, n);
        std::vector<Polygon> holes;
        if (trial % 2 == 1) holes.push_back(randomStar(random, cx, cy, 2, 5, 4 + trial % 9));
        const Part part = makePart(outer, holes);
        const double d = 0.05 + 1.5 * unit(random);
        // Whether the hole stays depends on its shape; the covering and distance checks judge
        // what is left of it.
        const int holesLeft = offsetPart(part, d).innerLoops.count();
        EXPECT_LE(holesLeft, 1) << trial;
        checkOffset({"star " + std::to_string(trial), part, d, holesLeft});
    }
}

TEST(OffsetTest, DegenerateOutlineGivesItsGrownBox) {
    // Every vertex on one line: no area to grow into one loop.
    const Part line = makePart(loop({{0, 0}, {2, 0}, {5, 0}}));
    const Part grown = offsetPart(line, 0.5);
    EXPECT_EQ(grown.outLoop.count(), 4);
    EXPECT_LE(grown.xMin, -0.5);
    EXPECT_GE(grown.xMax, 5.5);
    EXPECT_LE(grown.yMin, -0.5);
    EXPECT_GE(grown.yMax, 0.5);
    EXPECT_LT(grown.xMax, 5.5 + 1e-9);
    EXPECT_TRUE(grown.innerLoops.empty());
}

}  // namespace
}  // namespace sheetnest
