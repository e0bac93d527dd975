// Placement with a spacing between parts and a margin at the sheet edges. Layouts worked out by
// hand, and layouts of random jobs and of shared instances checked by the tests' own distance
// routine (support/distance.hpp): every pair of placed parts at least the spacing apart (within
// 1e-9 of the sheet's size), every part at least the margin inside the sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "input/load_job.hpp"
#include "job/job.hpp"
#include "placement/layout_evaluator.hpp"
#include "search/orders/nest.hpp"
#include "support/distance.hpp"
#include "support/shapes.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

using testing::loop;
using testing::rectangle;
using testing::Shape;

struct PartShape {
    std::string name;
    Polygon outline;
    std::vector<Polygon> holes;
};

Job jobOf(double length, double width, const std::vector<PartShape>& shapes,
          const JobOptions& options) {
    LoadedParts loaded;
    loaded.sheet.set(length, width, 10.0);
    // A reader gives the parts with the first one read at the back.
    for (const PartShape& shape : shapes) {
        HoleList holes;
        for (auto it = shape.holes.rbegin(); it != shape.holes.rend(); ++it)
            holes.pushFront(*it);
        Part part;
        part.build(shape.name, shape.outline, holes);
        loaded.parts.pushFront(part);
    }
    return makeJob(std::move(loaded), options);
}

JobOptions spaced(double spacing, double margin, std::int32_t rotations = 1) {
    JobOptions o;
    o.rotations = rotations;
    o.spacing = spacing;
    o.margin = margin;
    return o;
}

PartOrder firstToLast(const Job& job) {
    PartOrder order;
    for (std::int32_t i = 0; i < job.partCount; ++i)
        order.push_back(i);
    return order;
}

PlacementRecord layOut(const Job& job, const PartOrder& order, bool plainScan = false) {
    PlacementRecord record;
    LayoutEvaluator evaluator(job);
    evaluator.plainCandidateScan = plainScan;
    evaluator.evaluate(order, &record);
    return record;
}

Shape shapeOf(const PlacedPart& p) {
    return Shape{p.outline, p.holes};
}

// The independent check of a layout; returns the number of placed parts.
int checkLayout(const PlacementRecord& record, double spacing, double margin) {
    const double tolerance = 1e-9 * std::max(record.sheetLength, record.sheetWidth);
    std::vector<const PlacedPart*> placed;
    for (const PlacedPart& p : record.parts) {
        if (!p.placed) continue;
        placed.push_back(&p);
        for (const Point& v : p.outline.points) {
            EXPECT_GE(v.x, margin - tolerance) << p.name << " " << p.partNo;
            EXPECT_GE(v.y, margin - tolerance) << p.name << " " << p.partNo;
            EXPECT_LE(v.x, record.sheetLength - margin + tolerance) << p.name << " " << p.partNo;
            EXPECT_LE(v.y, record.sheetWidth - margin + tolerance) << p.name << " " << p.partNo;
        }
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            const double d = testing::shapeDistance(shapeOf(*placed[i]), shapeOf(*placed[j]));
            EXPECT_GE(d, spacing - tolerance)
                << "parts " << placed[i]->partNo << " and " << placed[j]->partNo;
        }
    }
    return static_cast<int>(placed.size());
}

const PlacedPart& numbered(const PlacementRecord& record, std::int32_t number) {
    for (const PlacedPart& p : record.parts) {
        if (p.partNo == number) return p;
    }
    ADD_FAILURE() << "no part " << number;
    return record.parts.front();
}

