// The geometric predicates of placement: point in loop, part in a rectangle, and the overlap of
// two parts with their holes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/part.hpp"
#include "geometry/polygon.hpp"
#include "support/shapes.hpp"

namespace sheetnest {
namespace {

using testing::loop;
using testing::rectangle;

// The touch depth these cases are drawn for: box sides nearer than it touch.
constexpr double kTouch = 1e-5;

Part part(const Polygon& outer, const std::vector<Polygon>& holes = {}) {
    HoleList list;
    for (auto it = holes.rbegin(); it != holes.rend(); ++it)
        list.pushFront(*it);
    Part p;
    p.build("P", outer, list);
    return p;
}

std::vector<Point> reversed(std::vector<Point> v) {
    return {v.rbegin(), v.rend()};
}

struct PointCase {
    Point p;
    bool inside;
};

TEST(ContainsPointTest, UnitSquareBordersFollowTheRayRuleInBothDirections) {
    // Left and bottom edges are inside, right and top edges outside; of the corners only (0,0).
    const std::vector<PointCase> cases = {
        {{0.5, 0.5}, true},
        {{0, 0.5}, true},
        {{0.5, 0}, true},
        {{0, 0}, true},
        {{1, 0.5}, false},
        {{0.5, 1}, false},
        {{1, 0}, false},
        {{0, 1}, false},
        {{1, 1}, false},
        {{2, 0.5}, false},
        {{-0.5, 0.5}, false},
        {{0.5, -1e-300}, false},
        {{0.999999, 0.999999}, true},
    };
    const std::vector<Point> ccw = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Polygon counterClockwise = loop(ccw);
    const Polygon clockwise = loop(reversed(ccw));
    for (const PointCase& c : cases) {
        EXPECT_EQ(counterClockwise.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(clockwise.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
}

TEST(ContainsPointTest, SlopedEdgesCountWhereTheyCrossTheRay) {
    // The hypotenuse x + y = 2 of a right triangle: a point on it is outside (the crossing is not
    // strictly to its right), a point just left of it inside.
    const std::vector<Point> triangle = {{0, 0}, {2, 0}, {0, 2}};
    const std::vector<PointCase> cases = {
        {{0.5, 0.5}, true},  {{1, 1}, false},       {{0.999, 1}, true}, {{1.001, 1}, false},
        {{0, 1}, true},      {{1.5, 0.25}, true},   {{0, 2}, false},    {{2, 0}, false},
        {{1.9, 0.2}, false}, {{1.75, 0.25}, false},
    };
    for (const auto& vertices : {triangle, reversed(triangle)}) {
        const Polygon t = loop(vertices);
        for (const PointCase& c : cases)
            EXPECT_EQ(t.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
    // A concave loop: the notch of a U is outside, its arms inside.
    const Polygon u = loop({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});
    EXPECT_TRUE(u.containsPoint(Point(0.5, 2)));
    EXPECT_TRUE(u.containsPoint(Point(2.5, 2)));
    EXPECT_FALSE(u.containsPoint(Point(1.5, 2)));
    EXPECT_TRUE(u.containsPoint(Point(1.5, 0.5)));
}

TEST(ContainsPointTest, LoopWithoutVerticesContainsNothing) {
    const Polygon empty;
    EXPECT_FALSE(empty.containsPoint(Point(0, 0)));
    EXPECT_FALSE(empty.containsAllVertices(rectangle(0, 0, 1, 1)));
    // Every vertex must be inside; a loop without vertices has none to fail.
    const Polygon square = rectangle(0, 0, 2, 2);
    EXPECT_TRUE(square.containsAllVertices(empty));
    EXPECT_TRUE(square.containsAllVertices(rectangle(0.5, 0.5, 1.5, 1.5)));
    EXPECT_FALSE(square.containsAllVertices(rectangle(0.5, 0.5, 2, 1.5)));  // right edge: outside
}

TEST(PartContainsTest, PointsInAHoleAreNotMaterial) {
    const Part frame =
        part(rectangle(0, 0, 10, 10), {rectangle(2, 2, 4, 4), rectangle(6, 6, 8, 8)});
    const std::vector<PointCase> cases = {
        {{1, 1}, true},    // material
        {{3, 3}, false},   // first hole
        {{7, 7}, false},   // second hole
        {{5, 5}, true},    // between the holes
        {{2, 3}, false},   // the left edge of a hole belongs to the hole
        {{4, 3}, true},    // its right edge to the material
        {{3, 4}, true},    // its top edge too
        {{10, 5}, false},  // the right edge of the outline
        {{-1, 5}, false},
    };
    for (const PointCase& c : cases)
        EXPECT_EQ(frame.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(InsideBoxTest, SidesMayStickOutByLessThanTheTolerance) {
    struct Case {
        double x0, y0, x1, y1;
        bool inside;
    };
    const std::vector<Case> cases = {
        {0, 0, 10, 5, true},         {1, 1, 2, 2, true},           {0, 0, 10 + 0.5e-5, 5, true},
        {0, 0, 10 + 2e-5, 5, false}, {-2e-5, 0, 10, 5, false},     {-0.5e-5, 0, 10, 5, true},
        {0, 0, 10, 5 + 2e-5, false}, {0, 0, 10, 5 + 0.5e-5, true}, {0, -2e-5, 10, 5, false},
        {0, -0.5e-5, 10, 5, true},   {11, 0, 12, 1, false},        {-3, -3, -2, -2, false},
    };
    for (const Case& c : cases) {
        const Part p = part(rectangle(c.x0, c.y0, c.x1, c.y1));
        EXPECT_EQ(p.insideBox(0, 10, 0, 5, kTouch), c.inside)
            << "[" << c.x0 << "," << c.x1 << "]x[" << c.y0 << "," << c.y1 << "]";
    }
}

struct PairCase {
    std::string what;
    Polygon a;
    Polygon b;
    bool apart;
};

TEST(OuterLoopsApartTest, BoxesThenVerticesThenEdges) {
    const Polygon unit = rectangle(0, 0, 1, 1);
    const std::vector<PairCase> cases = {
        {"side by side", unit, rectangle(1, 0, 2, 1), true},
        {"overlap by half the tolerance", unit, rectangle(1 - 0.5e-5, 0, 2 - 0.5e-5, 1), true},
        {"overlap by twice the tolerance", unit, rectangle(1 - 2e-5, 0, 2 - 2e-5, 1), false},
        {"one above the other", unit, rectangle(0, 1, 1, 2), true},
        {"far apart", unit, rectangle(5, 5, 6, 6), true},
        {"corner inside", rectangle(0, 0, 2, 2), rectangle(1, 1, 3, 3), false},
        {"one inside the other", rectangle(0, 0, 4, 4), rectangle(1, 1, 2, 2), false},
        {"plus sign", rectangle(-3, -0.5, 3, 0.5), rectangle(-0.5, -3, 0.5, 3), false},
        {"triangle touching a corner", loop({{0, 0}, {2, 0}, {0, 2}}), rectangle(1, 1, 2, 2),
         false},
        {"triangle clear of a corner", loop({{0, 0}, {2, 0}, {0, 2}}), rectangle(1.1, 1.1, 2, 2),
         true},
        {"boxes overlap, shapes do not", loop({{0, 0}, {4, 0}, {0, 4}}),
         loop({{4, 4}, {4, 1}, {1, 4}}), true},
    };
    for (const PairCase& c : cases) {
        const Part a = part(c.a);
        const Part b = part(c.b);
        EXPECT_EQ(a.outerLoopsApart(b, kTouch), c.apart) << c.what;
        EXPECT_EQ(b.outerLoopsApart(a, kTouch), c.apart) << c.what << " (reversed)";
        // Without holes, not overlapping is the same as outer loops apart.
        EXPECT_EQ(a.doesNotOverlap(b, kTouch), c.apart) << c.what;
        EXPECT_EQ(b.doesNotOverlap(a, kTouch), c.apart) << c.what << " (reversed)";
    }
}

TEST(OuterEdgesMeetTest, SegmentsThatTouchOrShareAStretchMeet) {
    // Two-vertex loops are single segments (walked there and back), which isolates the edge test.
    struct Case {
        std::string what;
        Point a1, a2, b1, b2;
        bool meet;
    };
    const std::vector<Case> cases = {
        {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
        {"collinear, shared stretch", {0, 0}, {2, 0}, {1, 0}, {3, 0}, true},
        {"collinear, one inside the other", {0, 0}, {4, 0}, {1, 0}, {2, 0}, true},
        {"collinear, end to end", {0, 0}, {1, 0}, {1, 0}, {2, 0}, true},
        {"collinear, with a gap", {0, 0}, {1, 0}, {1.5, 0}, {2, 0}, false},
        {"collinear sloped, with a gap", {0, 0}, {1, 1}, {2, 2}, {3, 3}, false},
        {"end on the other's middle", {0, 0}, {2, 0}, {1, 0}, {1, 1}, true},
        {"end just short of the other", {0, 0}, {2, 0}, {1, 0.001}, {1, 1}, false},
        {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, false},
        {"lines cross beyond the ends", {0, 0}, {1, 1}, {3, 0}, {2, 1}, false},
        {"ranges overlap, no crossing", {0, 0}, {2, 2}, {1.5, 0}, {2, 0.5}, false},
    };
    for (const Case& c : cases) {
        const Part a = part(loop({c.a1, c.a2}));
        const Part b = part(loop({c.b1, c.b2}));
        EXPECT_EQ(a.outerEdgesMeet(b), c.meet) << c.what;
        EXPECT_EQ(b.outerEdgesMeet(a), c.meet) << c.what << " (reversed)";
    }
    // The plus sign: no vertex of either bar lies in the other, only the edges cross.
    const Part across = part(rectangle(-3, -0.5, 3, 0.5));
    const Part up = part(rectangle(-0.5, -3, 0.5, 3));
    for (const Point& v : across.outLoop.points)
        EXPECT_FALSE(up.outLoop.containsPoint(v));
    for (const Point& v : up.outLoop.points)
        EXPECT_FALSE(across.outLoop.containsPoint(v));
    EXPECT_TRUE(across.outerEdgesMeet(up));
}

TEST(DoesNotOverlapTest, APartInAHoleFitsWhicheverPartAsks) {
    const Part frame = part(rectangle(0, 0, 10, 10), {rectangle(2, 2, 8, 8)});
    const Part twoHoles =
        part(rectangle(0, 0, 10, 10), {rectangle(6, 6, 9, 9), rectangle(1, 1, 5, 5)});
    struct Case {
        std::string what;
        const Part* holder;
        Polygon small;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"strictly inside the hole", &frame, rectangle(4, 4, 6, 6), true},
        {"on the hole's left and bottom edges", &frame, rectangle(2, 2, 3, 3), true},
        {"touching the hole's right edge", &frame, rectangle(7, 4, 8, 5), false},
        {"across the hole's border", &frame, rectangle(1, 4, 3, 6), false},
        {"in the material", &frame, rectangle(0.5, 0.5, 1.5, 1.5), false},
        {"outside the frame", &frame, rectangle(11, 0, 12, 1), true},
        {"in the second hole of the list", &twoHoles, rectangle(2, 2, 3, 3), true},
        {"in the first hole of the list", &twoHoles, rectangle(7, 7, 8, 8), true},
        {"between the holes", &twoHoles, rectangle(5.5, 5.5, 5.8, 5.8), false},
    };
    for (const Case& c : cases) {
        const Part small = part(c.small);
        EXPECT_EQ(small.doesNotOverlap(*c.holder, kTouch), c.fits) << c.what;
        EXPECT_EQ(c.holder->doesNotOverlap(small, kTouch), c.fits) << c.what << " (reversed)";
    }
    // In the hole the outer loops still overlap: only the holes make the pair fit.
    const Part inside = part(rectangle(4, 4, 6, 6));
    EXPECT_FALSE(inside.outerLoopsApart(frame, kTouch));
    EXPECT_FALSE(frame.outerLoopsApart(inside, kTouch));
}

}  // namespace
}  // namespace sheetnest
