// Laying out a placement order: where each part goes, the type bounds, the orientations, the
// efficiency, and the restoring of the start positions. The random layouts are checked against a
// plain step-by-step placement and by an overlap test of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "search/orders/sequence.hpp"
#include "support/sequences.hpp"
#include "support/shapes.hpp"
#include "support/test_layout.hpp"
#include "support/test_support.hpp"

namespace sheetnest {
namespace {

using testing::sequenceOf;

using testing::readFile;
using testing::sharedDir;
using testing::writeTempFile;

using Outline = std::vector<Point>;

// One part type of a generated job. The outline and holes are open rings: the last vertex is
// joined to the first without being repeated.
struct Block {
    std::string name;
    int copies;
    Outline outer;
    std::vector<Outline> holes;
};

// Seventeen significant digits are enough for any double to be read back as the same value, so the
// tests can compare coordinates exactly after the trip through the file. The longest such text,
// with sign, point and a three-digit exponent, has 24 characters and fits the buffer.
std::string number(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// Blocks are written in the order given, each with its copy count instead of repeated records. The
// thickness is a fixed 10.
std::string partFile(double length, double width, const std::vector<Block>& blocks) {
    std::string text = "SheetLength: " + number(length) + "\nSheetWidth: " + number(width) +
                       "\nSheetThickness 10\n";
    auto writeLoop = [&text](const Outline& loop) {
        for (const Point& p : loop)
            text += number(p.x) + "," + number(p.y) + "\n";
    };
    for (const Block& b : blocks) {
        text += "\nPart\nName\n" + b.name + "\nPartNumOfSameType\n" + std::to_string(b.copies) +
                "\nOutLoop\n";
        writeLoop(b.outer);
        text += "EndOutLoop\n";
        for (const Outline& hole : b.holes) {
            text += "InnerLoop\n";
            writeLoop(hole);
            text += "EndInnerLoop\n";
        }
        text += "EndPart\n";
    }
    return text;
}

void loadJob(testing::TestLayout& job, double length, double width,
             const std::vector<Block>& blocks, std::int32_t rotations, double step = 0.5) {
    // The counter lives across calls, so two jobs loaded in one test, such as a fast and a plain
    // one, get files with different names.
    static int serial = 0;
    const std::string path = writeTempFile("evaluate-" + std::to_string(++serial) + ".txt",
                                           partFile(length, width, blocks));
    job.load(path, PartSource::PartFile, rotations, step);
}

Outline rectangle(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The part numbers 0 to partCount() - 1 in ascending order. Sequences name parts by number, so
// this is a full order only while the loaded parts are numbered without gaps.
Sequence initialOrder(testing::TestLayout& job) {
    std::vector<std::int32_t> order(static_cast<std::size_t>(job.partCount()));
    for (std::int32_t i = 0; i < job.partCount(); ++i)
        order[static_cast<std::size_t>(i)] = i;
    return sequenceOf(order);
}

// Where a part lies, as one list of numbers: number, area, box and loops. Placement recomputes the
// stored centroid from the vertices (so its last bits may change), which is left out here.
std::vector<double> position(const Part& p) {
    std::vector<double> f = {
        static_cast<double>(p.partNo), p.netArea, p.xMin, p.xMax, p.yMin, p.yMax};
    // The vertex count goes in ahead of the coordinates, so the end of one loop can't be mistaken
    // for the start of the next when two lists are compared.
    auto add = [&f](const Polygon& loop) {
        f.push_back(static_cast<double>(loop.count()));
        for (const Point& v : loop.points) {
            f.push_back(v.x);
            f.push_back(v.y);
        }
        f.insert(f.end(), {loop.xMin, loop.xMax, loop.yMin, loop.yMax});
    };
    add(p.outLoop);
    for (const Polygon& hole : p.innerLoops)
        add(hole);
    return f;
}

// Everything about a part that placement may change.
std::vector<double> fingerprint(const Part& p) {
    // The centroid is added for comparisons that must hold to the last bit: after a restore, or
    // between two placements that do the same arithmetic.
    std::vector<double> f = position(p);
    f.push_back(p.centroid.x);
    f.push_back(p.centroid.y);
    return f;
}

std::vector<std::vector<double>> positions(testing::TestLayout& job) {
    // Kept in list order, so a change in the order of the parts shows up as a difference too.
    std::vector<std::vector<double>> all;
    for (const Part& p : job.parts())
        all.push_back(position(p));
    return all;
}

std::vector<std::vector<double>> fingerprints(testing::TestLayout& job) {
    std::vector<std::vector<double>> all;
    for (const Part& p : job.parts())
        all.push_back(fingerprint(p));
    return all;
}

using testing::Grid;
using testing::walk;

// Vertices stay in their stored order, unsorted. Comparing two results therefore also checks the
// starting vertex and the direction of the loop.
Grid coords(const Polygon& loop) {
    Grid points;
    for (const Point& v : loop.points)
        points.emplace_back(v.x, v.y);
    return points;
}

// Keeps only the given candidates.
void keepOnly(CandidateList& list, const Grid& keep) {
    // Erasing point i during the walk is harmless because the search goes on from i + 1.
    // Coordinates are compared exactly, so a wanted point that is not on the grid is silently
    // missing afterwards; callers should check the count.
    for (std::int64_t i = list.first(); i != CandidateList::npos; i = list.next(i + 1)) {
        const Point p = list.at(i);
        if (std::find(keep.begin(), keep.end(), std::make_pair(p.x, p.y)) == keep.end())
            list.erase(i);
    }
}

// Uses the evaluator's own touch depth, so a part that placement accepted at the sheet's edge
// isn't rejected here for a rounding error.
bool onSheet(testing::TestLayout& job, const Part& p) {
    return p.insideBox(job.sheetBox().xMin, job.sheetBox().xMax, job.sheetBox().yMin,
                       job.sheetBox().yMax, job.evaluator().touch());
}

TEST(PlacePartTest, RectangleGoesToTheSheetCornerAndTakesItsCandidates) {
    testing::TestLayout job;
    loadJob(job, 10, 5, {{"R", 1, rectangle(0, 0, 2, 1), {}}}, 1);
    job.resetCandidates();
    const Grid full = walk(job.candidates());
    ASSERT_EQ(full.size(), 231u);  // the part waiting off the sheet covers no candidate

    // Without restoring, the part, the cursors and the free points stay as placement left them and
    // can be inspected.
    const double e = job.evaluate(initialOrder(job), false);
    const Part& r = job.parts()[0];
    EXPECT_EQ(coords(r.outLoop), (Grid{{0, 0}, {2, 0}, {2, 1}, {0, 1}}));
    EXPECT_EQ(r.box().xMin, 0);
    EXPECT_EQ(r.box().xMax, 2);
    EXPECT_EQ(r.box().yMin, 0);
    EXPECT_EQ(r.box().yMax, 1);
    EXPECT_EQ(r.nameLabel.angle, 0);  // the final turn by 0 leaves the orientation alone
    EXPECT_EQ(job.typeCursors()[0].lastPosition.x, 0);
    EXPECT_EQ(job.typeCursors()[0].lastPosition.y, 0);
    Grid gone;
    const Grid left = walk(job.candidates());
    // Both lists must be sorted for the difference. They are, since the walk goes by ascending x
    // and then ascending y.
    std::set_difference(full.begin(), full.end(), left.begin(), left.end(),
                        std::back_inserter(gone));
    // Four columns by two rows. The points on the right edge x = 2 and the top edge y = 1 stay
    // free, so a neighbour can start exactly there.
    EXPECT_EQ(
        gone,
        (Grid{{0, 0}, {0, 0.5}, {0.5, 0}, {0.5, 0.5}, {1, 0}, {1, 0.5}, {1.5, 0}, {1.5, 0.5}}));
    // Area 2 over the used length 2 times the sheet width 5, which is 0.2. The unused 8 units of
    // sheet length don't count.
    EXPECT_EQ(e, 2.0 / (2 * 5));
}

// Parts 1e-8 thick slide by a quarter of that: half a unit down onto the first one took 2e8
// moves (minutes). Past the moves a slide across the sheet takes at normal sizes, the moves grow,
// and the slide still ends within 0.01 of where the part stops fitting.
TEST(PlacePartTest, AThinSliverSlidesAcrossTheSheetAndRestsOnThePartBelow) {
    testing::TestLayout job;
    loadJob(job, 60, 30, {{"T", 2, rectangle(0, 0, 50, 1e-8), {}}}, 1);
    job.evaluate(initialOrder(job), false);
    // The two slivers are told apart by height, so the test doesn't depend on which copy was
    // placed first.
    const Box a = job.parts()[0].box(), b = job.parts()[1].box();
    const Box& low = a.yMin <= b.yMin ? a : b;
    const Box& high = a.yMin <= b.yMin ? b : a;
    EXPECT_EQ(low.xMin, 0);
    EXPECT_EQ(low.yMin, 0);
    EXPECT_EQ(high.xMin, 0);
    EXPECT_GE(high.yMin, low.yMax);  // apart
    // The first sliver takes the point (0, 0), so the second starts at the next row, y = 0.5. A
    // slide that gave up early would leave it far above this limit.
    EXPECT_LT(high.yMin, low.yMax + 0.01);
}

// A 1 x 1 obstacle "B" (number 0) and a 0.4 x 0.4 square "A" (number 1), both at their start
// positions, with only four candidates left and A's bound at (3, 1).
class TypeBoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loadJob(job, 10, 5,
                {{"B", 1, rectangle(0, 0, 1, 1), {}}, {"A", 1, rectangle(0, 0, 0.4, 0.4), {}}}, 1);
        job.resetCandidates();
        keepOnly(job.candidates(), {{2.5, 4}, {3, 0.5}, {3, 1}, {3.5, 0}});
        // Confirms that all four points lie exactly on the 0.5 grid; keepOnly would drop a
        // mistyped one without a word.
        ASSERT_EQ(job.candidates().count(), 4);
        ASSERT_EQ(job.parts()[1].name, "A");
        // In scan order the candidates are (2.5, 4), (3, 0.5), (3, 1), (3.5, 0). The bound at (3,
        // 1) splits them into two that must be skipped and two that may be tried.
        cursorOf("A").lastPosition = Point(3, 1);
    }
    // A missing name fails the test but still has to return a reference, so the first cursor
    // stands in. That needs a job with at least one type.
    TypeCursor& cursorOf(const std::string& name) {
        for (TypeCursor& c : job.typeCursors()) {
            if (c.typeName == name) return c;
        }
        ADD_FAILURE() << "no cursor " << name;
        return job.typeCursors()[0];
    }
    Part& a() { return job.parts()[1]; }
    testing::TestLayout job;
};

TEST_F(TypeBoundTest, CandidatesBeforeTheBoundAreNotTried) {
    // (2.5, 4) and (3, 0.5) come first and would fit: the first fit is the bound itself.
    job.placePart(a());
    // The cursor holds the candidate where the part first fitted, not the place it reaches after
    // sliding left and down.
    EXPECT_EQ(cursorOf("A").lastPosition.x, 3);
    EXPECT_EQ(cursorOf("A").lastPosition.y, 1);
    EXPECT_TRUE(onSheet(job, a()));
}

TEST_F(TypeBoundTest, TheFirstFitAfterABlockedBoundBecomesTheNewBound) {
    job.parts()[0].translate(2.8 - job.parts()[0].xMin, 0.8 - job.parts()[0].yMin);  // over (3, 1)
    // The obstacle now covers [2.8, 3.8] x [0.8, 1.8], which contains the corner (3, 1). At (3.5,
    // 0) the square covers [3.5, 3.9] x [0, 0.4] and passes below it.
    job.placePart(a());
    EXPECT_EQ(cursorOf("A").lastPosition.x, 3.5);
    EXPECT_EQ(cursorOf("A").lastPosition.y, 0);
}

TEST_F(TypeBoundTest, APartWithNothingFromItsBoundOnStaysWhereItWaits) {
    // Both remaining points precede (3, 1): one has a smaller x, the other the same x and a
    // smaller y. The part would fit at either, so it is the bound alone that keeps it waiting.
    keepOnly(job.candidates(), {{2.5, 4}, {3, 0.5}});
    const std::vector<double> waiting = position(a());
    job.placePart(a());
    EXPECT_EQ(position(a()), waiting);
    EXPECT_EQ(cursorOf("A").lastPosition.x, 3);
    EXPECT_EQ(cursorOf("A").lastPosition.y, 1);
}

TEST_F(TypeBoundTest, APartNamedByNoCursorHasNoBound) {
    keepOnly(job.candidates(), {{2.5, 4}, {3, 0.5}});
    // Cursors are looked up by type name, so after renaming none matches. The same two points that
    // were out of reach under the bound can now be used, and neither cursor may move.
    a().name = "Z";
    job.placePart(a());
    EXPECT_TRUE(onSheet(job, a()));
    EXPECT_EQ(cursorOf("A").lastPosition.x, 3);
    EXPECT_EQ(cursorOf("A").lastPosition.y, 1);
    EXPECT_EQ(cursorOf("B").lastPosition.x, 0);
    EXPECT_EQ(cursorOf("B").lastPosition.y, 0);
}

TEST(PlacePartTest, FourOrientationsTurnCounterClockwiseAboutTheReferenceVertex) {
    // A right triangle with legs 4 (along x) and 1: standing up with the long leg on the sheet's
    // left edge (a turn by 3 pi / 2) puts its centroid furthest left.
    testing::TestLayout job;
    loadJob(job, 10, 5, {{"T", 1, {{0, 0}, {4, 0}, {0, 1}}, {}}}, 4);
    job.evaluate(initialOrder(job), false);
    const Part& t = job.parts()[0];
    // A turn by 270 degrees takes (x, y) to (y, -x), so about the reference vertex (4, 0) becomes
    // (0, -4) and (0, 1) becomes (1, 0). With the reference vertex on (0, 4) the triangle just
    // reaches y = 0. Its centroid is then at x = 1/3, against 4/3 as drawn at (0, 0).
    const Outline expected = {{0, 4}, {0, 0}, {1, 4}};
    ASSERT_EQ(t.outLoop.count(), 3);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(t.outLoop.points[i].x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(t.outLoop.points[i].y, expected[i].y, 1e-12) << i;
    }
    // The label angle is in degrees, while rotate takes radians. The comparison allows for
    // rounding in the turn.
    EXPECT_NEAR(t.nameLabel.angle, 270, 1e-9);
    EXPECT_EQ(job.typeCursors()[0].lastPosition.x, 0);  // orientation 0 fitted first, at (0, 0)
    EXPECT_EQ(job.typeCursors()[0].lastPosition.y, 0);

    // With one orientation it lies as drawn.
    testing::TestLayout flat;
    loadJob(flat, 10, 5, {{"T", 1, {{0, 0}, {4, 0}, {0, 1}}, {}}}, 1);
    flat.evaluate(initialOrder(flat), false);
    EXPECT_EQ(coords(flat.parts()[0].outLoop), (Grid{{0, 0}, {4, 0}, {0, 1}}));
}

TEST(EvaluateTest, NothingOnTheSheetGivesZero) {
    struct Case {
        std::string what;
        std::vector<Block> blocks;
        std::int32_t rotations;
    };
    const std::vector<Case> cases = {
        {"no orientation", {{"R", 2, rectangle(0, 0, 2, 1), {}}}, 0},
        {"negative orientation count", {{"R", 2, rectangle(0, 0, 2, 1), {}}}, -1},
        {"every part larger than the sheet", {{"L", 1, rectangle(0, 0, 20, 1), {}}}, 4},
    };
    for (const Case& c : cases) {
        // With restoring off, unchanged positions show that the parts were never moved; with it
        // on, that restoring does no harm when nothing was placed.
        for (bool restore : {true, false}) {
            testing::TestLayout job;
            loadJob(job, 10, 5, c.blocks, c.rotations);
            const auto waiting = positions(job);
            const double e = job.evaluate(initialOrder(job), restore);
            // With no part on the sheet the used length is zero too, so the result has to be an
            // explicit 0 and not a quotient.
            EXPECT_EQ(e, 0) << c.what;
            EXPECT_EQ(positions(job), waiting) << c.what;
        }
    }
}

TEST(EvaluateTest, APartLargerThanTheSheetWaitsAndIsLeftOutOfTheEfficiency) {
    testing::TestLayout job;
    loadJob(job, 10, 5,
            {{"Long", 1, rectangle(0, 0, 20, 1), {}}, {"R", 1, rectangle(0, 0, 2, 1), {}}}, 1);
    // Guards the fixed indices below: number 0 must be the part that can't fit.
    ASSERT_EQ(job.parts()[0].name, "Long");
    const std::vector<double> waiting = position(job.parts()[0]);
    const double e = job.evaluate(initialOrder(job), false);
    EXPECT_EQ(position(job.parts()[0]), waiting);
    EXPECT_TRUE(onSheet(job, job.parts()[1]));
    // The same 0.2 as for the rectangle alone: the waiting part adds neither its area of 20 nor
    // any length.
    EXPECT_EQ(e, 2.0 / (2 * 5));
}

TEST(EvaluateTest, RestoringBringsBackThePartsAsLoaded) {
    testing::TestLayout job;
    loadJob(job, 20, 8,
            {{"Frame",
              1,
              rectangle(0, 0, 6, 5),
              {rectangle(0.5, 0.5, 2.5, 4.5), rectangle(3, 1, 5.5, 4)}},
             {"Tri", 2, {{0, 0}, {3, 0}, {0, 2}}, {}},
             {"Sq", 3, rectangle(1, 1, 2, 2), {}}},
            4);
    const auto loaded = fingerprints(job);
    const Sequence initial = initialOrder(job);
    // A permutation of the six part numbers: one frame, two triangles and three squares.
    const Sequence other = sequenceOf({5, 3, 0, 1, 4, 2});
    const double first = job.evaluate(initial, true);
    EXPECT_EQ(fingerprints(job), loaded);
    const double second = job.evaluate(other, true);
    EXPECT_EQ(fingerprints(job), loaded);
    // Repeating the first order after a different one shows that free points and type bounds from
    // an earlier evaluation don't leak into the next.
    EXPECT_EQ(job.evaluate(initial, true), first);
    EXPECT_EQ(job.evaluate(other, true), second);
    EXPECT_EQ(fingerprints(job), loaded);
    EXPECT_GT(first, 0);
    // The sequence's own efficiency is the caller's business.
    Sequence s = initialOrder(job);
    s.efficiency = 0.25;
    job.evaluate(s, true);
    EXPECT_EQ(s.efficiency, 0.25);
}

TEST(EvaluateTest, OrderEntriesNamePartsByNumberNotByPlace) {
    const std::vector<Block> blocks = {{"Big", 1, rectangle(0, 0, 4, 3), {}},
                                       {"Mid", 1, {{0, 0}, {3, 0}, {0, 3}}, {}},
                                       {"Small", 1, rectangle(0, 0, 1, 2), {}}};
    testing::TestLayout plain;
    loadJob(plain, 10, 5, blocks, 1);
    const double expected = plain.evaluate(sequenceOf({2, 0, 1}), false);

    // The same parts with the numbers of the first and the last exchanged: the order 0 2 1 now
    // names the same parts as 2 0 1 did.
    testing::TestLayout renumbered;
    loadJob(renumbered, 10, 5, blocks, 1);
    // The else matters: with two separate tests, a part just changed from 0 to 2 would be changed
    // straight back.
    for (Part& p : renumbered.jobParts()) {
        if (p.partNo == 0) {
            p.partNo = 2;
        } else if (p.partNo == 2) {
            p.partNo = 0;
        }
    }
    EXPECT_EQ(renumbered.evaluate(sequenceOf({0, 2, 1}), false), expected);
    for (std::size_t i = 0; i < 3; ++i) {
        // Renumbering leaves the places in the list alone, so index i is the same part in both
        // jobs.
        EXPECT_EQ(coords(renumbered.parts()[i].outLoop), coords(plain.parts()[i].outLoop))
            << renumbered.parts()[i].name;
    }
}

// ---- Random layouts ----------------------------------------------------------------------------

// The placement rules taken literally: every candidate from the front, every orientation, the
// plain trial test on a moved copy.
void placeStepByStep(testing::TestLayout& job, Part& part, const std::vector<Point>& candidates) {
    const std::int32_t n = job.rotationCount();
    // Without an orientation there is nothing to try, and the part stays where it waits.
    if (n <= 0) return;
    const Point c = part.computeCentroid();
    const Point s = part.findRefVertex();
    // Turning about the reference vertex s keeps the centroid on a circle of radius d around it.
    // With s on a candidate r, the centroid can't lie left of r.x - d in any orientation; the
    // second search stops on that.
    const double d = s.distance(c);
    const double alpha = 2 * std::acos(-1.0) / n;
    // The orientations are turned once, from the untouched part, and later merely translated.
    // Orientation 0 is left out of the turning, so it keeps its exact coordinates.
    std::vector<Part> turned;
    std::vector<Point> centroids;
    for (std::int32_t k = 0; k < n; ++k) {
        Part copy = part;
        Point centroid = c;
        if (k > 0) {
            copy.rotate(s, k * alpha);
            centroid.rotate(s, k * alpha);
        }
        turned.push_back(copy);
        centroids.push_back(centroid);
    }
    // The first cursor with the part's name wins. A null cursor means the part has no bound and
    // may use every free point.
    TypeCursor* cursor = nullptr;
    for (TypeCursor& entry : job.typeCursors()) {
        if (entry.typeName == part.name) {
            cursor = &entry;
            break;
        }
    }
    double bestKey = 0;
    Point best;
    double bestAngle = 0;
    // Declared outside the loops because the second search resumes at the candidate where the
    // first one stopped, where later orientations may still do better.
    std::size_t i = 0;
    bool found = false;
    for (; i < candidates.size(); ++i) {
        const Point r = candidates[i];
        if (cursor != nullptr) {
            const Point t = cursor->lastPosition;
            // Skips points before the bound, by x and then by y. With the bound at (3, 1), the
            // points (2.5, 4) and (3, 0.5) are skipped, while (3, 1) itself and (3.5, 0) are
            // tried.
            if (r.x < t.x || (r.x == t.x && r.y < t.y)) continue;
        }
        for (std::int32_t k = 0; k < n && !found; ++k) {
            Part trial = turned[static_cast<std::size_t>(k)];
            trial.translate(r.x - s.x, r.y - s.y);
            if (job.trialFits(trial)) {
                // The key is the x the centroid has once the part is moved to r; smaller is
                // better. The second search computes it with the same expression, so equal
                // placements give exactly equal keys.
                bestKey = r.x - s.x + centroids[static_cast<std::size_t>(k)].x;
                best = r;
                bestAngle = k * alpha;
                // The bound is set at the first fit and isn't touched again, even when the second
                // search finds a better point further on.
                if (cursor != nullptr) cursor->lastPosition = r;
                found = true;
            }
        }
        if (found) break;
    }
    // A part that fits nowhere leaves its own position, the cursor and the free points unchanged.
    if (!found) return;
    for (; i < candidates.size(); ++i) {
        const Point r = candidates[i];
        // Candidates come by ascending x, so once this one can't beat the best key no later one
        // can. For the 4 by 1 triangle d is about 1.37; with a best key of 1/3 the search ends at
        // the first column beyond 1.71, which is x = 2 on a 0.5 grid.
        if (r.x - d > bestKey) break;
        for (std::int32_t k = 0; k < n; ++k) {
            const double key = r.x - s.x + centroids[static_cast<std::size_t>(k)].x;
            // Only a strictly smaller key counts, so on a tie the earlier candidate and the lower
            // orientation keep their place. Checking the key first also spares the trial test for
            // placements that couldn't win.
            if (!(key < bestKey)) continue;
            Part trial = turned[static_cast<std::size_t>(k)];
            trial.translate(r.x - s.x, r.y - s.y);
            if (job.trialFits(trial)) {
                bestKey = key;
                best = r;
                bestAngle = k * alpha;
            }
        }
    }
    // The real part is moved first, so that its reference vertex lies on the chosen point, and
    // then turned about that point. The result is compared bit for bit with the other placement,
    // and turning before moving could round differently.
    part.translate(best.x - s.x, best.y - s.y);
    part.rotate(best, bestAngle);
    // Left before down, since the two slides in the other order can end elsewhere. The covered
    // points are removed last, from where the part finally rests.
    job.slideLeft(part);
    job.slideDown(part);
    job.removeCovered(part);
}

double evaluateStepByStep(testing::TestLayout& job, const Sequence& sequence) {
    // The starting state of an evaluation: all free points back, and each bound at the grid's
    // first point, where it excludes nothing.
    job.resetCandidates();
    for (TypeCursor& cursor : job.typeCursors())
        cursor.lastPosition = Point(0, 0);
    for (std::int32_t number : sequence.order) {
        // Collected afresh for each number, because the part placed before has taken points out.
        std::vector<Point> candidates;
        for (const auto& [x, y] : walk(job.candidates()))
            candidates.emplace_back(x, y);
        for (Part& part : job.parts()) {
            if (part.partNo == number) {
                placeStepByStep(job, part, candidates);
                break;
            }
        }
    }
    return job.computeEfficiency();
}

// -- An overlap test of its own: crossing edges and sample points strictly inside both parts.

double signedDistance(const Point& a, const Point& b, const Point& p) {
    // Distance of p from the line through a and b, positive on the left when looking from a to b.
    // For a = (0, 0), b = (2, 0) and p = (1, 3) it is 6 / 2 = 3. If a and b coincide there is no
    // line, and the plain distance to a is returned.
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length == 0) return std::hypot(p.x - a.x, p.y - a.y);
    return ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length;
}

double segmentDistance(const Point& a, const Point& b, const Point& p) {
    const double vx = b.x - a.x;
    const double vy = b.y - a.y;
    const double l2 = vx * vx + vy * vy;
    // The foot of the perpendicular as a fraction of the segment, clamped to its ends. From (0, 0)
    // to (4, 0) with p = (6, 0), t is 1.5 and becomes 1, giving a distance of 2.
    double t = l2 == 0 ? 0 : ((p.x - a.x) * vx + (p.y - a.y) * vy) / l2;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
}

std::vector<Outline> rings(const Part& p) {
    // The outer ring comes first and the holes follow; strictlyInMaterial relies on that order.
    std::vector<Outline> all = {p.outLoop.points};
    for (const Polygon& hole : p.innerLoops)
        all.push_back(hole.points);
    return all;
}

// Winding number: nonzero inside. Only asked for points well away from the ring.
bool windsAround(const Outline& ring, const Point& p) {
    int winding = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % ring.size()];
        // An edge counts if it starts at or below p and ends above, or the reverse. Of two edges
        // meeting at p's height, a passing pair is thus counted once. A clockwise ring gives -1
        // instead of 1, so the drawing direction doesn't matter.
        if (a.y <= p.y) {
            if (b.y > p.y && signedDistance(a, b, p) > 0) ++winding;
        } else if (b.y <= p.y && signedDistance(a, b, p) < 0) {
            --winding;
        }
    }
    return winding != 0;
}

