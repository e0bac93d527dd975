// The first layout of the strip search: every item inside its stretch of the strip with the
// interiors apart (the rectangles' own test), the stretches between walls filled in turn, a part
// resting on a slope rather than on the slope's box, and jobs of thousands of parts.
#include "search/strip/strip_start.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "strip_rectangles.hpp"

namespace sheetnest {
namespace {

using namespace strip_test;

StripLayout startLayout(const StripProblem& problem) {
    const StripModel model(problem);
    const std::vector<ItemPose> poses = bottomLeftStart(model);
    StripLayout layout;
    for (std::int32_t i = 0; i < model.itemCount(); ++i) {
        const ItemPose& p = poses[static_cast<std::size_t>(i)];
        layout.items.push_back({model.frame(i, p.frame).angleDeg, p.t.x, p.t.y});
        layout.length =
            std::max(layout.length, placedBox(problem.items[i], layout.items.back()).x1);
    }
    return layout;
}

TEST(StripStartTest, ThousandsOfRectanglesLieApartAndDense) {
    // 1800 rectangles of six sizes that may turn, on a strip 20 wide: the first layout of a job
    // that size comes in well under a second, where a scan of every box corner against every
    // other took minutes.
    const Loop sizes[] = {rect(0, 0, 5, 3),   rect(0, 0, 4, 1),     rect(0, 0, 3, 2),
                          rect(0, 0, 2, 2.5), rect(0, 0, 1.5, 1.5), rect(0, 0, 1, 0.5)};
    StripProblem problem{{}, 20.0};
    double area = 0.0;
    for (std::size_t k = 0; k < 1800; ++k) {
        const Loop& r = sizes[k % 6];
        problem.items.push_back(shape(r, {0, 90}));
        area += r[2].x * r[2].y;
    }
    const StripLayout layout = startLayout(problem);
    expectRectanglesApart(problem, layout);
    // Largest first, each at the lowest of the leftmost free corners: the strip is more than
    // four fifths full (a layout that left every box corner's row empty above the parts below
    // it would not be).
    EXPECT_GT(area / (20.0 * layout.length), 0.8) << layout.length;
}

TEST(StripStartTest, TheSheetsBetweenWallsFillInTurn) {
    // Sheets of 10 x 10 (walls at 10 and 20) and twelve 3 x 3 squares: nine fill the first sheet
    // (three by three; a fourth column would end past 12), the other three go on the second.
    StripProblem problem{{}, 10.0};
    problem.walls = {10.0, 20.0};
    for (int k = 0; k < 12; ++k)
        problem.items.push_back(shape(rect(0, 0, 3, 3)));
    const StripLayout layout = startLayout(problem);
    expectRectanglesApart(problem, layout);
    int first = 0, second = 0;
    for (std::size_t i = 0; i < problem.items.size(); ++i) {
        const PlacedRect b = placedBox(problem.items[i], layout.items[i]);
        EXPECT_TRUE(b.x1 <= 10.0 || (b.x0 >= 10.0 && b.x1 <= 20.0)) << "item " << i;
        (b.x1 <= 10.0 ? first : second) += 1;
    }
    EXPECT_EQ(first, 9);
    EXPECT_EQ(second, 3);
}

TEST(StripStartTest, APartAboveASlopeRestsOnTheSlope) {
    // A right triangle (0,0) (10,0) (10,10), rising to the right, and a 2 x 2 square, strip 13
    // wide. The square's leftmost position is x = 0, where the triangle's box ends at y = 10 but
    // the slope under the square's right side at y = 2: the square drops onto the slope, to
    // within the halvings of the drop from 10 (10 / 1024).
    const StripProblem problem{{shape({{0, 0}, {10, 0}, {10, 10}}), shape(rect(0, 0, 2, 2))}, 13.0};
    const StripLayout layout = startLayout(problem);
    const PlacedRect square = placedBox(problem.items[1], layout.items[1]);
    EXPECT_NEAR(square.x0, 0.0, 1e-6);
    EXPECT_GE(square.y0, 2.0 - 1e-9);
    EXPECT_LE(square.y0, 2.0 + 10.0 / 1024.0);
}

}  // namespace
}  // namespace sheetnest
