// Layouts over several sheets, checked by the boxes of the recorded loops: rectangles that lie
// inside their sheet and whose boxes do not overlap do not overlap.
#include "placement/sheet_sequence.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input/load_job.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

// `copies` rectangles 4 long and 3 high on a sheet of `length` x 4: each column of a sheet holds
// one of them, so a sheet 8 long holds two.
Job rectangles(int copies, double length = 8) {
    static int serial = 0;
    const std::string text = "SheetLength: " + std::to_string(length) +
                             "\nSheetWidth: 4\nSheetThickness 10\nPart\nName\nR\n"
                             "PartNumOfSameType\n" +
                             std::to_string(copies) +
                             "\nOutLoop\n0,0\n4,0\n4,3\n0,3\nEndOutLoop\nEndPart\n";
    return loadJob(testing::writeTempFile("sheets-" + std::to_string(++serial) + ".txt", text),
                   PartSource::PartFile, JobOptions{});
}

PartOrder allOf(const Job& job) {
    PartOrder order;
    for (std::int32_t i = 0; i < job.partCount; ++i)
        order.push_back(i);
    return order;
}

Box boxOf(const Polygon& loop) {
    Box b{loop.points[0].x, loop.points[0].x, loop.points[0].y, loop.points[0].y};
    for (const Point& p : loop.points) {
        b.xMin = std::min(b.xMin, p.x);
        b.xMax = std::max(b.xMax, p.x);
        b.yMin = std::min(b.yMin, p.y);
        b.yMax = std::max(b.yMax, p.y);
    }
    return b;
}

// Every placed part inside its sheet, no two on one sheet overlapping, each sheet's figures
// those of its parts.
void expectSound(const PlacementRecord& record) {
    const double eps = 1e-9;
    for (std::size_t s = 0; s < record.sheets.size(); ++s) {
        const SheetRecord& sheet = record.sheets[s];
        std::vector<Box> boxes;
        for (const PlacedPart& part : record.parts) {
            if (!part.placed || part.sheet != static_cast<std::int32_t>(s)) continue;
            const Box b = boxOf(part.outline);
            EXPECT_GE(b.xMin, -eps);
            EXPECT_GE(b.yMin, -eps);
            EXPECT_LE(b.xMax, sheet.length + eps);
            EXPECT_LE(b.yMax, sheet.width + eps);
            for (const Box& other : boxes) {
                const double w = std::min(b.xMax, other.xMax) - std::max(b.xMin, other.xMin);
                const double h = std::min(b.yMax, other.yMax) - std::max(b.yMin, other.yMin);
                EXPECT_FALSE(w > eps && h > eps) << "overlap on sheet " << s + 1;
            }
            boxes.push_back(b);
        }
        EXPECT_EQ(static_cast<std::size_t>(sheet.partCount), boxes.size());
        double reach = 0;
        for (const Box& b : boxes)
            reach = std::max(reach, b.xMax);
        EXPECT_NEAR(sheet.usedLength, reach, eps);
        EXPECT_NEAR(sheet.efficiency, 12.0 * boxes.size() / (reach * sheet.width), 1e-12);
    }
}