constexpr double kClear = 1e-9;

bool strictlyInMaterial(const Part& part, const Point& p) {
    const std::vector<Outline> all = rings(part);
    for (const Outline& ring : all) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            // Points this near an edge are refused first. That treats touching as no overlap, and
            // keeps the winding test away from points where rounding could decide it.
            if (segmentDistance(ring[i], ring[(i + 1) % ring.size()], p) < kClear) return false;
        }
    }
    if (!windsAround(all[0], p)) return false;
    for (std::size_t h = 1; h < all.size(); ++h) {
        if (windsAround(all[h], p)) return false;
    }
    return true;
}

bool edgesCross(const Part& a, const Part& b) {
    for (const Outline& ra : rings(a)) {
        for (const Outline& rb : rings(b)) {
            for (std::size_t i = 0; i < ra.size(); ++i) {
                const Point& a1 = ra[i];
                const Point& a2 = ra[(i + 1) % ra.size()];
                for (std::size_t j = 0; j < rb.size(); ++j) {
                    const Point& b1 = rb[j];
                    const Point& b2 = rb[(j + 1) % rb.size()];
                    const double o1 = signedDistance(a1, a2, b1);
                    const double o2 = signedDistance(a1, a2, b2);
                    const double o3 = signedDistance(b1, b2, a1);
                    const double o4 = signedDistance(b1, b2, a2);
                    // Each edge must have its ends clearly on opposite sides of the other's line.
                    // Edges that touch, lie along each other or meet at a vertex have a side
                    // distance near zero and aren't counted as crossing.
                    if (((o1 > kClear && o2 < -kClear) || (o1 < -kClear && o2 > kClear)) &&
                        ((o3 > kClear && o4 < -kClear) || (o3 < -kClear && o4 > kClear)))
                        return true;
                }
            }
        }
    }
    return false;
}

