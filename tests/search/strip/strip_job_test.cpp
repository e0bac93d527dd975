// The strip search on a job: which parts become items, the record of a strip layout (the loops
// as placed, the transform from the part as read, the parts left off), the order layout it may
// start from, the exact test of a record, and its report line.
#include "search/strip/strip_job.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "input/load_job.hpp"
#include "placement/layout_evaluator.hpp"
#include "search/strip/strip_check.hpp"
#include "search/strip/strip_lines.hpp"
#include "search/strip/strip_search.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

using testing::writeTempFile;

using Loop = std::vector<Point>;

// `own`: the part's orientation lines ("Orientations 0/180\nMirror\n"), if any.
std::string partBlock(const std::string& name, int copies, const Loop& outline,
                      const std::vector<Loop>& holes = {}, const std::string& own = "") {
    std::string text = "\nPart\nName\n" + name + "\nPartNumOfSameType\n" + std::to_string(copies) +
                       "\n" + own + "OutLoop\n";
    const auto loop = [&](const Loop& l) {
        for (const Point& p : l) {
            char line[64];
            std::snprintf(line, sizeof line, "%g,%g\n", p.x, p.y);
            text += line;
        }
    };
    loop(outline);
    text += "EndOutLoop\n";
    for (const Loop& h : holes) {
        text += "InnerLoop\n";
        loop(h);
        text += "EndInnerLoop\n";
    }
    return text + "EndPart\n";
}

Loop rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// As read: a 4 x 4 frame with a 2 x 2 hole, a 1 x 6 bar standing upright (it fits across the
// 5 wide sheet only lying down), an 11 x 1 bar (longer than the sheet is wide) and a 6 x 6
// square that fits across in no orientation.
const Loop kFrame = {{10, 10}, {14, 10}, {14, 14}, {10, 14}};
const Loop kFrameHole = {{11, 11}, {13, 11}, {13, 13}, {11, 13}};
const Loop kUpright = {{-3, 2}, {-2, 2}, {-2, 8}, {-3, 8}};
const Loop kLong = rect(0, 0, 11, 1);
const Loop kWide = rect(0, 0, 6, 6);

Job exampleJob(std::int32_t rotations) {
    const std::string text = "SheetLength: 30\nSheetWidth: 5\nSheetThickness 10\n" +
                             partBlock("Frame", 1, kFrame, {kFrameHole}) +
                             partBlock("Upright", 2, kUpright) + partBlock("Long", 1, kLong) +
                             partBlock("Wide", 1, kWide);
    return loadJob(writeTempFile("strip_job.txt", text), PartSource::PartFile,
                   JobOptions{rotations, 0.5});
}

const Loop& readLoopOf(const std::string& name) {
    if (name == "Frame") return kFrame;
    if (name == "Upright") return kUpright;
    if (name == "Long") return kLong;
    return kWide;
}

TEST(StripJobTest, ItemsAreThePartsThatFitAcrossTheSheetInAnAllowedOrientation) {
    const struct {
        std::int32_t rotations;
        std::vector<std::string> items;  // names, in the job's list order
        std::vector<double> angles;
    } cases[] = {
        // unturned, the upright bar is 6 tall and the square 6 wide: neither fits a 5 wide sheet
        {1, {"Frame", "Long"}, {0.0}},
        // turned by a half turn, no better
        {2, {"Frame", "Long"}, {0.0, 180.0}},
        // a quarter turn lays the bars down; the square fits no way
        {4, {"Frame", "Upright", "Upright", "Long"}, {0.0, 90.0, 180.0, 270.0}},
    };
    for (const auto& c : cases) {
        const Job job = exampleJob(c.rotations);
        const StripJob strip = stripJobOf(job);
        std::vector<std::string> names;
        for (const std::size_t position : strip.part)
            names.push_back(job.parts[position].name);
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = c.items;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << c.rotations;
        EXPECT_EQ(strip.problem.width, 5.0);
        ASSERT_EQ(strip.problem.items.size(), c.items.size());
        for (const StripShape& s : strip.problem.items)
            EXPECT_EQ(s.anglesDeg, c.angles) << c.rotations;
        // The frame keeps its hole.
        for (std::size_t k = 0; k < strip.part.size(); ++k)
            EXPECT_EQ(strip.problem.items[k].holes.size(),
                      job.parts[strip.part[k]].name == "Frame" ? 1u : 0u);
    }
}

