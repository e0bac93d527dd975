// The candidate positions (the free points of the sheet grid) and the two feasibility tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "placement/tolerances.hpp"
#include "support/shapes.hpp"
#include "support/test_layout.hpp"

namespace sheetnest {
namespace {

using testing::loop;
using testing::rectangle;

Part part(const Polygon& outer, const std::vector<Polygon>& holes = {}, std::int32_t number = 0) {
    HoleList list;
    for (auto it = holes.rbegin(); it != holes.rend(); ++it)
        list.pushFront(*it);
    Part p;
    p.build("P", outer, list);
    p.partNo = number;
    return p;
}

void setSheet(testing::TestLayout& job, double length, double width, double step) {
    job.setSheet(length, width, step);
}

using testing::Grid;
using testing::walk;

// The points of `before` that are missing from `after`, in list order.
Grid removed(const Grid& before, const Grid& after) {
    Grid gone;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::back_inserter(gone));
    return gone;
}

TEST(ResetCandidatesTest, TenByFiveWithHalfSteps) {
    testing::TestLayout job;
    setSheet(job, 10, 5, 0.5);
    job.resetCandidates();
    const Grid grid = walk(job.candidates());
    ASSERT_EQ(grid.size(), 231u);
    EXPECT_EQ(job.candidates().count(), 231);
    EXPECT_EQ(grid[0], std::make_pair(0.0, 0.0));
    EXPECT_EQ(grid[1], std::make_pair(0.0, 0.5));
    EXPECT_EQ(grid[10], std::make_pair(0.0, 5.0));
    EXPECT_EQ(grid[11], std::make_pair(0.5, 0.0));
    EXPECT_EQ(grid[230], std::make_pair(10.0, 5.0));
    // Ascending x, then ascending y: the walk is the sorted grid.
    EXPECT_TRUE(std::is_sorted(grid.begin(), grid.end()));
    EXPECT_EQ(std::adjacent_find(grid.begin(), grid.end()), grid.end());
}

TEST(ResetCandidatesTest, SpacingFitsTheSheetAndBothEdgesAreOnTheGrid) {
    struct Case {
        double length, width, step;
        std::vector<double> columns;
        std::vector<double> rows;
    };
    const std::vector<Case> cases = {
        {1, 0.5, 0.3, {0, 1.0 / 3, 2.0 / 3, 1}, {0, 0.5}},
        {1.2, 0.9, 0.3, {0, 0.3, 0.6, 0.8999999999999999, 1.2}, {0, 0.3, 0.6, 0.9}},
        // A side shorter than the step still has one interval: both of its edges.
        {0.3, 0.2, 0.5, {0, 0.3}, {0, 0.2}},
        {2, 0.4, 0.5, {0, 0.5, 1, 1.5, 2}, {0, 0.4}},
    };
    for (const Case& c : cases) {
        testing::TestLayout job;
        setSheet(job, c.length, c.width, c.step);
        job.resetCandidates();
        const CandidateList& grid = job.candidates();
        std::vector<double> columns;
        std::vector<double> rows;
        for (std::int64_t i = 0; i < grid.columns(); ++i)
            columns.push_back(grid.columnX(i));
        for (std::int64_t j = 0; j < grid.rows(); ++j)
            rows.push_back(grid.rowY(j));
        EXPECT_EQ(columns, c.columns) << c.length << " x " << c.width << " step " << c.step;
        EXPECT_EQ(rows, c.rows) << c.length << " x " << c.width << " step " << c.step;
        EXPECT_EQ(grid.count(), static_cast<std::int64_t>(c.columns.size() * c.rows.size()));
    }
}

TEST(ResetCandidatesTest, NegativeSheetSideGivesNoCandidates) {
    testing::TestLayout job;
    setSheet(job, -10, 5, 0.5);
    job.resetCandidates();
    EXPECT_EQ(job.candidates().count(), 0);
    EXPECT_EQ(job.candidates().first(), CandidateList::npos);
}

TEST(ResetCandidatesTest, PartsOnTheSheetAreTakenOutAndAReResetStartsAfresh) {
    testing::TestLayout job;
    setSheet(job, 10, 5, 0.5);
    job.resetCandidates();
    const Grid full = walk(job.candidates());
    job.parts().pushFront(part(rectangle(0, 0, 1, 1)));
    job.resetCandidates();
    EXPECT_EQ(job.candidates().count(), 227);
    job.parts().clear();
    job.resetCandidates();
    EXPECT_EQ(walk(job.candidates()), full);
}

TEST(RemoveCoveredTest, UnitSquareTakesOnlyItsLeftAndBottomEdgePoints) {
    testing::TestLayout job;
    setSheet(job, 10, 5, 0.5);
    job.resetCandidates();
    const Grid full = walk(job.candidates());
    job.removeCovered(part(rectangle(0, 0, 1, 1)));
    EXPECT_EQ(removed(full, walk(job.candidates())),
              (Grid{{0, 0}, {0, 0.5}, {0.5, 0}, {0.5, 0.5}}));
    EXPECT_EQ(job.candidates().count(), 227);
    // Covering the same points again changes nothing.
    job.removeCovered(part(rectangle(0, 0, 1, 1)));
    EXPECT_EQ(job.candidates().count(), 227);
}

TEST(RemoveCoveredTest, PointsInAHoleStay) {
    testing::TestLayout job;
    setSheet(job, 10, 5, 0.5);
    job.resetCandidates();
    const Grid full = walk(job.candidates());
    job.removeCovered(part(rectangle(0, 0, 4, 4), {rectangle(1, 1, 3, 3)}));
    // The material is [0,4) x [0,4) less the hole [1,3) x [1,3): the hole's own left and bottom
    // edges belong to the hole, its right and top edges to the material.
    Grid expected;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const double x = 0.5 * i;
            const double y = 0.5 * j;
            const bool inHole = x >= 1 && x < 3 && y >= 1 && y < 3;
            if (!inHole) expected.emplace_back(x, y);
        }
    }
    EXPECT_EQ(removed(full, walk(job.candidates())), expected);
}