TEST(SpacingTest, LayoutsWorkedOutByHand) {
    // Clearances are grown by a little more than half the spacing (the clearance allowance), so
    // a part exactly the spacing from another does not fit: it starts on the next grid point,
    // 0.5 further, and the slides, which halve their step from 0.5 down to below 0.01 and stop
    // at the last position that fits, take it back to 0.5 / 64 = 0.0078125 beyond the spacing.
    const double slack = 0.5 / 64;
    struct Case {
        std::string name;
        double length, width, spacing, margin;
        std::vector<PartShape> parts;
        std::vector<Point> corners;  // lower left corner of each part by number; x < 0: unplaced
    };
    const Polygon frame = rectangle(0, 0, 10, 10);
    const Polygon frameHole = rectangle(2, 2, 8, 8);
    const std::vector<Case> cases = {
        // 4 x 4 squares 1 apart: the second one above the first, the third beside them.
        {"squares",
         20,
         10,
         1.0,
         0.0,
         {{"a", rectangle(0, 0, 4, 4), {}},
          {"b", rectangle(0, 0, 4, 4), {}},
          {"c", rectangle(0, 0, 4, 4), {}}},
         {{0, 0}, {0, 5 + slack}, {5 + slack, 0}}},
        // A margin of 1: the grid point (1, 1) on the margin takes the square, which touches the
        // margin as it would a sheet edge.
        {"margin", 20, 10, 0.0, 1.0, {{"a", rectangle(0, 0, 4, 4), {}}}, {{1, 1}}},
        // A 3 x 3 square fits in the frame's 6 x 6 hole 1 from its edges: it starts at (3.5, 3.5)
        // and slides to 3 + slack.
        {"in the hole",
         30,
         12,
         1.0,
         0.0,
         {{"frame", frame, {frameHole}}, {"small", rectangle(0, 0, 3, 3), {}}},
         {{0, 0}, {3 + slack, 3 + slack}}},
        // A 4.5 square would fit the hole without a spacing, but not 1 from its edges: it goes
        // beside the frame.
        {"hole too small",
         30,
         12,
         1.0,
         0.0,
         {{"frame", frame, {frameHole}}, {"big", rectangle(0, 0, 4.5, 4.5), {}}},
         {{0, 0}, {11 + slack, 0}}},
        // Without the spacing the same square goes into the hole.
        {"hole without spacing",
         30,
         12,
         0.0,
         0.0,
         {{"frame", frame, {frameHole}}, {"big", rectangle(0, 0, 4.5, 4.5), {}}},
         {{0, 0}, {2, 2}}},
        // A 9 x 9 square fits the 10 x 10 sheet but not inside a margin of 1.
        {"too large for the margin",
         10,
         10,
         0.0,
         1.0,
         {{"a", rectangle(0, 0, 9, 9), {}}, {"b", rectangle(0, 0, 2, 2), {}}},
         {{-1, -1}, {1, 1}}},
        // A margin as wide as half the sheet leaves no room at all.
        {"no room", 20, 10, 0.0, 5.0, {{"a", rectangle(0, 0, 1, 1), {}}}, {{-1, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Job job = jobOf(c.length, c.width, c.parts, spaced(c.spacing, c.margin));
        const PlacementRecord record = layOut(job, firstToLast(job));
        for (std::size_t i = 0; i < c.corners.size(); ++i) {
            const PlacedPart& p = numbered(record, static_cast<std::int32_t>(i));
            if (c.corners[i].x < 0) {
                EXPECT_FALSE(p.placed) << i;
                continue;
            }
            ASSERT_TRUE(p.placed) << i;
            EXPECT_NEAR(p.outline.xMin, c.corners[i].x, 1e-12) << i;
            EXPECT_NEAR(p.outline.yMin, c.corners[i].y, 1e-12) << i;
        }
        checkLayout(record, c.spacing, c.margin);
    }
}

// A star-shaped loop with random radii in [r0, r1] at n even angles about (0, 0).
Polygon randomStar(std::mt19937& random, double r0, double r1, int n) {
    std::uniform_real_distribution<double> radius(r0, r1);
    std::vector<Point> points;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::acos(-1.0) * i / n;
        const double r = radius(random);
        points.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return loop(points);
}

TEST(SpacingTest, RandomJobsKeepTheSpacingAndTheMargin) {
    std::mt19937 random(14);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::vector<PartShape> shapes;
        const int kinds = 2 + trial % 4;
        double extent = 0;
        double largest = 0;
        for (int k = 0; k < kinds; ++k) {
            const double r = 1.5 + 3 * unit(random);
            PartShape shape{std::string(1, static_cast<char>('a' + k)),
                            randomStar(random, 0.5 * r, r, 5 + trial % 7),
                            {}};
            // Every third kind a ring: a hole big enough for the small parts now and then.
            double outer = r;
            if (k % 3 == 2) {
                outer = 2.5 * r;
                shape.outline = randomStar(random, 0.9 * outer, outer, 16);
                shape.holes.push_back(randomStar(random, 0.7 * 2 * r, 0.8 * 2 * r, 12));
            }
            largest = std::max(largest, outer);
            const int copies = 1 + static_cast<int>(3 * unit(random));
            for (int c = 0; c < copies; ++c)
                shapes.push_back(shape);
            extent += copies * 2.6 * r;
        }
        const double spacing = trial % 6 == 0 ? 0.0 : 0.05 + 1.2 * unit(random);
        const double margin = trial % 4 == 0 ? 0.0 : 1.0 * unit(random);
        const std::int32_t rotations = 1 + trial % 4;
        // Every part fits across the sheet whatever its orientation.
        const double width = 2 * largest + 2 * margin + 1 + 6 * unit(random);
        // Room enough to place every part.
        const double length = 3 * extent + 2 * margin;
        const Job job = jobOf(length, width, shapes, spaced(spacing, margin, rotations));
        PartOrder order = firstToLast(job);
        std::shuffle(order.begin(), order.end(), random);
        const PlacementRecord record = layOut(job, order);
        EXPECT_EQ(checkLayout(record, spacing, margin), job.partCount);
        // The same order gives the same layout again, and so does the scan that tries every
        // candidate: the runs passed over with a spacing are runs of failing trials.
        const PlacementRecord again = layOut(job, order, trial % 2 == 1);
        for (std::size_t i = 0; i < record.parts.size(); ++i) {
            EXPECT_EQ(again.parts[i].outline.points.size(), record.parts[i].outline.points.size());
            EXPECT_EQ(again.parts[i].dx, record.parts[i].dx);
            EXPECT_EQ(again.parts[i].dy, record.parts[i].dy);
        }
    }
}

TEST(SpacingTest, ZeroSpacingAndMarginLayOutAsTheDefault) {
    std::mt19937 random(7);
    std::vector<PartShape> shapes;
    for (int k = 0; k < 6; ++k)
        shapes.push_back(
            {std::string(1, static_cast<char>('p' + k % 3)), randomStar(random, 1, 3, 7), {}});
    JobOptions plain;
    plain.rotations = 3;
    const Job a = jobOf(30, 12, shapes, plain);
    const Job b = jobOf(30, 12, shapes, spaced(0.0, 0.0, 3));
    EXPECT_TRUE(b.clearances.empty());
    PartOrder order = firstToLast(a);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        const PlacementRecord ra = layOut(a, order);
        const PlacementRecord rb = layOut(b, order);
        ASSERT_EQ(ra.parts.size(), rb.parts.size());
        for (std::size_t i = 0; i < ra.parts.size(); ++i) {
            EXPECT_EQ(ra.parts[i].placed, rb.parts[i].placed);
            EXPECT_EQ(ra.parts[i].dx, rb.parts[i].dx);
            EXPECT_EQ(ra.parts[i].dy, rb.parts[i].dy);
            EXPECT_EQ(ra.parts[i].rotation, rb.parts[i].rotation);
        }
    }
}

TEST(SpacingTest, SharedInstancesAfterAShortSearch) {
    const std::string shared = testing::sharedDir();
    if (shared.empty()) GTEST_SKIP() << "no shared instances";
    struct Case {
        std::string file;
        std::int32_t rotations;
        double spacing, margin;
    };
    const std::vector<Case> cases = {
        {"shapes0.txt", 1, 0.37, 0.6}, {"jakobs1.txt", 4, 0.8, 0.25}, {"fu.txt", 4, 0.55, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Job job = loadJob(shared + "/instances/" + c.file, PartSource::PartFile,
                                spaced(c.spacing, c.margin, c.rotations));
        const NestResult result = nest(job, SearchSettings{3, 5});
        EXPECT_EQ(checkLayout(result.record, c.spacing, c.margin), job.partCount);
    }
}

TEST(SpacingTest, EachClearanceLiesAroundItsPartByNumber) {
    std::mt19937 random(3);
    std::vector<PartShape> shapes;
    for (int k = 0; k < 5; ++k)
        shapes.push_back(
            {std::string(1, static_cast<char>('a' + k)), randomStar(random, 1, 1 + k, 6 + k), {}});
    const double spacing = 0.8;
    const Job job = jobOf(40, 20, shapes, spaced(spacing, 0.0));
    ASSERT_EQ(job.clearances.size(), static_cast<std::size_t>(job.partCount));
    for (const Part& part : job.parts) {
        const Part& grown = job.clearances[static_cast<std::size_t>(part.partNo)];
        EXPECT_EQ(grown.partNo, part.partNo);
        // At the waiting place, the part's box moved out by half the spacing on every side.
        EXPECT_LE(grown.xMin, part.xMin - spacing / 2);
        EXPECT_GE(grown.xMax, part.xMax + spacing / 2);
        EXPECT_LE(grown.yMin, part.yMin - spacing / 2);
        EXPECT_GE(grown.yMax, part.yMax + spacing / 2);
        EXPECT_GT(grown.outLoop.area, part.outLoop.area);
    }
}

TEST(SpacingTest, NegativeOrUnmeasurableSpacingAndMarginAreRefused) {
    const std::vector<PartShape> one = {{"a", rectangle(0, 0, 1, 1), {}}};
    const double nan = std::nan("");
    const double inf = INFINITY;
    struct Case {
        double spacing, margin;
        std::string message;
    };
    const std::vector<Case> cases = {{-0.1, 0, "零件间距必须是不小于0的数!"},
                                     {nan, 0, "零件间距必须是不小于0的数!"},
                                     {inf, 0, "零件间距必须是不小于0的数!"},
                                     {0, -2, "板材边距必须是不小于0的数!"},
                                     {1, nan, "板材边距必须是不小于0的数!"}};
    for (const Case& c : cases) {
        EXPECT_EQ(testing::errorOf([&] { jobOf(10, 10, one, spaced(c.spacing, c.margin)); }),
                  localText(c.message))
            << c.spacing << " " << c.margin;
    }
}

}  // namespace
}  // namespace sheetnest