bool samplesInside(const Part& from, const Part& in) {
    for (const Outline& ring : rings(from)) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Point& a = ring[i];
            const Point& b = ring[(i + 1) % ring.size()];
            if (strictlyInMaterial(in, a)) return true;
            // Vertices and edge midpoints find a part lying wholly inside another's material,
            // where no edges cross. The test works one way, so the caller asks it both ways.
            if (strictlyInMaterial(in, Point(0.5 * (a.x + b.x), 0.5 * (a.y + b.y)))) return true;
        }
    }
    return false;
}

// Boxes overlapping by less than the box tolerance count as apart by the rules; every other pair
// must share no area.
bool partsOverlap(const Part& a, const Part& b) {
    const double tolerance = 1e-5;
    const double x0 = std::max(a.outLoop.xMin, b.outLoop.xMin);
    const double x1 = std::min(a.outLoop.xMax, b.outLoop.xMax);
    const double y0 = std::max(a.outLoop.yMin, b.outLoop.yMin);
    const double y1 = std::min(a.outLoop.yMax, b.outLoop.yMax);
    // The extent of the boxes' common area, which is negative when they are apart. Such pairs end
    // here, along with those that overlap by less than the tolerance.
    if (x1 - x0 < tolerance || y1 - y0 < tolerance) return false;
    if (edgesCross(a, b) || samplesInside(a, b) || samplesInside(b, a)) return true;
    // The last resort is a grid of points over the common box. Two equal rectangles lying exactly
    // on each other need it: no edges cross strictly, and the vertices and midpoints all lie on
    // the other's edges. The odd offsets keep the first samples off the box's own edges.
    const double step = 1.0 / 16;
    for (double x = x0 + 0.0371; x < x1; x += step) {
        for (double y = y0 + 0.0213; y < y1; y += step) {
            if (strictlyInMaterial(a, Point(x, y)) && strictlyInMaterial(b, Point(x, y)))
                return true;
        }
    }
    return false;
}