// A hand-made strip layout: every vertex of the record is R(rotation) * (the vertex as read) +
// (dx, dy), worked out here from the part file's own numbers; the square is left off.
TEST(StripRecordTest, LoopsAsPlacedAndTheTransformFromThePartAsRead) {
    const Job job = exampleJob(4);
    const StripJob strip = stripJobOf(job);
    StripLayout layout;
    // Items in turn: each laid out at a quarter turn, one behind the other along the strip.
    double x = 0.0;
    for (std::size_t k = 0; k < strip.part.size(); ++k) {
        const Part& part = job.parts[strip.part[k]];
        const double angle = part.name == "Long" ? 0.0 : 90.0;
        // R(90) (x, y) = (-y, x): the turned box starts at -yMax.
        const double dx = angle == 90.0 ? x + part.yMax : x - part.xMin;
        const double dy = angle == 90.0 ? -part.xMin : -part.yMin;
        layout.items.push_back({angle, dx, dy});
        x += angle == 90.0 ? part.yMax - part.yMin : part.xMax - part.xMin;
        x += 0.5;
    }
    layout.length = x - 0.5;
    const PlacementRecord record = stripRecord(job, strip, layout);
    ASSERT_EQ(record.parts.size(), 5u);
    EXPECT_EQ(record.sheetLength, 30.0);
    EXPECT_EQ(record.sheetWidth, 5.0);
    double placedArea = 0.0;
    for (const PlacedPart& p : record.parts) {
        if (p.name == "Wide") {
            EXPECT_FALSE(p.placed);
            continue;
        }
        ASSERT_TRUE(p.placed) << p.name;
        const Loop& read = readLoopOf(p.name);
        const double c = std::cos(p.rotation * M_PI / 180), s = std::sin(p.rotation * M_PI / 180);
        ASSERT_EQ(p.outline.points.size(), read.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_NEAR(p.outline.points[i].x, c * read[i].x - s * read[i].y + p.dx, 1e-12);
            EXPECT_NEAR(p.outline.points[i].y, s * read[i].x + c * read[i].y + p.dy, 1e-12);
        }
        if (p.name == "Frame") {
            ASSERT_EQ(p.holes.size(), 1u);
            for (std::size_t i = 0; i < kFrameHole.size(); ++i)
                EXPECT_NEAR(p.holes[0].points[i].x,
                            c * kFrameHole[i].x - s * kFrameHole[i].y + p.dx, 1e-12);
        }
        placedArea += p.outline.area - (p.name == "Frame" ? 4.0 : 0.0);
    }
    // frame 12, two bars 6 each, the long bar 11, behind one another with 0.5 between
    EXPECT_DOUBLE_EQ(placedArea, 35.0);
    EXPECT_DOUBLE_EQ(record.usedLength, 4 + 0.5 + 6 + 0.5 + 6 + 0.5 + 11);
    EXPECT_DOUBLE_EQ(record.result.placedArea, 35.0);
    EXPECT_EQ(record.result.unplaced, 1);
    EXPECT_DOUBLE_EQ(record.result.efficiency, 35.0 / (record.usedLength * 5.0));
    EXPECT_TRUE(recordFeasible(record));
    // The same layout pushed past the sheet's end loses the last bar from the sheet.
    for (StripPlacement& p : layout.items)
        p.dx += 30.0 - layout.length + 1.0;
    const PlacementRecord past = stripRecord(job, strip, layout);
    EXPECT_EQ(past.result.unplaced, 2);
    EXPECT_TRUE(recordFeasible(past));
}

// Two frames with a peg for each hole and two uprights on a 30 x 5 sheet, which they all fit.
Job framesPegsAndUprights(const char* file) {
    const std::string text = "SheetLength: 30\nSheetWidth: 5\nSheetThickness 10\n" +
                             partBlock("Frame", 2, kFrame, {kFrameHole}) +
                             partBlock("Peg", 2, rect(0, 0, 2, 2)) +
                             partBlock("Upright", 2, kUpright);
    return loadJob(writeTempFile(file, text), PartSource::PartFile, JobOptions{4, 0.5});
}

