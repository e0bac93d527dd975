// The scan that passes over runs of failing candidates against the plain scan that tries them
// all: the same layouts, cursors and free points on random jobs and on the shared instances. And
// the two pieces it rests on, each against the point and trial tests they stand in for: the runs
// of a whole column cast, and the runs of rows a failed trial claims.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "placement/blocked_runs.hpp"
#include "placement/column_cast.hpp"
#include "placement/tolerances.hpp"
#include "support/shapes.hpp"
#include "support/test_layout.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

// The touch depth of the trials below: box sides nearer than it touch.
constexpr double kTouch = 1e-5;

using testing::loop;
using testing::walk;
using Outline = std::vector<Point>;

constexpr double kPi = 3.14159265358979323846;

// ---- Random shapes on awkward coordinates ------------------------------------------------------

double uniform(std::mt19937& random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

// A star-shaped loop about (cx, cy): n vertices at increasing angles and random radii.
Outline star(std::mt19937& random, double cx, double cy, double size, int n) {
    Outline out;
    const double start = uniform(random, 0, 2 * kPi);
    for (int i = 0; i < n; ++i) {
        const double angle = start + 2 * kPi * (i + uniform(random, 0.1, 0.9)) / n;
        const double radius = size * uniform(random, 0.3, 1.0);
        out.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
    }
    return out;
}

struct Shape {
    Outline outer;
    std::vector<Outline> holes;
};

// Rectangles, slivers, L shapes, stars and frames with one or two holes, of about `size`.
Shape randomShape(std::mt19937& random, double size) {
    const double cx = uniform(random, -3 * size, 3 * size);
    const double cy = uniform(random, -3 * size, 3 * size);
    const double w = size * uniform(random, 0.4, 1.6);
    const double h = size * uniform(random, 0.4, 1.6);
    Shape s;
    switch (random() % 6) {
        case 0:
            s.outer = {{cx, cy}, {cx + w, cy}, {cx + w, cy + h}, {cx, cy + h}};
            break;
        case 1:  // a long thin wedge
            s.outer = {{cx, cy}, {cx + 2 * w, cy + 0.1 * h}, {cx + 0.2 * w, cy + 0.3 * h}};
            break;
        case 2: {
            const double t = 0.3 * (w < h ? w : h);
            s.outer = {{cx, cy},         {cx + w, cy},     {cx + w, cy + t},
                       {cx + t, cy + t}, {cx + t, cy + h}, {cx, cy + h}};
            break;
        }
        case 3:
            s.outer = star(random, cx, cy, 0.6 * size, 3 + static_cast<int>(random() % 7));
            break;
        default: {  // a frame whose holes can take small parts
            const double W = 2 * w;
            const double H = 1.5 * h;
            s.outer = {{cx, cy}, {cx + W, cy}, {cx + W, cy + H}, {cx, cy + H}};
            const double m = 0.12 * W;
            if (random() % 2 == 0) {
                s.holes.push_back({{cx + m, cy + m},
                                   {cx + W - m, cy + m},
                                   {cx + W - m, cy + H - m},
                                   {cx + m, cy + H - m}});
            } else {
                const double mid = cx + 0.5 * W;
                s.holes.push_back({{cx + m, cy + m},
                                   {mid - 0.5 * m, cy + m},
                                   {mid - 0.5 * m, cy + H - m},
                                   {cx + m, cy + H - m}});
                s.holes.push_back(
                    star(random, mid + 0.25 * W, cy + 0.5 * H, 0.2 * (W < 2 * H ? W : 2 * H), 5));
            }
        }
    }
    if (random() % 2 == 0) std::reverse(s.outer.begin(), s.outer.end());
    return s;
}

// The shape with every coordinate rounded to a multiple of `grain`: vertices then meet edges and
// grid rows exactly, where only the tolerances tell touching from overlapping.
Shape snapped(Shape s, double grain) {
    const auto snap = [grain](Outline& loop) {
        for (Point& p : loop) {
            p.x = grain * std::round(p.x / grain);
            p.y = grain * std::round(p.y / grain);
        }
    };
    snap(s.outer);
    for (Outline& hole : s.holes)
        snap(hole);
    return s;
}

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

struct RandomJob {
    std::string file;  // the part file's text
    std::int32_t rotations = 1;
    double step = 0.5;
    std::vector<std::int32_t> order;
};

// A sheet of `scale` units with a grid of about 60 x 25 points and 6 to 16 parts; with a grain,
// on a grid of that spacing with every coordinate a multiple of it.
RandomJob randomJob(std::mt19937& random, double scale, double grain) {
    static const std::int32_t rotations[] = {1, 2, 3, 4, 6};
    static const double steps[] = {0.5, 0.37, 0.61, 0.25};
    RandomJob job;
    job.rotations = rotations[random() % 5];
    job.step = grain > 0 ? grain : steps[random() % 4] * scale;
    double length = job.step * uniform(random, 40, 70);
    double width = job.step * uniform(random, 15, 30);
    if (grain > 0) {
        length = grain * std::round(length / grain);
        width = grain * std::round(width / grain);
    }
    job.file = "SheetLength: " + number(length) + "\nSheetWidth: " + number(width) +
               "\nSheetThickness 10\n";
    const int types = 3 + static_cast<int>(random() % 4);
    std::int32_t count = 0;
    for (int t = 0; t < types; ++t) {
        Shape s = randomShape(random, width * uniform(random, 0.1, 0.35));
        if (grain > 0) s = snapped(s, grain);
        const int copies = 1 + static_cast<int>(random() % 3);
        count += copies;
        job.file += "\nPart\nName\npart" + std::to_string(t) + "\nPartNumOfSameType\n" +
                    std::to_string(copies) + "\nOutLoop\n";
        for (const Point& p : s.outer)
            job.file += number(p.x) + "," + number(p.y) + "\n";
        job.file += "EndOutLoop\n";
        for (const Outline& hole : s.holes) {
            job.file += "InnerLoop\n";
            for (const Point& p : hole)
                job.file += number(p.x) + "," + number(p.y) + "\n";
            job.file += "EndInnerLoop\n";
        }
        job.file += "EndPart\n";
    }
    for (std::int32_t i = 0; i < count; ++i)
        job.order.push_back(i);
    for (std::size_t i = job.order.size(); i > 1; --i)
        std::swap(job.order[i - 1], job.order[random() % i]);
    return job;
}

// ---- The two scans side by side ----------------------------------------------------------------

std::vector<double> layoutOf(testing::TestLayout& job) {
    std::vector<double> all;
    for (const Part& p : job.parts()) {
        all.push_back(p.partNo);
        for (const Point& v : p.outLoop.points) {
            all.push_back(v.x);
            all.push_back(v.y);
        }
        for (const Polygon& hole : p.innerLoops) {
            for (const Point& v : hole.points) {
                all.push_back(v.x);
                all.push_back(v.y);
            }
        }
    }
    return all;
}

// Lays out `order` with both scans; everything placement leaves behind must be the same. Returns
// how many parts the layout put on the sheet.
int expectSameLayouts(testing::TestLayout& fast, testing::TestLayout& plain,
                      const std::vector<std::int32_t>& order, const std::string& what) {
    plain.evaluator().plainCandidateScan = true;
    fast.evaluator().layOut(order);
    plain.evaluator().layOut(order);
    const EvaluationResult a = fast.evaluator().measure();
    const EvaluationResult b = plain.evaluator().measure();
    EXPECT_EQ(a.efficiency, b.efficiency) << what;
    EXPECT_EQ(a.unplaced, b.unplaced) << what;
    EXPECT_EQ(layoutOf(fast), layoutOf(plain)) << what;
    EXPECT_EQ(walk(fast.candidates()), walk(plain.candidates())) << what;
    for (std::size_t t = 0; t < fast.typeCursors().size(); ++t) {
        EXPECT_EQ(fast.typeCursors()[t].lastPosition.x, plain.typeCursors()[t].lastPosition.x);
        EXPECT_EQ(fast.typeCursors()[t].lastPosition.y, plain.typeCursors()[t].lastPosition.y);
    }
    // The fast scan must also do less: never more trials than the plain one.
    EXPECT_LE(fast.evaluator().counters.trials, plain.evaluator().counters.trials) << what;
    const std::int32_t placed = fast.partCount() - a.unplaced;
    fast.restore();
    plain.restore();
    return placed;
}

TEST(CandidateScanTest, SameLayoutsAsThePlainScanOnRandomJobs) {
    std::mt19937 random(90210);
    // Small coordinates, and coordinates in the thousands with a coarse grid, where rounding
    // of the crossings and of the moved vertices is largest.
    // Where the coordinates are multiples of the grid step, parts touch exactly.
    const double scales[] = {1.0, 1.0, 40.0, 900.0, 1.0, 250.0};
    const double grains[] = {0, 0, 0, 0, 0.25, 250 * 0.5};
    int placed = 0;
    for (int i = 0; i < 90; ++i) {
        const double scale = scales[i % 6];
        const RandomJob r = randomJob(random, scale, grains[i % 6]);
        const std::string path =
            testing::writeTempFile("candidate-scan-" + std::to_string(i) + ".txt", r.file);
        testing::TestLayout fast;
        testing::TestLayout plain;
        fast.load(path, PartSource::PartFile, r.rotations, r.step);
        plain.load(path, PartSource::PartFile, r.rotations, r.step);
        const std::string what = "job " + std::to_string(i) + ", rotations " +
                                 std::to_string(r.rotations) + ", scale " + number(scale);
        placed += expectSameLayouts(fast, plain, r.order, what);
        std::vector<std::int32_t> largestFirst(r.order.size());
        for (std::size_t k = 0; k < largestFirst.size(); ++k)
            largestFirst[k] = static_cast<std::int32_t>(k);
        placed += expectSameLayouts(fast, plain, largestFirst, what + ", largest first");
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(placed, 600);  // the jobs do place parts
}

TEST(CandidateScanTest, SameLayoutsAsThePlainScanOnTheSharedInstances) {
    const std::string shared = testing::sharedDir();
    if (shared.empty()) GTEST_SKIP() << "no shared instances";
    // Each with the orientations its source allows; the three large instances scaled down.
    const struct {
        const char* name;
        std::int32_t rotations;
    } cases[] = {{"shapes0", 1}, {"shapes1", 2}, {"shirts", 2},      {"trousers", 2},
                 {"blaz1", 2},   {"dagli", 2},   {"fu", 4},          {"jakobs1", 4},
                 {"jakobs2", 4}, {"marques", 4}, {"albano_s100", 2}, {"swim_s100", 2},
                 {"mao_s50", 4}};
    for (const auto& c : cases) {
        const std::string path = shared + "/instances/" + c.name + ".txt";
        testing::TestLayout fast;
        testing::TestLayout plain;
        fast.load(path, PartSource::PartFile, c.rotations, 0.5);
        plain.load(path, PartSource::PartFile, c.rotations, 0.5);
        std::vector<std::int32_t> order(static_cast<std::size_t>(fast.partCount()));
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = static_cast<std::int32_t>(k);
        expectSameLayouts(fast, plain, order, c.name);
        std::mt19937 random(4711);
        for (int s = 0; s < 2; ++s) {
            for (std::size_t i = order.size(); i > 1; --i)
                std::swap(order[i - 1], order[random() % i]);
            expectSameLayouts(fast, plain, order, std::string(c.name) + ", shuffle");
        }
    }
}

// ---- The column cast against the point test ----------------------------------------------------

TEST(ColumnCastTest, RunsOfAColumnAreTheRowsThePointTestPutsInside) {
    std::mt19937 random(5150);
    std::vector<EdgeSpan> spans;
    std::vector<std::int64_t> ends, runs;
    int inside = 0;
    for (int i = 0; i < 200; ++i) {
        // Loops far from the grid's origin as well as near it, on a grid of uneven spacing.
        const double scale = i % 3 == 0 ? 1000.0 : 1.0;
        CandidateList grid;
        const double length = 40 * scale * uniform(random, 0.9, 1.1);
        const double width = 20 * scale * uniform(random, 0.9, 1.1);
        grid.reset(97, 61, length, width);
        Outline outline =
            star(random, length * uniform(random, 0.3, 0.7), width * uniform(random, 0.3, 0.7),
                 8 * scale, 3 + static_cast<int>(random() % 12));
        if (i % 5 == 0) {
            // A nearly level edge: its two ends a rounding apart in y.
            outline.push_back({outline.back().x + 3 * scale, outline.back().y * (1 + 1e-15)});
        }
        const Polygon shape = loop(outline);
        const std::int64_t first = grid.firstRowFrom(shape.yMin);
        std::int64_t end = grid.firstRowFrom(shape.yMax);
        if (end < grid.rows() && grid.rowY(end) == shape.yMax) ++end;
        spansOf(shape, grid, first, end, spans);
        for (std::int64_t c = grid.firstColumnFrom(shape.xMin);
             c < grid.columns() && grid.columnX(c) <= shape.xMax; ++c) {
            const double x = grid.columnX(c);
            insideRuns(spans.data(), spans.data() + spans.size(), grid, x, ends, runs);
            std::vector<char> claimed(static_cast<std::size_t>(grid.rows()), 0);
            for (std::size_t r = 0; r + 1 < runs.size(); r += 2) {
                ASSERT_LT(runs[r], runs[r + 1]);
                if (r > 0) {
                    ASSERT_LT(runs[r - 1], runs[r]);  // sorted, apart
                }
                for (std::int64_t j = runs[r]; j < runs[r + 1]; ++j)
                    claimed[static_cast<std::size_t>(j)] = 1;
            }
            for (std::int64_t j = first; j < end; ++j) {
                const bool in = shape.containsPoint(Point(x, grid.rowY(j)));
                ASSERT_EQ(claimed[static_cast<std::size_t>(j)] != 0, in)
                    << "loop " << i << ", column " << c << ", row " << j;
                inside += in;
            }
        }
    }
    EXPECT_GT(inside, 10000);
}

TEST(ColumnCastTest, SubtractingRunsKeepsTheRowsOfTheFirstNotInTheSecond) {
    const struct {
        std::vector<std::int64_t> runs, cut, expected;
    } cases[] = {
        {{0, 10}, {}, {0, 10}},
        {{0, 10}, {3, 5}, {0, 3, 5, 10}},
        {{0, 10}, {0, 10}, {}},
        {{0, 10}, {-5, 2, 8, 20}, {2, 8}},
        {{0, 4, 6, 10}, {3, 7}, {0, 3, 7, 10}},
        {{0, 4, 6, 10}, {4, 6}, {0, 4, 6, 10}},
        {{2, 3}, {0, 1, 5, 6}, {2, 3}},
        {{0, 10, 20, 30}, {1, 2, 5, 25, 28, 29}, {0, 1, 2, 5, 25, 28, 29, 30}},
    };
    std::vector<std::int64_t> spare;
    for (const auto& c : cases) {
        std::vector<std::int64_t> runs = c.runs;
        subtractRuns(runs, c.cut, spare);
        EXPECT_EQ(runs, c.expected);
    }
}

// ---- Claimed runs of failing rows against the trial test ---------------------------------------

Part partOf(const Shape& s, std::int32_t number) {
    HoleList holes;
    for (auto it = s.holes.rbegin(); it != s.holes.rend(); ++it)
        holes.pushFront(loop(*it));
    Part p;
    p.build("P", loop(s.outer), holes);
    p.partNo = number;
    return p;
}

TEST(BlockedRunsTest, EveryRowOfAClaimedRunFailsTheTrialTest) {
    std::mt19937 random(31337);
    std::int64_t claimedBeyondOne = 0;
    for (int i = 0; i < 400; ++i) {
        // Every other case on a grid of quarter units with shapes on it, turned by quarter turns
        // only, where vertices lie on edges and rows.
        const bool exact = i % 2 == 1;
        const double scale = i % 4 == 0 ? 700.0 : i % 4 == 3 ? 300.0 : 1.0;
        const double grain = 0.25 * scale;
        CandidateList grid;
        grid.reset(120, 240, 120 * grain,
                   exact ? 240 * grain : 30 * scale * uniform(random, 0.95, 1.05));
        Shape blockerShape = randomShape(random, 6 * scale);
        Shape trialShape = randomShape(random, 5 * scale);
        if (exact) {
            blockerShape = snapped(blockerShape, grain);
            trialShape = snapped(trialShape, grain);
        }
        Part blocker = partOf(blockerShape, 1);
        blocker.translate(grain * std::round((15 * scale - blocker.xMin) / grain),
                          grain * std::round((10 * scale - blocker.yMin) / grain));
        Part turned = partOf(trialShape, 2);
        const double angle =
            exact ? 0.5 * kPi * static_cast<double>(random() % 4) : uniform(random, 0, 2 * kPi);
        if (angle != 0) turned.rotate(turned.findRefVertex(), angle);
        const Point ref = turned.findRefVertex();
        // Columns across the blocker, each walked from the bottom of the grid to its top.
        for (int c = 0; c < 12; ++c) {
            const std::int64_t column = grid.firstColumnFrom(blocker.xMin) - 20 + 4 * c;
            if (column < 0 || column >= grid.columns()) continue;
            const double dx = grid.columnX(column) - ref.x;
            std::int64_t row = 0;
            while (row < grid.rows()) {
                const double dy = grid.rowY(row) - ref.y;
                Part trial = turned;
                trial.translate(dx, dy);
                std::int32_t witness = -1;
                loopsApartNoting(trial.outLoop, blocker.outLoop, witness, kTouch);
                if (trial.doesNotOverlap(blocker, kTouch)) {
                    ++row;
                    continue;
                }
                const std::int64_t end =
                    blockedRunEnd(turned, blocker, dx, ref.y, grid, row, witness);
                ASSERT_GT(end, row);
                for (std::int64_t j = row + 1; j < end; ++j) {
                    Part later = turned;
                    later.translate(dx, grid.rowY(j) - ref.y);
                    ASSERT_FALSE(later.doesNotOverlap(blocker, kTouch))
                        << "case " << i << ", column " << column << ": row " << j
                        << " fits, in the run " << row << ".." << end;
                }
                claimedBeyondOne += end - row - 1;
                row = end;
            }
        }
    }
    EXPECT_GT(claimedBeyondOne, 100000);  // the runs do pass over rows
}

}  // namespace
}  // namespace sheetnest
