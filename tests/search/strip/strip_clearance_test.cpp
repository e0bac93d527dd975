// The strip search with a spacing and a margin, and over several sheets: which shapes the engine
// gets, and whole searches whose records are checked by distances of the tests' own
// (support/distance.hpp: point-to-segment distances and winding numbers) against lengths worked
// out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "input/load_job.hpp"
#include "job/stock.hpp"
#include "placement/feasibility.hpp"
#include "placement/sheet_sequence.hpp"
#include "search/strip/strip_check.hpp"
#include "search/strip/strip_job.hpp"
#include "search/strip/strip_search.hpp"
#include "search/strip/strip_sheets.hpp"
#include "strip_budget.hpp"
#include "support/distance.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

using Loop = std::vector<Point>;

Loop rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

struct PartShape {
    std::string name;
    int copies;
    Loop outline;
    std::vector<Loop> holes;
};

Job jobOf(double length, double width, const std::vector<PartShape>& parts, JobOptions options) {
    static int serial = 0;
    char sheet[128];
    std::snprintf(sheet, sizeof sheet, "SheetLength: %.17g\nSheetWidth: %.17g\n", length, width);
    std::string text = std::string(sheet) + "SheetThickness 10\n";
    const auto loop = [&](const Loop& l) {
        for (const Point& p : l) {
            char line[96];
            std::snprintf(line, sizeof line, "%.17g,%.17g\n", p.x, p.y);
            text += line;
        }
    };
    for (const PartShape& part : parts) {
        text += "\nPart\nName\n" + part.name + "\nPartNumOfSameType\n" +
                std::to_string(part.copies) + "\nOutLoop\n";
        loop(part.outline);
        text += "EndOutLoop\n";
        for (const Loop& h : part.holes) {
            text += "InnerLoop\n";
            loop(h);
            text += "EndInnerLoop\n";
        }
        text += "EndPart\n";
    }
    return loadJob(
        testing::writeTempFile("strip-clearance-" + std::to_string(++serial) + ".txt", text),
        PartSource::PartFile, options);
}