// The search on the job from the grid layout of its order: never longer than that layout, and
// its record passes the exact test.
TEST(StripRecordTest, TheSearchStartsNoWorseThanTheOrderLayout) {
    const Job job = exampleJob(4);
    const StripJob strip = stripJobOf(job);
    // The square fits nowhere, so the order layout leaves it off the sheet: no start from it.
    EXPECT_TRUE(orderLayout(job, strip).items.empty());

    const Job fits = framesPegsAndUprights("strip_fits.txt");
    const StripJob all = stripJobOf(fits);
    const StripLayout start = orderLayout(fits, all);
    ASSERT_EQ(start.items.size(), 6u);
    StripOptions options;
    options.seconds = 0;
    options.moves = 2000;
    options.start = start;
    const StripLayout found = stripSearch(all.problem, options, {});
    EXPECT_LE(found.length, start.length);
    const PlacementRecord record = stripRecord(fits, all, found);
    std::string why;
    EXPECT_TRUE(recordFeasible(record, &why)) << why;
    EXPECT_EQ(record.result.unplaced, 0);
    // Two frames of 4 side by side (the pegs in their holes) and the two bars lying one above
    // the other behind them: 8 + 6.
    EXPECT_LE(record.usedLength, 14.0 + 1e-9);
}

// The grid start with its record, and given up on the way: given up, it leaves no start and no
// record; never given up, it is the plain grid start, and its record the evaluator's own.
TEST(StripRecordTest, TheOrderLayoutMayBeGivenUpOnTheWay) {
    const Job job = framesPegsAndUprights("strip_give_up.txt");
    const StripJob strip = stripJobOf(job);
    int asked = 0;
    PlacementRecord record;
    bool finished = true;
    const StripLayout given = orderLayout(
        job, strip, &record, [&] { return ++asked > 3; }, &finished);
    EXPECT_FALSE(finished);
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(given.items.empty());
    EXPECT_TRUE(record.parts.empty());

    const StripLayout plain = orderLayout(job, strip);
    const StripLayout kept = orderLayout(
        job, strip, &record, [] { return false; }, &finished);
    EXPECT_TRUE(finished);
    ASSERT_EQ(kept.items.size(), 6u);
    ASSERT_EQ(plain.items.size(), kept.items.size());
    for (std::size_t k = 0; k < kept.items.size(); ++k) {
        EXPECT_EQ(kept.items[k].angleDeg, plain.items[k].angleDeg);
        EXPECT_EQ(kept.items[k].dx, plain.items[k].dx);
        EXPECT_EQ(kept.items[k].dy, plain.items[k].dy);
    }
    PartOrder order;
    for (std::int32_t i = 0; i < job.partCount; ++i)
        order.push_back(i);
    PlacementRecord own;
    LayoutEvaluator(job).evaluate(order, &own);
    EXPECT_EQ(record.usedLength, own.usedLength);
    EXPECT_EQ(record.result.efficiency, own.result.efficiency);
    EXPECT_EQ(record.parts.size(), own.parts.size());
}

TEST(StripJobTest, OwnOrientationsAndTheirMirroredCopies) {
    std::vector<double> free;
    for (int a = 0; a < 360; a += 5)
        free.push_back(a);
    std::vector<double> freeMirrored = free;
    for (const double a : free)
        freeMirrored.push_back(a + 360.0);
    const struct {
        const char* own;
        std::int32_t rotations;
        std::vector<double> angles;
    } cases[] = {
        {"", 2, {0.0, 180.0}},
        {"Orientations 90\n", 4, {90.0}},
        // Mirrored orientations, kMirroredTurn past the plain ones, after them.
        {"Orientations 0/180\nMirror\n", 1, {0.0, 180.0, 360.0, 540.0}},
        {"Orientations 45/135\nMirror\n", 4, {45.0, 135.0, 405.0, 495.0}},
        {"Mirror\n", 4, {0.0, 90.0, 180.0, 270.0, 360.0, 450.0, 540.0, 630.0}},
        {"Orientations free\n", 1, free},
        {"Orientations free\nMirror\n", 1, freeMirrored},
    };
    for (const auto& c : cases) {
        const std::string text = "SheetLength: 30\nSheetWidth: 20\nSheetThickness 10\n" +
                                 partBlock("Tri", 1, {{0, 0}, {6, 0}, {0, 3}}, {}, c.own);
        const Job job = loadJob(writeTempFile("strip_own.txt", text), PartSource::PartFile,
                                JobOptions{c.rotations, 0.5});
        const StripJob strip = stripJobOf(job);
        ASSERT_EQ(strip.problem.items.size(), 1u) << c.own;
        EXPECT_EQ(strip.problem.items[0].anglesDeg, c.angles) << c.own;
    }
}

