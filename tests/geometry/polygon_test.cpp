#include "geometry/polygon.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "geometry/hole_list.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

Polygon loopOf(std::initializer_list<Point> points) {
    const std::vector<Point> v(points);
    Polygon p;
    p.setPoints(static_cast<std::int32_t>(v.size()), v.data());
    return p;
}

void expectBox(const Polygon& p, double xMin, double xMax, double yMin, double yMax) {
    EXPECT_EQ(p.xMin, xMin);
    EXPECT_EQ(p.xMax, xMax);
    EXPECT_EQ(p.yMin, yMin);
    EXPECT_EQ(p.yMax, yMax);
}

TEST(PolygonTest, UnitSquareHasAreaOneItsBoxAndCentreOfMass) {
    const Polygon square = loopOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_EQ(square.count(), 4);
    EXPECT_EQ(square.area, 1.0);
    expectBox(square, 0, 1, 0, 1);
    const Point c = square.centroid();
    EXPECT_EQ(c.x, 0.5);
    EXPECT_EQ(c.y, 0.5);
    EXPECT_EQ(c.tol, 1e-15);
}

TEST(PolygonTest, OrientationChangesNeitherAreaNorCentroid) {
    struct Case {
        const char* what;
        Polygon ccw;
        Polygon cw;
        double area;
        double cx, cy;
    };
    const std::vector<Case> cases = {
        {"right triangle", loopOf({{0, 0}, {4, 0}, {0, 3}}), loopOf({{0, 0}, {0, 3}, {4, 0}}), 6,
         4.0 / 3.0, 1},
        {"L shape", loopOf({{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}}),
         loopOf({{0, 3}, {1, 3}, {1, 1}, {4, 1}, {4, 0}, {0, 0}}), 6, 1.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.ccw.area, c.area);
        EXPECT_EQ(c.cw.area, c.area);
        const Point a = c.ccw.centroid();
        const Point b = c.cw.centroid();
        EXPECT_NEAR(a.x, c.cx, 1e-15);
        EXPECT_NEAR(a.y, c.cy, 1e-15);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
    }
}

TEST(PolygonTest, BoxOfOneVertexIsThatVertex) {
    Polygon dot = loopOf({{3, -2}});
    expectBox(dot, 3, 3, -2, -2);
    EXPECT_EQ(dot.area, 0.0);
    const Box b = dot.computeBox();
    EXPECT_EQ(b.xMin, 3);
    EXPECT_EQ(b.yMax, -2);
}

TEST(PolygonTest, BoxFindsExtremesAnywhereInTheLoop) {
    // The extremes lie on different vertices, none of them the first.
    const Polygon p = loopOf({{1, 1}, {5, -2}, {3, 7}, {-4, 2}});
    expectBox(p, -4, 5, -2, 7);
}

TEST(PolygonTest, TranslateShiftsTheStoredBoxAndKeepsTheArea) {
    Polygon p = loopOf({{0, 0}, {10, 0}, {10, 4}, {0, 4}});
    p.translate(2.5, -1);
    expectBox(p, 2.5, 12.5, -1, 3);
    EXPECT_EQ(p.area, 40);
    EXPECT_EQ(p.points[2].x, 12.5);
    EXPECT_EQ(p.points[2].y, 3);
    // The box is moved by the offset, not measured again from the vertices.
    p.xMin = -100;
    p.yMax = 50;
    p.area = 7;
    p.translate(1, 1);
    EXPECT_EQ(p.xMin, -99);
    EXPECT_EQ(p.yMax, 51);
    EXPECT_EQ(p.area, 7);
}

TEST(PolygonTest, RotateTurnsAboutTheCentreAndRecomputesTheBox) {
    const double halfTurn = std::acos(-1.0);
    Polygon p = loopOf({{0, 0}, {10, 0}, {10, 4}, {0, 4}});
    p.points[1].tol = 0.125;
    p.rotate(Point(2, 1), halfTurn / 2);
    // (x, y) about (2, 1) by a quarter turn goes to (2 - (y - 1), 1 + (x - 2)).
    const double expected[4][2] = {{3, -1}, {3, 9}, {-1, 9}, {-1, -1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p.points[i].x, expected[i][0], 1e-14) << i;
        EXPECT_NEAR(p.points[i].y, expected[i][1], 1e-14) << i;
    }
    EXPECT_EQ(p.points[1].tol, 0.125);
    EXPECT_NEAR(p.xMin, -1, 1e-14);
    EXPECT_NEAR(p.xMax, 3, 1e-14);
    EXPECT_NEAR(p.yMin, -1, 1e-14);
    EXPECT_NEAR(p.yMax, 9, 1e-14);
    EXPECT_EQ(p.area, 40);
}