// -- Random part files: rectangles, triangles, L shapes, trapezoids and frames with a hole, on
// coordinates that are multiples of 1/4, some drawn clockwise, anywhere in the plane.

Outline randomShape(std::mt19937& random, int kind) {
    auto quarter = [&random](int lo, int hi) {  // a multiple of 1/4 in [lo/4, hi/4]
        return 0.25 * static_cast<double>(lo + static_cast<int>(random() % (hi - lo + 1)));
    };
    // Sides run from 0.5 to 4 in quarter steps.
    const double w = quarter(2, 16);
    const double h = quarter(2, 16);
    switch (kind) {
        case 0:
            return rectangle(0, 0, w, h);
        case 1:
            return {{0, 0}, {w, 0}, {0, h}};
        case 2: {
            const double t = std::min(w, h) / 2;
            return {{0, 0}, {w, 0}, {w, t}, {t, t}, {t, h}, {0, h}};
        }
        default: {
            // A third of the base, rounded down to a quarter. For w = 2 that is 0.5, so the top
            // runs from 0.5 to 1.5; for w = 0.5 it is 0 and the shape becomes a rectangle.
            const double e = std::floor(w / 3 * 4) / 4;
            return {{0, 0}, {w, 0}, {w - e, h}, {e, h}};
        }
    }
}