// A right triangle with legs 6 and 3 that may lie only at 330 degrees: so turned it stands
// 3 + 6 sin 30 = 6 tall, too tall for the 5 wide sheet; mirrored first it stands 3 tall. Every
// copy must be mirrored, and the record maps the part as read by R(330) M, M (x, y) -> (-x, y),
// checked here vertex by vertex from the part file's own numbers. The order search mirrors the
// copies too, and its layout is the strip search's start.
TEST(StripRecordTest, APartThatFitsOnlyMirroredIsLaidOutMirrored) {
    const Loop tri = {{10, 20}, {16, 20}, {10, 23}};
    const std::string text = "SheetLength: 40\nSheetWidth: 5\nSheetThickness 10\n" +
                             partBlock("Tri", 4, tri, {}, "Orientations 330\nMirror\n");
    const Job job =
        loadJob(writeTempFile("strip_mirror.txt", text), PartSource::PartFile, JobOptions{1, 0.5});
    const StripJob strip = stripJobOf(job);
    ASSERT_EQ(strip.problem.items.size(), 4u);
    EXPECT_EQ(strip.problem.items[0].anglesDeg, (std::vector<double>{330.0, 690.0}));

    const auto expectMirrored = [&](const PlacementRecord& record, const char* what) {
        std::string why;
        EXPECT_TRUE(recordFeasible(record, &why)) << what << ": " << why;
        EXPECT_EQ(record.result.unplaced, 0) << what;
        const double a = 330.0 * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        for (const PlacedPart& p : record.parts) {
            ASSERT_TRUE(p.placed) << what;
            EXPECT_TRUE(p.mirrored) << what;
            EXPECT_NEAR(std::fmod(p.rotation + 360.0, 360.0), 330.0, 1e-9) << what;
            ASSERT_EQ(p.outline.points.size(), tri.size());
            for (std::size_t i = 0; i < tri.size(); ++i) {
                EXPECT_NEAR(p.outline.points[i].x, -c * tri[i].x - s * tri[i].y + p.dx, 1e-9);
                EXPECT_NEAR(p.outline.points[i].y, -s * tri[i].x + c * tri[i].y + p.dy, 1e-9);
            }
            // The label moves with the part and turns with it; its text is never mirrored.
            EXPECT_NEAR(std::fmod(p.label.angle + 360.0, 360.0), 330.0, 1e-9) << what;
        }
    };

    PlacementRecord order;
    LayoutEvaluator(job).evaluate({0, 1, 2, 3}, &order);
    const StripLayout start = orderLayout(job, strip);
    ASSERT_EQ(start.items.size(), 4u);
    for (const StripPlacement& p : start.items)
        EXPECT_EQ(p.angleDeg, 690.0);
    // The start is the order layout itself: the same loops, the same transforms.
    const PlacementRecord again = stripRecord(job, strip, start);
    expectMirrored(again, "order layout");
    for (std::size_t k = 0; k < again.parts.size(); ++k) {
        const PlacedPart& a = again.parts[k];
        const PlacedPart* b = nullptr;
        for (const PlacedPart& p : order.parts)
            if (p.partNo == a.partNo) b = &p;
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->mirrored);
        for (std::size_t i = 0; i < tri.size(); ++i) {
            EXPECT_NEAR(a.outline.points[i].x, b->outline.points[i].x, 1e-9);
            EXPECT_NEAR(a.outline.points[i].y, b->outline.points[i].y, 1e-9);
        }
        EXPECT_NEAR(a.dx, b->dx, 1e-9);
        EXPECT_NEAR(a.dy, b->dy, 1e-9);
    }

    StripOptions options;
    options.seconds = 0;
    options.moves = 2000;
    options.start = start;
    const StripLayout found = stripSearch(strip.problem, options, {});
    EXPECT_LE(found.length, start.length);
    expectMirrored(stripRecord(job, strip, found), "strip search");
    // Without a start the search finds the mirrored orientation on its own.
    options.start = {};
    expectMirrored(stripRecord(job, strip, stripSearch(strip.problem, options, {})), "own start");
}