TEST(SheetSequenceTest, LeftoversGoOntoTheNextSheets) {
    struct Case {
        const char* what;
        int copies;
        Stock stock;
        std::vector<int> perSheet;  // parts on each used sheet
        int unplaced;
        double lastUsed;
        double efficiency;  // placed area / (full sheets + last used length x width)
    };
    const std::vector<Case> cases = {
        {"as many sheets as needed", 5, {{{8, 4, kAsNeeded}}}, {2, 2, 1}, 0, 4, 60.0 / 80},
        {"two sheets, one part left off", 5, {{{8, 4, 2}}}, {2, 2}, 1, 8, 48.0 / 64},
        {"a remnant first, then full sheets",
         5,
         {{{4, 4, 1}, {8, 4, kAsNeeded}}},
         {1, 2, 2},
         0,
         8,
         60.0 / (16 + 32 + 32)},
        {"a remnant too small for any part is passed over",
         3,
         {{{2, 2, 1}, {8, 4, 2}}},
         {2, 1},
         0,
         4,
         36.0 / (32 + 16)},
        {"sheets longer than the job's own", 3, {{{12, 4, 1}}}, {3}, 0, 12, 36.0 / 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Job job = rectangles(c.copies);
        SheetSequenceEvaluator evaluator(job, c.stock);
        PlacementRecord record;
        const EvaluationResult result = evaluator.evaluate(allOf(job), &record);
        ASSERT_EQ(record.sheets.size(), c.perSheet.size());
        for (std::size_t s = 0; s < c.perSheet.size(); ++s)
            EXPECT_EQ(record.sheets[s].partCount, c.perSheet[s]) << "sheet " << s + 1;
        EXPECT_EQ(result.sheets, static_cast<std::int32_t>(c.perSheet.size()));
        EXPECT_EQ(result.unplaced, c.unplaced);
        EXPECT_EQ(record.result.unplaced, c.unplaced);
        EXPECT_DOUBLE_EQ(record.usedLength, c.lastUsed);
        EXPECT_NEAR(result.efficiency, c.efficiency, 1e-12);
        EXPECT_DOUBLE_EQ(result.placedArea, 12.0 * (c.copies - c.unplaced));
        expectSound(record);
        // The same measures without a record.
        const EvaluationResult again = evaluator.evaluate(allOf(job));
        EXPECT_EQ(again.efficiency, result.efficiency);
        EXPECT_EQ(again.sheets, result.sheets);
    }
}

TEST(SheetSequenceTest, OneSheetOfTheJobIsThePlainLayout) {
    const Job job = rectangles(3);
    PlacementRecord plain, sequenced;
    const EvaluationResult a = LayoutEvaluator(job).evaluate(allOf(job), &plain);
    const EvaluationResult b =
        SheetSequenceEvaluator(job, Stock{{{8, 4, 1}}}).evaluate(allOf(job), &sequenced);
    EXPECT_EQ(a.efficiency, b.efficiency);
    EXPECT_EQ(a.unplaced, 1);
    EXPECT_EQ(b.unplaced, 1);
    ASSERT_EQ(plain.parts.size(), sequenced.parts.size());
    for (std::size_t i = 0; i < plain.parts.size(); ++i) {
        EXPECT_EQ(plain.parts[i].placed, sequenced.parts[i].placed);
        EXPECT_EQ(plain.parts[i].outline.points[0].x, sequenced.parts[i].outline.points[0].x);
    }
}

TEST(SheetSequenceTest, APartTooLargeForEverySheetIsNeverTried) {
    const Job job = rectangles(2, 8);
    // On sheets 3 long no part fits, turned or not (rotations = 1); with a sheet of 8 as well,
    // they fit there.
    EXPECT_EQ(SheetSequenceEvaluator(job, Stock{{{3, 4, 2}}}).tooLarge(),
              std::vector<char>({1, 1}));
    EXPECT_EQ(SheetSequenceEvaluator(job, Stock{{{3, 4, 1}, {8, 4, 1}}}).tooLarge(),
              std::vector<char>({0, 0}));
    PlacementRecord record;
    const EvaluationResult r =
        SheetSequenceEvaluator(job, Stock{{{3, 4, kAsNeeded}}}).evaluate(allOf(job), &record);
    EXPECT_EQ(r.unplaced, 2);
    EXPECT_EQ(r.sheets, 0);
    EXPECT_EQ(r.efficiency, 0);
    ASSERT_EQ(record.sheets.size(), 1u);
    EXPECT_EQ(record.sheets[0].partCount, 0);
}

// A layout given up part way, on the first sheet or a later one, leaves the evaluator as it found
// it: the next evaluation, of another order, is that of a new evaluator. One whose question never
// says yes is no different from one without it.
TEST(SheetSequenceTest, AGivenUpLayoutLeavesNothingBehind) {
    const Job job = rectangles(5);
    const std::vector<Stock> stocks = {Stock{}, Stock{{{8, 4, kAsNeeded}}}};
    for (std::size_t s = 0; s < stocks.size(); ++s) {
        PlacementRecord fresh;
        const EvaluationResult expected =
            SheetSequenceEvaluator(job, stocks[s]).evaluate(allOf(job), &fresh);
        for (const int after : {0, 1, 3, 4, 100}) {
            SCOPED_TRACE("stock " + std::to_string(s) + ", given up after " +
                         std::to_string(after) + " parts");
            SheetSequenceEvaluator layout(job, stocks[s]);
            int asked = 0;
            layout.setAbandon([&asked, after] { return asked++ >= after; });
            PartOrder reversed = allOf(job);
            std::reverse(reversed.begin(), reversed.end());
            layout.evaluate(reversed);
            // Five parts: stopping after 100 never stops.
            EXPECT_EQ(layout.abandoned(), after < 5);
            layout.setAbandon({});
            PlacementRecord again;
            const EvaluationResult r = layout.evaluate(allOf(job), &again);
            EXPECT_FALSE(layout.abandoned());
            EXPECT_EQ(r.efficiency, expected.efficiency);
            EXPECT_EQ(r.placedArea, expected.placedArea);
            EXPECT_EQ(r.sheets, expected.sheets);
            EXPECT_EQ(r.unplaced, expected.unplaced);
            ASSERT_EQ(again.parts.size(), fresh.parts.size());
            for (std::size_t i = 0; i < fresh.parts.size(); ++i) {
                EXPECT_EQ(again.parts[i].placed, fresh.parts[i].placed);
                EXPECT_EQ(again.parts[i].sheet, fresh.parts[i].sheet);
                const std::vector<Point>& a = again.parts[i].outline.points;
                const std::vector<Point>& b = fresh.parts[i].outline.points;
                ASSERT_EQ(a.size(), b.size());
                for (std::size_t k = 0; k < a.size(); ++k) {
                    EXPECT_EQ(a[k].x, b[k].x);
                    EXPECT_EQ(a[k].y, b[k].y);
                }
            }
        }
    }
}

}  // namespace
}  // namespace sheetnest