std::vector<Block> randomBlocks(std::mt19937& random) {
    std::vector<Block> blocks;
    const int types = 3 + static_cast<int>(random() % 3);
    for (int t = 0; t < types; ++t) {
        Block b;
        b.name = "part" + std::to_string(t);
        b.copies = 1 + static_cast<int>(random() % 3);
        // The second draw happens for the first type alone. Adding or removing a draw anywhere
        // here shifts the generator and changes all the cases after it.
        if (t == 0 && random() % 2 == 0) {
            // A frame whose hole can take the small parts.
            b.outer = rectangle(0, 0, 5, 4);
            b.holes.push_back(rectangle(0.5, 0.5, 4.5, 3.5));
            b.copies = 1;
        } else {
            b.outer = randomShape(random, static_cast<int>(random() % 4));
        }
        // A shift between -5 and 5 in quarter steps. Outline and holes must move by the same
        // amount, or the holes would leave their part.
        const double dx = 0.25 * (static_cast<int>(random() % 41) - 20);
        const double dy = 0.25 * (static_cast<int>(random() % 41) - 20);
        for (Point& p : b.outer) {
            p.x += dx;
            p.y += dy;
        }
        for (Outline& hole : b.holes) {
            for (Point& p : hole) {
                p.x += dx;
                p.y += dy;
            }
        }
        if (random() % 2 == 0) std::reverse(b.outer.begin(), b.outer.end());
        blocks.push_back(b);
    }
    return blocks;
}