TEST(PolygonTest, NearestVertexTieGoesToTheEarlierVertex) {
    // (0, 0) is 5 away from vertices 2 and 5, further from all others.
    Polygon p = loopOf({{10, 0}, {0, 9}, {3, 4}, {-7, 7}, {0, -6}, {-4, 3}});
    p.points[2].tol = 0.5;
    const Point n = p.nearestVertex(Point(0, 0));
    EXPECT_EQ(n.x, 3);
    EXPECT_EQ(n.y, 4);
    EXPECT_EQ(n.tol, 0.5);  // a copy of the vertex itself
    // A strictly nearer later vertex wins.
    const Point m = p.nearestVertex(Point(-4, 2));
    EXPECT_EQ(m.x, -4);
    EXPECT_EQ(m.y, 3);
}

TEST(PolygonTest, CopiesAreDeepAndCarryAreaAndBox) {
    Polygon a = loopOf({{0, 0}, {2, 0}, {2, 2}});
    Polygon b = loopOf({{5, 5}});
    b = a;
    const Polygon c(a);
    a.translate(1, 1);
    for (const Polygon* p : std::vector<const Polygon*>{&b, &c}) {
        EXPECT_EQ(p->count(), 3);
        EXPECT_EQ(p->points[1].x, 2);
        EXPECT_EQ(p->area, 2);
        expectBox(*p, 0, 2, 0, 2);
    }
}

TEST(PolygonDeathTest, AssigningFromAnEmptyLoopEndsSilently) {
    EXPECT_EXIT(
        {
            testing::runOrExit([] {
                Polygon target = loopOf({{0, 0}, {1, 0}, {0, 1}});
                const Polygon empty;
                target = empty;
            });
        },
        ::testing::ExitedWithCode(1), "^$");
}

TEST(HoleListDeathTest, PushingAnEmptyLoopEndsSilently) {
    EXPECT_EXIT(
        {
            testing::runOrExit([] {
                HoleList holes;
                holes.pushFront(Polygon());
            });
        },
        ::testing::ExitedWithCode(1), "^$");
}

std::vector<double> firstXs(const HoleList& holes) {
    std::vector<double> xs;
    for (const Polygon& h : holes)
        xs.push_back(h.points[0].x);
    return xs;
}

TEST(HoleListTest, CopiesListTheHolesInReverse) {
    HoleList holes;
    for (double x : {3.0, 2.0, 1.0})
        holes.pushFront(loopOf({{x, 0}, {x + 0.5, 0}, {x, 0.5}}));
    EXPECT_EQ(firstXs(holes), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(holes.count(), 3);

    const HoleList copy(holes);
    EXPECT_EQ(firstXs(copy), (std::vector<double>{3, 2, 1}));
    const HoleList copyOfCopy(copy);
    EXPECT_EQ(firstXs(copyOfCopy), (std::vector<double>{1, 2, 3}));

    // Assignment into a list that already holds more holes drops the extra ones.
    HoleList assigned;
    for (double x : {7.0, 8.0, 9.0, 10.0})
        assigned.pushFront(loopOf({{x, 0}}));
    assigned = copy;
    EXPECT_EQ(firstXs(assigned), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(assigned.count(), 3);
    EXPECT_EQ(assigned[2].area, 0.125);
}

TEST(HoleListTest, WalksIndexesAndCopiesAgreeOnManyHoles) {
    // The holes are stored last hole first, so that a front insertion shifts none of them (a
    // part of n holes cost n squared to build; bench_holes has the figures): the walk, the index
    // and the copies must still give the list order.
    HoleList holes;
    for (int i = 1; i <= 1000; ++i)
        holes.pushFront(loopOf({{static_cast<double>(i), 0}, {i + 0.5, 0}, {i + 0.0, 0.5}}));
    ASSERT_EQ(holes.count(), 1000);
    std::vector<double> listed;  // the first hole is the one inserted last
    for (int i = 1000; i >= 1; --i)
        listed.push_back(i);
    EXPECT_EQ(firstXs(holes), listed);
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(holes[i].points[0].x, listed[i]) << i;
    holes[999].points[0].x = -1;  // the last hole, the one inserted first
    EXPECT_EQ(firstXs(holes).back(), -1);

    HoleList copy(holes);
    EXPECT_EQ(copy[0].points[0].x, -1);
    EXPECT_EQ(copy[999].points[0].x, 1000);
    copy = copy;  // a self-copy reverses too
    EXPECT_EQ(firstXs(copy), firstXs(holes));
    HoleList moved(std::move(copy));
    EXPECT_EQ(firstXs(moved), firstXs(holes));
    moved.clear();
    EXPECT_TRUE(moved.empty());
    moved.pushFront(loopOf({{5, 5}, {6, 5}, {5, 6}}));
    EXPECT_EQ(firstXs(moved), std::vector<double>{5});
}

}  // namespace
}  // namespace sheetnest