bool sameLoop(const Loop& a, const Loop& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

testing::Shape shapeOf(const PlacedPart& part) {
    return {part.outline, part.holes};
}

// The placed parts of each sheet at least `spacing` apart and `margin` in from every edge of
// their sheet; the used length of the last sheet the largest x of its parts.
void expectClearances(const PlacementRecord& record, double spacing, double margin) {
    const double tol = 1e-9;
    double reach = 0.0;
    const auto last = static_cast<std::int32_t>(record.sheets.size()) - 1;
    for (std::size_t a = 0; a < record.parts.size(); ++a) {
        const PlacedPart& p = record.parts[a];
        if (!p.placed) continue;
        ASSERT_GE(p.sheet, 0);
        const SheetRecord& sheet = record.sheets[static_cast<std::size_t>(p.sheet)];
        for (const Point& v : p.outline.points) {
            EXPECT_GE(v.x, margin - tol) << p.name;
            EXPECT_GE(v.y, margin - tol) << p.name;
            EXPECT_LE(v.x, sheet.length - margin + tol) << p.name;
            EXPECT_LE(v.y, sheet.width - margin + tol) << p.name;
            if (p.sheet == last) reach = std::max(reach, v.x);
        }
        for (std::size_t b = a + 1; b < record.parts.size(); ++b) {
            const PlacedPart& q = record.parts[b];
            if (!q.placed || q.sheet != p.sheet) continue;
            EXPECT_GE(testing::shapeDistance(shapeOf(p), shapeOf(q)), spacing - tol)
                << p.name << " " << p.partNo << " and " << q.name << " " << q.partNo;
        }
    }
    EXPECT_EQ(record.usedLength, reach);
}

TEST(StripClearanceTest, ItemsAreClearancesWithThePartsAsExtentsOnTheSheetLessTheMargin) {
    const std::vector<PartShape> parts = {{"Tall", 1, rect(0, 0, 1, 4), {}}};
    const struct {
        double spacing, margin;
        bool fits;  // the part 4 tall across a sheet 5 wide less twice the margin
    } cases[] = {
        {0.0, 0.0, true}, {0.0, 0.5, true}, {0.0, 0.75, false}, {1.0, 0.5, true}, {1.0, 0.0, true},
    };
    for (const auto& c : cases) {
        const Job job = jobOf(20, 5, parts, JobOptions{1, 0.5, c.spacing, c.margin});
        const StripJob strip = stripJobOf(job);
        const std::string what =
            "spacing " + std::to_string(c.spacing) + ", margin " + std::to_string(c.margin);
        EXPECT_EQ(strip.problem.width, 5 - 2 * c.margin) << what;
        EXPECT_EQ(strip.shift.x, c.margin) << what;
        EXPECT_EQ(strip.shift.y, c.margin) << what;
        ASSERT_EQ(strip.problem.items.size(), c.fits ? 1u : 0u) << what;
        if (!c.fits) continue;
        const StripShape& item = strip.problem.items[0];
        if (c.spacing > 0) {
            // The clearance as the region, the part as what stays on the sheet.
            EXPECT_TRUE(sameLoop(item.outline, job.clearances[0].outLoop.points)) << what;
            EXPECT_TRUE(sameLoop(item.extent, job.parts[0].outLoop.points)) << what;
        } else {
            EXPECT_TRUE(sameLoop(item.outline, job.parts[0].outLoop.points)) << what;
            EXPECT_TRUE(item.extent.empty()) << what;
        }
    }
}

TEST(StripClearanceTest, PartsKeepTheSpacingAndTheMarginAndReachTheirKnownLengths) {
    // Two 2 x 2 squares on a sheet that holds one across (3 wide less the margin): one behind
    // the other, the spacing between them. A 4 x 4 frame with a 2 x 2 hole and a 1 x 1 peg on a
    // sheet 5 wide less a margin of 0.5: the peg fits in the hole while twice the spacing leaves
    // room (1 + 2 D <= 2), else it goes behind the frame.
    const std::vector<PartShape> squares = {{"Square", 2, rect(0, 0, 2, 2), {}}};
    const std::vector<PartShape> frame = {{"Frame", 1, rect(0, 0, 4, 4), {rect(1, 1, 3, 3)}},
                                          {"Peg", 1, rect(0, 0, 1, 1), {}}};
    const struct {
        const char* what;
        double width;
        const std::vector<PartShape>& parts;
        double spacing, margin;
        double length;  // the shortest used length, margin included
    } cases[] = {
        {"squares, spacing", 3.0, squares, 0.5, 0.0, 4.5},
        {"squares, spacing and margin", 3.5, squares, 0.5, 0.25, 0.25 + 4.5},
        // The margin less than half the spacing: the clearances reach past the sheet's edge.
        {"squares, small margin", 2.25, squares, 0.75, 0.125, 0.125 + 4.75},
        {"frame, margin only", 5.0, frame, 0.0, 0.5, 4.5},
        {"frame, peg in the hole", 5.0, frame, 0.4, 0.5, 4.5},
        {"frame, peg behind it", 5.0, frame, 0.6, 0.5, 0.5 + 4 + 0.6 + 1},
    };
    for (const auto& c : cases) {
        const Job job = jobOf(20, c.width, c.parts, JobOptions{4, 0.5, c.spacing, c.margin});
        const StripJob strip = stripJobOf(job);
        ASSERT_EQ(strip.problem.items.size(), static_cast<std::size_t>(job.partCount)) << c.what;
        StripOptions options = budget(4000);
        options.start = orderLayout(job, strip);
        const StripLayout layout = stripSearch(strip.problem, options, {});
        const PlacementRecord record = stripRecord(job, strip, layout);
        EXPECT_EQ(record.result.unplaced, 0) << c.what;
        EXPECT_TRUE(recordFeasible(record)) << c.what;
        EXPECT_EQ(layoutFault(record, {c.spacing, c.margin}), "") << c.what;
        expectClearances(record, c.spacing, c.margin);
        EXPECT_EQ(strip.sheetUsedLength(layout.length), record.usedLength) << c.what;
        EXPECT_GE(record.usedLength, c.length - 1e-9) << c.what;
        EXPECT_LE(record.usedLength, c.length * (1 + 2e-3)) << c.what;
    }
}

// The strip search over `strip`'s sheets (3000 moves) and the record of its layout (into
// `layout` when given), which must pass the exact test and keep the spacing and the margin.
PlacementRecord nestedOnSheets(const Job& job, const SheetStrip& strip, double spacing,
                               double margin, StripLayout* layout = nullptr) {
    const StripLayout found = stripSearch(strip.problem, budget(3000), {});
    if (layout) *layout = found;
    PlacementRecord record = sheetStripRecord(job, strip, found);
    std::string why;
    EXPECT_TRUE(recordFeasible(record, &why)) << why;
    expectClearances(record, spacing, margin);
    return record;
}

// Five 4 x 4 squares and two right triangles of legs 4 on sheets 10 x 5.5, spacing 0.25, margin
// 0.5: a sheet holds two squares side by side (4 + 0.25 + 4 <= 9) and no triangle beside them
// (0.75 left), so the squares take three sheets, and the two triangles go on the third beside the
// fifth square. The sheets lie along one strip: as bins apart by more than any part, or walled,
// end to end with a wall where each ends; either way the same record.
const std::vector<PartShape> kSheetParts = {{"Square", 5, rect(0, 0, 4, 4), {}},
                                            {"Tri", 2, {{0, 0}, {4, 0}, {0, 4}}, {}}};

TEST(StripSheetsTest, EverySheetLiesAlongOneStripAndTheLastIsShortest) {
    for (const bool walled : {false, true}) {
        SCOPED_TRACE(walled ? "walled" : "bins");
        const double spacing = 0.25, margin = 0.5;
        const Job job = jobOf(10, 5.5, kSheetParts, JobOptions{4, 0.5, spacing, margin});
        const SheetStrip strip = sheetStripOf(job, Stock{{{10, 5.5, kAsNeeded}}}, walled);
        ASSERT_EQ(strip.part.size(), 7u);
        ASSERT_EQ(strip.sheets.size(), 7u);
        EXPECT_EQ(strip.problem.width, 4.5);
        if (walled) {
            // As many sheets as parts, 9 long each, a wall at the end of each.
            EXPECT_TRUE(strip.problem.bins.empty());
            ASSERT_EQ(strip.problem.walls.size(), 7u);
            for (std::size_t k = 0; k < 7; ++k)
                EXPECT_DOUBLE_EQ(strip.problem.walls[k], 9.0 * static_cast<double>(k + 1));
        } else {
            // As many sheets as parts, then the endless bin.
            ASSERT_EQ(strip.problem.bins.size(), 8u);
            for (std::size_t k = 0; k + 1 < strip.problem.bins.size(); ++k) {
                const StripBin& b = strip.problem.bins[k];
                EXPECT_EQ(b.length, 9.0);
                EXPECT_EQ(b.width, 4.5);
                // More than twice the largest clearance's box diagonal (4.25 x sqrt 2) apart.
                EXPECT_GT(strip.problem.bins[k + 1].x0 - (b.x0 + b.length),
                          2 * 4.25 * std::sqrt(2.0));
            }
            EXPECT_TRUE(std::isinf(strip.problem.bins.back().length));
        }

        StripLayout layout;
        const PlacementRecord record = nestedOnSheets(job, strip, spacing, margin, &layout);
        EXPECT_EQ(layoutFault(record, {spacing, margin}), "");
        EXPECT_EQ(record.result.unplaced, 0);
        ASSERT_EQ(record.result.sheets, 3);
        ASSERT_EQ(record.sheets.size(), 3u);
        // Two squares on each of two sheets, the rest on the third; the last sheet the one of the
        // shortest used length, at least the margin and the square's and the triangles' area (32)
        // over the width less the margins, and shorter than the grid's 9.1172.
        std::vector<std::int32_t> counts;
        for (const SheetRecord& sheet : record.sheets)
            counts.push_back(sheet.partCount);
        std::sort(counts.begin(), counts.end());
        EXPECT_EQ(counts, (std::vector<std::int32_t>{2, 2, 3}));
        EXPECT_GE(record.usedLength, margin + 32 / 4.5);
        EXPECT_LT(record.usedLength, 9.1172 - 0.1);
        for (const SheetRecord& sheet : record.sheets) {
            EXPECT_EQ(sheet.length, 10);
            EXPECT_EQ(sheet.width, 5.5);
            EXPECT_DOUBLE_EQ(sheet.efficiency, sheet.placedArea / (sheet.usedLength * 5.5));
            EXPECT_GE(sheet.usedLength, record.usedLength);
        }
        const double area = 5 * 16 + 2 * 8;
        EXPECT_DOUBLE_EQ(record.result.placedArea, area);
        EXPECT_DOUBLE_EQ(record.sheets[2].usedLength, record.usedLength);
        EXPECT_DOUBLE_EQ(record.result.efficiency, area / (2 * 10 * 5.5 + record.usedLength * 5.5));
        // What the search's length stands for: three sheets, the last no shorter than the record's.
        const SheetStrip::Use use = strip.useAt(layout.length);
        EXPECT_EQ(use.sheets, 3);
        EXPECT_GE(use.lastLength, record.usedLength);
    }
}

// Two sheets only: two squares a sheet, or one square and both triangles; either way parts of 64
// of the 96 on the sheets, and the rest left off from the strip past the sheets.
TEST(StripSheetsTest, WhatTheSheetsCannotTakeIsLeftOff) {
    for (const bool walled : {false, true}) {
        SCOPED_TRACE(walled ? "walled" : "bins");
        const double spacing = 0.25, margin = 0.5;
        const Job job = jobOf(10, 5.5, kSheetParts, JobOptions{4, 0.5, spacing, margin});
        const SheetStrip strip = sheetStripOf(job, Stock{{{10, 5.5, 2}}}, walled);
        ASSERT_EQ(walled ? strip.problem.walls.size() : strip.problem.bins.size(),
                  walled ? 2u : 3u);
        const PlacementRecord record = nestedOnSheets(job, strip, spacing, margin);
        EXPECT_EQ(record.result.sheets, 2);
        EXPECT_DOUBLE_EQ(record.result.placedArea, 64);
        EXPECT_GE(record.result.unplaced, 2);
        for (const PlacedPart& p : record.parts) {
            if (!p.placed) {
                EXPECT_EQ(p.sheet, -1);
            }
        }
    }
}

// A remnant first, then whole sheets: the remnant 5 x 5.5 takes one square, the whole sheets
// two each; the remnant stays first and the sheet of the shortest used length last.
TEST(StripSheetsTest, RemnantsComeFirstAndTheShortestSheetLast) {
    for (const bool walled : {false, true}) {
        SCOPED_TRACE(walled ? "walled" : "bins");
        const double spacing = 0.25, margin = 0.5;
        const Job job = jobOf(10, 5.5, kSheetParts, JobOptions{4, 0.5, spacing, margin});
        const SheetStrip strip =
            sheetStripOf(job, Stock{{{5, 5.5, 1}, {10, 5.5, kAsNeeded}}}, walled);
        const PlacementRecord record = nestedOnSheets(job, strip, spacing, margin);
        EXPECT_EQ(record.result.unplaced, 0);
        ASSERT_GE(record.sheets.size(), 3u);
        EXPECT_EQ(record.sheets[0].length, 5);
        const std::size_t last = record.sheets.size() - 1;
        for (std::size_t s = 1; s <= last; ++s) {
            EXPECT_EQ(record.sheets[s].length, 10);
            EXPECT_LE(record.sheets[last].usedLength, record.sheets[s].usedLength);
            if (s + 1 < last) {
                EXPECT_GE(record.sheets[s].placedArea, record.sheets[s + 1].placedArea);
            }
        }
        // The area: 96 over the remnant and the whole sheets before the last.
        double full = 0.0;
        for (std::size_t s = 0; s + 1 < record.sheets.size(); ++s)
            full += record.sheets[s].length * record.sheets[s].width;
        EXPECT_DOUBLE_EQ(record.result.efficiency, 96 / (full + record.usedLength * 5.5));
    }
}

// A stock of a million sheets lays out no more sheets of a size than there are items: every used
// sheet holds one, and a million walls would make every step of the search a million long.
TEST(StripSheetsTest, AStockOfManySheetsLaysOutAtMostOnePerItem) {
    for (const bool walled : {false, true}) {
        SCOPED_TRACE(walled ? "walled" : "bins");
        const Job job = jobOf(10, 5.5, kSheetParts, JobOptions{4, 0.5, 0.25, 0.5});
        const SheetStrip strip =
            sheetStripOf(job, Stock{{{5, 5.5, 1000000}, {10, 5.5, 1000000}}}, walled);
        ASSERT_EQ(strip.part.size(), 7u);
        ASSERT_EQ(strip.sheets.size(), 14u);
        EXPECT_EQ(strip.sheets[6].length, 5);
        EXPECT_EQ(strip.sheets[7].length, 10);
        EXPECT_EQ(walled ? strip.problem.walls.size() : strip.problem.bins.size(),
                  walled ? 14u : 15u);
    }
}

// The grid layout of the job's order over the sheets is the search's other start: taken onto the
// strip and back, every part lies where the grid put it, with the same parts on each sheet. A
// record on sheets of another size than the strip's is no start.
TEST(StripSheetsTest, TheGridLayoutOverTheSheetsGoesOntoTheStrip) {
    for (const bool walled : {false, true}) {
        SCOPED_TRACE(walled ? "walled" : "bins");
        const double spacing = 0.25, margin = 0.5;
        const Job job = jobOf(10, 5.5, kSheetParts, JobOptions{4, 0.5, spacing, margin});
        const Stock stock{{{10, 5.5, kAsNeeded}}};
        const SheetStrip strip = sheetStripOf(job, stock, walled);
        PartOrder order;
        for (std::int32_t i = 0; i < job.partCount; ++i)
            order.push_back(i);
        PlacementRecord grid;
        SheetSequenceEvaluator(job, stock).evaluate(order, &grid);
        ASSERT_EQ(grid.result.unplaced, 0);
        ASSERT_GE(grid.sheets.size(), 3u);
        const StripLayout layout = sheetLayoutOfRecord(job, strip, grid);
        ASSERT_EQ(layout.items.size(), strip.part.size());
        StripChecker checker(strip.problem);
        EXPECT_TRUE(checker.feasible(layout));
        const PlacementRecord back = sheetStripRecord(job, strip, layout);
        ASSERT_EQ(back.parts.size(), grid.parts.size());
        ASSERT_EQ(back.sheets.size(), grid.sheets.size());
        for (std::size_t a = 0; a < grid.parts.size(); ++a) {
            const PlacedPart &g = grid.parts[a], &b = back.parts[a];
            ASSERT_TRUE(b.placed);
            ASSERT_EQ(g.outline.points.size(), b.outline.points.size());
            for (std::size_t v = 0; v < g.outline.points.size(); ++v) {
                EXPECT_NEAR(g.outline.points[v].x, b.outline.points[v].x, 1e-9);
                EXPECT_NEAR(g.outline.points[v].y, b.outline.points[v].y, 1e-9);
            }
            for (std::size_t c = 0; c < grid.parts.size(); ++c)
                EXPECT_EQ(g.sheet == grid.parts[c].sheet, b.sheet == back.parts[c].sheet);
        }
        const SheetStrip other = sheetStripOf(job, Stock{{{9, 5.5, kAsNeeded}}}, walled);
        EXPECT_TRUE(sheetLayoutOfRecord(job, other, grid).items.empty());
    }
}

// Sheets lie walled when those that can take a part (larger than twice the margin) have one width.
TEST(StripSheetsTest, SheetsOfOneWidthLieWalled) {
    struct Case {
        Stock stock;
        bool oneWidth;
    };
    const std::vector<Case> cases = {
        {Stock{{{10, 5.5, kAsNeeded}}}, true},
        {Stock{{{5, 5.5, 1}, {10, 5.5, kAsNeeded}}}, true},
        {Stock{{{10, 5.5, 1}, {10, 6, 2}}}, false},
        {Stock{{{10, 5.5, 1}, {10, 0.8, 2}}}, true},  // 0.8 wide: nothing fits within the margins
    };
    for (const Case& c : cases)
        EXPECT_EQ(stockOfOneWidth(c.stock, 0.5), c.oneWidth) << c.stock.sheets.size();
}

}  // namespace
}  // namespace sheetnest