Sequence randomOrder(std::mt19937& random, std::int32_t count) {
    std::vector<std::int32_t> order(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        order[static_cast<std::size_t>(i)] = i;
    // A shuffle written out by hand: each place from the back is exchanged with a random one up to
    // and including itself. Unlike std::shuffle, it gives the same order with every standard
    // library.
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[random() % i]);
    return sequenceOf(order);
}

struct RandomCase {
    std::vector<Block> blocks;
    std::int32_t rotations;
    Sequence order;
};

std::vector<RandomCase> randomCases() {
    std::vector<RandomCase> cases;
    // The fixed seed gives every test that calls this the same 40 cases, ten for each rotation
    // count.
    std::mt19937 random(7151);
    const std::int32_t rotations[] = {1, 2, 4, 3};
    for (int i = 0; i < 40; ++i) {
        RandomCase c;
        c.blocks = randomBlocks(random);
        c.rotations = rotations[i % 4];
        std::int32_t count = 0;
        // The order must name every copy, so the count runs over copies and not over types.
        for (const Block& b : c.blocks)
            count += b.copies;
        c.order = randomOrder(random, count);
        cases.push_back(c);
    }
    return cases;
}

constexpr double kLength = 20;
constexpr double kWidth = 8;

TEST(RandomLayoutTest, SameLayoutAsThePlainStepByStepPlacement) {
    for (const RandomCase& c : randomCases()) {
        testing::TestLayout fast;
        testing::TestLayout plain;
        loadJob(fast, kLength, kWidth, c.blocks, c.rotations);
        loadJob(plain, kLength, kWidth, c.blocks, c.rotations);
        const double e = fast.evaluate(c.order, false);
        const double expected = evaluateStepByStep(plain, c.order);
        // Compared without a tolerance: both placements should do the same arithmetic, and a
        // difference in the last bit already points to a different path.
        ASSERT_EQ(e, expected) << "rotations " << c.rotations;
        ASSERT_EQ(fingerprints(fast), fingerprints(plain));
        ASSERT_EQ(walk(fast.candidates()), walk(plain.candidates()));
        for (std::size_t t = 0; t < fast.typeCursors().size(); ++t) {
            EXPECT_EQ(fast.typeCursors()[t].lastPosition.x, plain.typeCursors()[t].lastPosition.x);
            EXPECT_EQ(fast.typeCursors()[t].lastPosition.y, plain.typeCursors()[t].lastPosition.y);
        }
    }
}

