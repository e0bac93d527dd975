// The strip search with walls across the strip (sheets of one width end to end): no item's extent
// lies across a wall, items on the two sides of a wall may let their grown regions meet, and the
// search reaches the known shortest lengths. The layouts are checked by a rectangle test of the
// test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search/strip/strip_check.hpp"
#include "search/strip/strip_search.hpp"
#include "strip_budget.hpp"

namespace sheetnest {
namespace {

using Loop = std::vector<Point>;

Loop rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A w x h rectangle as the extent, its region grown by `grow` on every side.
StripShape grownRect(double w, double h, double grow) {
    StripShape s;
    s.outline = rect(-grow, -grow, w + grow, h + grow);
    if (grow > 0) s.extent = rect(0, 0, w, h);
    s.anglesDeg = {0.0};
    return s;
}

struct Extent {
    double x0, y0, x1, y1;
};

// The placed extent of an unturned rectangle w x h at the origin.
Extent extentOf(const StripPlacement& p, double w, double h) {
    return {p.dx, p.dy, p.dx + w, p.dy + h};
}

// No extent across a wall or outside the strip; two extents whose interiors meet, or two grown
// regions that overlap while no wall stands between the extents, fail.
void expectWalledLayout(const StripProblem& problem, const StripLayout& layout, double w, double h,
                        double grow) {
    const double tol = 1e-9 * std::max(problem.width, layout.length);
    std::vector<Extent> e;
    for (const StripPlacement& p : layout.items) {
        EXPECT_EQ(p.angleDeg, 0.0);
        e.push_back(extentOf(p, w, h));
        const Extent& b = e.back();
        EXPECT_GE(b.x0, -tol);
        EXPECT_GE(b.y0, -tol);
        EXPECT_LE(b.y1, problem.width + tol);
        EXPECT_LE(b.x1, layout.length + tol);
        for (const double wall : problem.walls)
            EXPECT_FALSE(b.x0 < wall - tol && b.x1 > wall + tol)
                << "an item at x " << b.x0 << " lies across the wall at " << wall;
    }
    for (std::size_t i = 0; i < e.size(); ++i)
        for (std::size_t j = i + 1; j < e.size(); ++j) {
            bool walled = false;
            for (const double wall : problem.walls)
                walled = walled || (e[i].x1 <= wall + tol && e[j].x0 >= wall - tol) ||
                         (e[j].x1 <= wall + tol && e[i].x0 >= wall - tol);
            if (walled) continue;
            const double dx = std::min(e[i].x1, e[j].x1) - std::max(e[i].x0, e[j].x0) + 2 * grow;
            const double dy = std::min(e[i].y1, e[j].y1) - std::max(e[i].y0, e[j].y0) + 2 * grow;
            EXPECT_FALSE(dx > tol && dy > tol) << "items " << i << " and " << j << " overlap";
        }
}

// Sheets 10 long and 4 wide: 3 x 2 rectangles go three to a row, two rows, six to a sheet (one
// strip would take them seven to two rows); the fourth row needs a third sheet. 16 of them:
// 6 + 6 on two sheets, 4 on the third in two rows of two, so 20 + 6; on one strip 24.
// Rectangles of 4.75 x 1.75 grown by 0.125 on sheets 9.75 long: two to a row, 4 to a sheet, the
// four of the second sheet flush against its start, their grown regions over the first sheet's
// (no wall would let them meet: the second sheet's rows would not fit).
TEST(StripWallsTest, ItemsStayOnTheirSheetsAndReachTheKnownLengths) {
    struct Case {
        const char* what;
        double w, h, grow;
        std::vector<double> walls;
        int count;
        double optimum;
    };
    const std::vector<Case> cases = {
        {"3 x 2 on three sheets", 3, 2, 0.0, {10, 20, 30, 40}, 16, 26.0},
        {"grown regions meet across a wall", 4.75, 1.75, 0.125, {9.75, 19.5, 29.25}, 8, 19.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StripProblem problem;
        problem.width = 4;
        problem.walls = c.walls;
        for (int k = 0; k < c.count; ++k)
            problem.items.push_back(grownRect(c.w, c.h, c.grow));
        for (const std::uint64_t seed : {1u, 2u}) {
            const StripLayout layout = stripSearch(problem, budget(4000, seed), {});
            std::string why;
            EXPECT_TRUE(stripLayoutFeasible(problem, layout, &why)) << why;
            expectWalledLayout(problem, layout, c.w, c.h, c.grow);
            EXPECT_GE(layout.length, c.optimum - 1e-9);
            EXPECT_LE(layout.length, c.optimum + 1e-3);
        }
    }
}

// Two 4 x 5 pieces that end the last sheet side by side, on sheets 7.5 long and 10.5 wide whose
// first holds the eight 2 x 2.5 pieces in two columns, 3.5 left free: the last sheet gets shorter
// only when both large pieces leave it together and small ones take their place (by a trade of
// places or by the overlap's moves). The shortest layout has the large pieces and one column of
// small ones on the first sheet and the other column on the second: 7.5 + 2.
TEST(StripWallsTest, LargePiecesThatEndTheLastSheetLeaveItForSmallerOnes) {
    StripProblem problem;
    problem.width = 10.5;
    problem.walls = {7.5, 15, 22.5};
    std::vector<StripPlacement> start;
    for (int k = 0; k < 2; ++k) {
        problem.items.push_back(grownRect(4, 5, 0.0));
        start.push_back({0, 7.5, 5.0 * k});
    }
    for (int k = 0; k < 8; ++k) {
        problem.items.push_back(grownRect(2, 2.5, 0.0));
        start.push_back({0, 2.0 * (k / 4), 2.5 * (k % 4)});
    }
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        StripOptions options = budget(20000, seed);
        options.start = {11.5, start};
        const StripLayout layout = stripSearch(problem, options, {});
        std::string why;
        ASSERT_TRUE(stripLayoutFeasible(problem, layout, &why)) << why;
        EXPECT_GE(layout.length, 9.5 - 1e-9) << "seed " << seed;
        EXPECT_LE(layout.length, 9.5 + 0.05) << "seed " << seed;
    }
}

// The exact test refuses an extent across a wall, and lets grown regions meet only across one.
TEST(StripWallsTest, TheFeasibilityTestKnowsTheWalls) {
    StripProblem problem;
    problem.width = 4;
    problem.walls = {10};
    problem.items = {grownRect(3, 2, 0.25), grownRect(3, 2, 0.25)};
    const auto layout = [](double xa, double xb) {
        return StripLayout{std::max(xa, xb) + 3, {{0, xa, 0}, {0, xb, 0}}};
    };
    struct Case {
        const char* what;
        double xa, xb;
        bool feasible;
    };
    const std::vector<Case> cases = {
        {"apart", 0, 5, true},
        {"flush on two sides of the wall", 7, 10, true},
        {"across the wall by a hair", 7.001, 12, false},
        {"grown regions meet on one sheet", 2, 5, false},
        {"grown regions meet on the second sheet", 10, 13.2, false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(stripLayoutFeasible(problem, layout(c.xa, c.xb), &why), c.feasible)
            << c.what << ": " << why;
    }
    problem.walls = {10, 5};
    EXPECT_THROW(stripSearch(problem, budget(10), {}), std::invalid_argument);
}

}  // namespace
}  // namespace sheetnest