PlacedPart placedSquare(double x, double y, double side, bool placed = true) {
    PlacedPart p;
    p.placed = placed;
    const Loop l = rect(x, y, x + side, y + side);
    p.outline.setPoints(4, l.data());
    return p;
}

TEST(RecordFeasibleTest, FaultsOfHandMadeRecords) {
    PlacedPart frame = placedSquare(0, 0, 4);
    Polygon hole;
    const Loop h = rect(1, 1, 3, 3);
    hole.setPoints(4, h.data());
    frame.holes.push_back(hole);
    const struct {
        const char* what;
        std::vector<PlacedPart> parts;
        bool expect;
    } cases[] = {
        {"apart", {frame, placedSquare(5, 0, 1)}, true},
        {"touching", {frame, placedSquare(4, 0, 1)}, true},
        {"filling the hole", {frame, placedSquare(1, 1, 2)}, true},
        {"a millionth into the frame", {frame, placedSquare(4 - 1e-6, 0, 1)}, false},
        {"across the hole's edge", {frame, placedSquare(0.5, 1, 1)}, false},
        {"one on the other", {placedSquare(5, 0, 1), placedSquare(5, 0, 1)}, false},
        {"overlapping but one not placed", {frame, placedSquare(1, 0, 1, false)}, true},
        {"past the sheet's end", {placedSquare(9.5, 0, 1)}, false},
        {"over the sheet's side", {placedSquare(0, 4.5, 1)}, false},
        {"below the sheet", {placedSquare(0, -0.5, 1)}, false},
        {"on the sheet's corner", {placedSquare(9, 4, 1)}, true},
    };
    for (const auto& c : cases) {
        PlacementRecord record;
        record.sheetLength = 10.0;
        record.sheetWidth = 5.0;
        record.parts = c.parts;
        std::string why;
        EXPECT_EQ(recordFeasible(record, &why), c.expect) << c.what << ": " << why;
    }
}

// Each sheet on its own: parts on different sheets may lie on one another, and each sheet has its
// own size.
TEST(RecordFeasibleTest, EachSheetOnItsOwn) {
    const auto on = [](PlacedPart p, std::int32_t sheet) {
        p.sheet = sheet;
        return p;
    };
    const struct {
        const char* what;
        std::vector<PlacedPart> parts;
        bool expect;
    } cases[] = {
        {"one on the other, two sheets",
         {on(placedSquare(0, 0, 2), 0), on(placedSquare(1, 1, 2), 1)},
         true},
        {"one on the other, one sheet",
         {on(placedSquare(0, 0, 2), 1), on(placedSquare(1, 1, 2), 1)},
         false},
        // The second sheet is 20 long, the first 10.
        {"past the first sheet's end, on the second", {on(placedSquare(15, 0, 2), 1)}, true},
        {"past the first sheet's end", {on(placedSquare(15, 0, 2), 0)}, false},
    };
    for (const auto& c : cases) {
        PlacementRecord record;
        record.sheetLength = 10.0;
        record.sheetWidth = 5.0;
        record.sheets = {SheetRecord{10.0, 5.0}, SheetRecord{20.0, 5.0}};
        record.parts = c.parts;
        std::string why;
        EXPECT_EQ(recordFeasible(record, &why), c.expect) << c.what << ": " << why;
    }
}

TEST(StripLinesTest, TimeLengthAndEfficiency) {
    EXPECT_EQ(stripImprovementLine(1.234, 66.02344, 0.604271),
              "  压缩改进: 时间=1.23 秒,排样长度=66.0234,排样效率=60.4271%");
    EXPECT_EQ(stripImprovementLine(0.0, 1234567.0, 1.0),
              "  压缩改进: 时间=0.00 秒,排样长度=1.23457e+06,排样效率=100%");
}

}  // namespace
}  // namespace sheetnest