TEST(RandomLayoutTest, PlacedPartsLieOnTheSheetAndOverlapNoOther) {
    int placedInAll = 0;
    for (const RandomCase& c : randomCases()) {
        testing::TestLayout job;
        loadJob(job, kLength, kWidth, c.blocks, c.rotations);
        job.evaluate(c.order, false);
        std::vector<const Part*> placed;
        for (const Part& p : job.parts()) {
            bool inside = true;
            for (const Point& v : p.outLoop.points) {
                inside = inside && v.x > -1e-5 && v.x < kLength + 1e-5 && v.y > -1e-5 &&
                         v.y < kWidth + 1e-5;
            }
            // A part is either on the sheet or still at its start position beyond the corner.
            if (inside) {
                // The pointers stay good because the part list isn't changed after the evaluation.
                placed.push_back(&p);
            } else {
                // Waiting parts start at or beyond the sheet's right edge with their tops on y =
                // 0. A part in neither place was moved but not properly placed.
                EXPECT_GE(p.outLoop.xMin, kLength);
                EXPECT_EQ(p.outLoop.yMax, 0);
            }
        }
        placedInAll += static_cast<int>(placed.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            for (std::size_t j = i + 1; j < placed.size(); ++j) {
                EXPECT_FALSE(partsOverlap(*placed[i], *placed[j]))
                    << "parts " << placed[i]->partNo << " and " << placed[j]->partNo
                    << ", rotations " << c.rotations;
            }
        }
    }
    // Without this the test would pass even if no part ever reached the sheet.
    EXPECT_GT(placedInAll, 200);  // the cases do place parts
}