TEST(RemoveCoveredTest, RemovesExactlyThePointsInThePartsMaterial) {
    // Random parts, some sticking out of the sheet: what goes is what the part contains, point by
    // point over the whole grid. Every other round keeps the vertices on multiples of 1/4, so that
    // edges run through grid points and along grid lines.
    std::mt19937 random(20240611);
    bool onQuarters = false;
    auto uniform = [&random, &onQuarters](double lo, double hi) {
        const double v = lo + (hi - lo) * (static_cast<double>(random()) / 4294967296.0);
        return onQuarters ? std::round(4 * v) / 4 : v;
    };
    testing::TestLayout job;
    setSheet(job, 12, 7, 0.5);
    for (int round = 0; round < 120; ++round) {
        onQuarters = round % 2 == 0;
        job.resetCandidates();
        std::vector<Part> placed;
        for (int k = 0; k < 3; ++k) {
            const double x = uniform(-2, 12);
            const double y = uniform(-2, 7);
            const double w = uniform(0.2, 4);
            const double h = uniform(0.2, 4);
            std::vector<Polygon> holes;
            if (k == 2) {
                holes.push_back(rectangle(x + 0.25 * w, y + 0.1 * h, x + 0.7 * w, y + 0.35 * h));
            }
            const Polygon outer = k == 0
                                      ? loop({{x, y}, {x + w, y + 0.3 * h}, {x + 0.4 * w, y + h}})
                                      : loop({{x, y},
                                              {x + w, y},
                                              {x + w, y + h},
                                              {x + 0.5 * w, y + 0.4 * h},
                                              {x, y + h}});
            placed.push_back(part(outer, holes));
        }
        for (const Part& p : placed)
            job.removeCovered(p);
        testing::TestLayout fresh;
        setSheet(fresh, 12, 7, 0.5);
        fresh.resetCandidates();
        Grid expected;
        for (const auto& [x, y] : walk(fresh.candidates())) {
            bool covered = false;
            for (const Part& p : placed)
                covered = covered || p.contains(Point(x, y));
            if (!covered) expected.emplace_back(x, y);
        }
        ASSERT_EQ(walk(job.candidates()), expected) << "round " << round;
        EXPECT_EQ(job.candidates().count(), static_cast<std::int64_t>(expected.size()));
    }
}

