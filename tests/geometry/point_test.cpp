/*
 * Checks point comparison, rotation and the front-insertion list on values small enough to work
 * out by hand. Both closeness tests compare strictly, coincides against the tolerance stored in
 * the point and isWithin against the radius passed in.
 */
#include "geometry/point.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sheetnest {
namespace {

TEST(PointTest, ComparisonsAtTheirBordersAreStrict) {
    Point a(0.0, 0.0);
    a.tol = 0.5;
    EXPECT_FALSE(a.coincides(Point(0.5, 0.0)));  // exactly tol away
    EXPECT_TRUE(a.coincides(Point(0.4999, 0.0)));
    EXPECT_FALSE(a.isWithin(Point(0.0, 0.01), 0.01));  // exactly r away
    EXPECT_TRUE(a.isWithin(Point(0.0, 0.005), 0.01));
    // coincides uses the tolerance of the point that is asked
    Point b(0.3, 0.0);
    // The gap of 0.3 is below the 0.5 of a but not below the default tolerance of b, so the answer
    // depends on which point is asked.
    EXPECT_TRUE(a.coincides(b));
    EXPECT_FALSE(b.coincides(a));
    EXPECT_EQ(Point(0, 0).distance(Point(3, 4)), 5.0);
}

TEST(PointTest, RotateTurnsCounterClockwiseAndKeepsTolerance) {
    Point p(1.0, 0.0);
    p.tol = 0.25;
    p.rotate(Point(0.0, 0.0), std::acos(-1.0) / 2);
    EXPECT_NEAR(p.x, 0.0, 1e-15);
    EXPECT_NEAR(p.y, 1.0, 1e-15);
    EXPECT_EQ(p.tol, 0.25);
    Point q(3.0, 2.0);
    q.rotate(Point(2.0, 2.0), std::acos(-1.0));
    EXPECT_NEAR(q.x, 1.0, 1e-15);
    EXPECT_NEAR(q.y, 2.0, 1e-15);
}

TEST(PointListTest, WalkFromTheFrontYieldsMostRecentFirst) {
    PointList list;
    list.pushFront(Point(1, 0));
    list.pushFront(Point(2, 0));
    list.pushFront(Point(3, 0));
    std::vector<double> xs;
    for (const Point& p : list)
        xs.push_back(p.x);
    EXPECT_EQ(xs, (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(list.count(), 3);
    // erase returns the iterator after the removed point, so taking out 3 yields 2.
    auto it = list.erase(list.begin());
    EXPECT_EQ(it->x, 2);
    EXPECT_EQ(list.count(), 2);
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

}  // namespace
}  // namespace sheetnest