TEST(RandomLayoutTest, EfficiencyIsTheAreaOnTheSheetOverItsUsedLength) {
    for (const RandomCase& c : randomCases()) {
        testing::TestLayout job;
        loadJob(job, kLength, kWidth, c.blocks, c.rotations);
        const double e = job.evaluate(c.order, false);
        double area = 0;
        double xEnd = 0;
        for (const Part& p : job.parts()) {
            // Being placed is read from the geometry: a waiting part begins at or beyond the
            // sheet's right end.
            if (p.outLoop.xMin >= kLength) continue;  // still waiting
            area += p.netArea;
            for (const Point& v : p.outLoop.points)
                xEnd = std::max(xEnd, v.x);
        }
        // The length that counts is the rightmost vertex of the parts on the sheet, not the
        // sheet's full length.
        EXPECT_EQ(e, area / (xEnd * kWidth));
        EXPECT_GT(e, 0);
        EXPECT_LE(e, 1);
    }
}

TEST(RandomLayoutTest, RestoredEvaluationsRepeatAndLeaveThePartsAsLoaded) {
    for (const RandomCase& c : randomCases()) {
        testing::TestLayout job;
        loadJob(job, kLength, kWidth, c.blocks, c.rotations);
        const auto loaded = fingerprints(job);
        const double e = job.evaluate(c.order, false);
        // Restoring by hand after an evaluation must leave the same state as letting evaluate
        // restore; the next evaluation checks both the parts and the result.
        job.restore();
        EXPECT_EQ(fingerprints(job), loaded);
        EXPECT_EQ(job.evaluate(c.order, true), e);
        EXPECT_EQ(fingerprints(job), loaded);
        EXPECT_EQ(job.evaluate(c.order, true), e);
    }
}

// ---- The shared instances ----------------------------------------------------------------------

TEST(GoldenInitialOrderTest, EfficiencyOfTheLargestFirstOrderMatchesTheExpectedLog) {
    const std::string shared = sharedDir();
    if (shared.empty()) GTEST_SKIP() << "no shared instances";
    struct Case {
        std::string log;
        std::string input;  // in the instances folder
        std::int32_t mode;  // 1: part file; 2: part list, its drawings named from the list's folder
        std::int32_t rotations;
    };
    const std::vector<Case> cases = {
        {"shapes0", "shapes0.txt", 1, 1},
        {"fu", "fu.txt", 1, 1},
        {"jakobs1-rotations4", "jakobs1.txt", 1, 4},
        {"handmade-list", "dxf/handmade.lst", 2, 1},
        {"shapes0-list", "dxf/shapes0.lst", 2, 1},
    };
    for (const Case& c : cases) {
        const std::string log = readFile(shared + "/golden/" + c.log + ".log");
        ASSERT_FALSE(log.empty()) << c.log;
        // The expected values stand on the log's second line.
        const std::size_t lineStart = log.find('\n') + 1;
        const std::string line = log.substr(lineStart, log.find('\n', lineStart) - lineStart);
        // "  <length text>=L,<efficiency text>=E": '=' and ',' are single bytes in GBK.
        const std::size_t firstEquals = line.find('=');
        // The length lies between the first '=' and the comma after it, the efficiency behind the
        // last '='. A line ending in "=12.5,...=0.8" gives "12.5" and "0.8".
        const std::size_t comma = line.find(',', firstEquals);
        const std::string length = line.substr(firstEquals + 1, comma - firstEquals - 1);
        const std::string efficiency = line.substr(line.rfind('=') + 1);

        testing::TestLayout job;
        const std::filesystem::path input = std::filesystem::path(shared) / "instances" / c.input;
        const std::filesystem::path here = std::filesystem::current_path();
        // A part list names its drawings relative to its own folder, so loading has to run from
        // there. The old folder is set again right after, before the next case builds its paths.
        std::filesystem::current_path(input.parent_path());
        job.load(input.string(), c.mode == 1 ? PartSource::PartFile : PartSource::PartDrawings,
                 c.rotations, 0.5);
        std::filesystem::current_path(here);
        const double e = job.evaluate(initialOrder(job), true);
        char text[64];
        // The log holds six significant digits, so the comparison is between texts rounded the
        // same way.
        std::snprintf(text, sizeof text, "%.6g", e);
        EXPECT_EQ(text, efficiency) << c.log;
        // Efficiency is area over length times width, so dividing the area by the efficiency and
        // the width gives the used length back: 2 / 0.2 / 5 = 2. That holds while all parts are on
        // the sheet, since the total area includes waiting ones.
        std::snprintf(text, sizeof text, "%.6g", job.totalPartArea() / e / job.sheetWidth());
        EXPECT_EQ(text, length) << c.log;
    }
}

}  // namespace
}  // namespace sheetnest