TEST(FeasibilityTest, APartMustStayInsideTheSheet) {
    // The touch depth of a 10 x 5 sheet is 2e-11: sticking out by twice it on any side fails, by
    // half of it the part still fits, and by 5e-6 (drawing noise, not rounding) it fails.
    struct Case {
        double x0, y0, x1, y1;
        bool fits;
    };
    const double touch = touchDepth(10.0);
    const double out = 2 * touch;
    const double half = 0.5 * touch;
    const double noise = 0.5e-5;
    const std::vector<Case> cases = {
        {0, 0, 10, 5, true},         {3, 1, 4, 2, true},         {-out, 1, 1, 2, false},
        {9, 1, 10 + out, 2, false},  {3, -out, 4, 1, false},     {3, 4, 4, 5 + out, false},
        {-half, 1, 1, 2, true},      {9, 1, 10 + half, 2, true}, {3, -half, 4, 1, true},
        {3, 4, 4, 5 + half, true},   {10.5, 0, 11.5, 1, false},  {-noise, 1, 1, 2, false},
        {3, 4, 4, 5 + noise, false},
    };
    for (const Case& c : cases) {
        testing::TestLayout job;
        setSheet(job, 10, 5, 0.5);
        job.parts().pushFront(part(rectangle(c.x0, c.y0, c.x1, c.y1)));
        EXPECT_EQ(job.fitsInLayout(job.parts()[0]), c.fits) << c.x0 << "," << c.y0;
        Part trial = job.parts()[0];
        EXPECT_EQ(job.trialFits(trial), c.fits) << c.x0 << "," << c.y0;
    }
}

TEST(FeasibilityTest, TheTrialSkipsItsOwnNumberTheLayoutTestOnlyItself) {
    testing::TestLayout job;
    setSheet(job, 10, 5, 0.5);
    job.parts().pushFront(part(rectangle(5, 0, 7, 1), {}, 1));
    job.parts().pushFront(part(rectangle(0, 0, 2, 1), {}, 0));
    EXPECT_TRUE(job.fitsInLayout(job.parts()[0]));
    EXPECT_TRUE(job.fitsInLayout(job.parts()[1]));

    // A trial copy of part number 0 overlapping its own old place still fits ...
    Part trial = job.parts()[0];
    trial.translate(1, 0);
    EXPECT_TRUE(job.trialFits(trial));
    // ... but not with another number, nor over part number 1.
    trial.partNo = 2;
    EXPECT_FALSE(job.trialFits(trial));
    trial.partNo = 0;
    trial.translate(3.5, 0);
    EXPECT_FALSE(job.trialFits(trial));
    // Touching part number 1 counts as apart (the boxes only meet).
    trial.translate(-1.5, 0);
    EXPECT_TRUE(job.trialFits(trial));

    // The layout test leaves out the part itself, by identity: an equal copy that is not in the
    // list meets the part it was copied from.
    const Part copy = job.parts()[0];
    EXPECT_FALSE(job.fitsInLayout(copy));
    // Parts waiting off the sheet take part too, where they are.
    job.parts()[1].translate(-5, 0);  // now on top of part number 0
    EXPECT_FALSE(job.fitsInLayout(job.parts()[0]));
    EXPECT_FALSE(job.fitsInLayout(job.parts()[1]));
}

TEST(FeasibilityTest, APartInAnotherPartsHoleFits) {
    testing::TestLayout job;
    setSheet(job, 10, 5, 0.5);
    job.parts().pushFront(part(rectangle(0, 0, 5, 5), {rectangle(1, 1, 4, 4)}, 1));
    job.parts().pushFront(part(rectangle(2, 2, 3, 3), {}, 0));
    EXPECT_TRUE(job.fitsInLayout(job.parts()[0]));
    EXPECT_TRUE(job.fitsInLayout(job.parts()[1]));
    Part trial = job.parts()[0];
    trial.translate(0.5, 0.5);
    EXPECT_TRUE(job.trialFits(trial));
    trial.translate(1, 0);  // across the hole's right edge into the material
    EXPECT_FALSE(job.trialFits(trial));
}

}  // namespace
}  // namespace sheetnest
