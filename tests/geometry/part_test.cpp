/*
 * Builds parts from small hand-made loops and checks, mostly by exact equality, what building,
 * copying, moving, turning and measuring leave in them. The outer contour and the hole list go
 * into build, which sets the net area, box, centroid and name label that later calls then shift,
 * keep or measure again. Hole order needs care throughout, because build preserves it while
 * copying a part reverses it. The tests share no state beyond the constant kPi.
 */
#include "geometry/part.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace sheetnest {
namespace {

const double kPi = std::acos(-1.0);

// The tolerance is written to local copies of the points before setPoints reads them. The default
// of 1e-15 equals the tolerance that the centroid of a new part carries.
Polygon loopOf(std::initializer_list<Point> points, double tol = 1e-15) {
    std::vector<Point> v(points);
    for (Point& p : v)
        p.tol = tol;
    Polygon p;
    p.setPoints(static_cast<std::int32_t>(v.size()), v.data());
    return p;
}

// The corners run counter-clockwise from (x0, y0), so points[0].x is the left edge and points[2]
// is the opposite corner (x1, y1); several checks rely on these positions.
Polygon rectangle(double x0, double y0, double x1, double y1) {
    return loopOf({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// A hole list that walks `loops` in the given order.
HoleList holesInOrder(const std::vector<Polygon>& loops) {
    HoleList holes;
    // pushFront puts a loop ahead of those already listed, so the vector is walked backwards: for
    // holes starting at 1, 4, 7 the pushes are 7, 4, 1 and the list reads 1, 4, 7.
    for (auto it = loops.rbegin(); it != loops.rend(); ++it)
        holes.pushFront(*it);
    return holes;
}

// Identifies a hole by the x of its first vertex, so the holes of a test need different left edges
// for their order to show, and no loop may be empty.
std::vector<double> holeStarts(const Part& part) {
    std::vector<double> xs;
    for (const Polygon& h : part.innerLoops)
        xs.push_back(h.points[0].x);
    return xs;
}

TEST(PartTest, NewPartHasItsDefaults) {
    const Part p;
    EXPECT_EQ(p.name, "NoName");
    EXPECT_EQ(p.outLoop.count(), 0);
    EXPECT_TRUE(p.innerLoops.empty());
    EXPECT_EQ(p.netArea, 0.0);
    EXPECT_EQ(p.thickness, 10.0);
    EXPECT_EQ(p.chordLength, 5.0);
    EXPECT_EQ(p.partNo, 0);
    EXPECT_EQ(p.nameLabel.angle, 0.0);
    EXPECT_EQ(p.thickLabel.angle, 0.0);
    EXPECT_EQ(p.centroid.tol, 1e-15);
}

TEST(PartTest, BuildOfASolidRectangle) {
    Part p;
    const Polygon outer = rectangle(0, 0, 10, 4);
    p.build("plate", outer, HoleList());
    EXPECT_EQ(p.name, "plate");
    EXPECT_EQ(p.netArea, 40);
    EXPECT_EQ(p.xMin, 0);
    EXPECT_EQ(p.xMax, 10);
    EXPECT_EQ(p.yMin, 0);
    EXPECT_EQ(p.yMax, 4);
    EXPECT_EQ(p.centroid.x, 5);
    EXPECT_EQ(p.centroid.y, 2);
    EXPECT_EQ(p.nameLabel.text, "plate");
    EXPECT_EQ(p.nameLabel.x, 5);
    EXPECT_EQ(p.nameLabel.y, 2);
    EXPECT_EQ(p.nameLabel.height, 0.4);
    EXPECT_EQ(p.nameLabel.angle, 0);
    EXPECT_EQ(p.outLoop.count(), 4);
    EXPECT_TRUE(p.innerLoops.empty());
}

TEST(PartTest, BuildTakesTheHolesAwayAndKeepsTheirOrder) {
    const Polygon outer = rectangle(0, 0, 10, 4);
    Part p;
    p.build("frame", outer, holesInOrder({rectangle(1, 1, 3, 3)}));
    EXPECT_EQ(p.netArea, 36);
    // The area-weighted difference is (40 * 5 - 4 * 2) / 36 = 16/3, so the hole on the left moves
    // the centroid right of 5. In y both centres lie at 2, which leaves it there.
    EXPECT_EQ(p.centroid.x, 16.0 / 3.0);
    EXPECT_EQ(p.centroid.y, 2);
    EXPECT_EQ(p.nameLabel.x, 16.0 / 3.0);
    EXPECT_EQ(p.nameLabel.y, 2);
    EXPECT_EQ(p.innerLoops[0].area, 4);

    // The holes keep the order of the caller's list, and the caller's objects stay as they were.
    const HoleList holes =
        holesInOrder({rectangle(1, 1, 2, 2), rectangle(4, 1, 5, 2), rectangle(7, 1, 8, 2)});
    Part q;
    q.build("three holes", outer, holes);
    EXPECT_EQ(holeStarts(q), (std::vector<double>{1, 4, 7}));
    EXPECT_EQ(q.netArea, 37);
    EXPECT_EQ(holes[0].points[0].x, 1);
    EXPECT_EQ(outer.count(), 4);
}

TEST(PartTest, BuildReplacesWhatThePartHeldBefore) {
    Part p;
    p.build("first", rectangle(0, 0, 10, 4), holesInOrder({rectangle(1, 1, 3, 3)}));
    // A value other than the default, so that the zero checked below shows build resetting the
    // label angle rather than leaving it alone.
    p.nameLabel.angle = 30;
    p.build("second", rectangle(0, 0, 2, 2), HoleList());
    EXPECT_EQ(p.name, "second");
    EXPECT_EQ(p.netArea, 4);
    EXPECT_TRUE(p.innerLoops.empty());
    EXPECT_EQ(p.nameLabel.angle, 0);
    EXPECT_EQ(p.nameLabel.text, "second");
    EXPECT_EQ(p.xMax, 2);
}

TEST(PartTest, LabelHeightIsATenthOfTheShorterSide) {
    struct Case {
        double w, h, height;
    };
    // The rectangles start at (-1, -1) so that side lengths and coordinates differ: 10 x 4 spans y
    // from -1 to 3, giving 4 / 10 = 0.4, where yMax alone would give 0.3.
    for (const Case& c : {Case{10, 4, 0.4}, Case{4, 10, 0.4}, Case{5, 5, 0.5}}) {
        Part p;
        p.build("label", rectangle(-1, -1, -1 + c.w, -1 + c.h), HoleList());
        EXPECT_EQ(p.nameLabel.height, c.height) << c.w << " x " << c.h;
    }
}

TEST(PartTest, LongNamesAreCutToTheirFields) {
    const std::string longName(120, 'n');
    Part p;
    // 120 characters exceed both limits, so the part keeps 99 and its label 55. The 59-character
    // name further down lies between the limits: the part keeps it whole and the label loses the
    // last four characters.
    p.build(longName, rectangle(0, 0, 1, 1), HoleList());
    EXPECT_EQ(p.name, std::string(99, 'n'));
    EXPECT_EQ(p.nameLabel.text, std::string(55, 'n'));

    const std::string mid = std::string(50, 'a') + "bcdefghij";  // 59 characters
    p.build(mid, rectangle(0, 0, 1, 1), HoleList());
    EXPECT_EQ(p.name, mid);
    EXPECT_EQ(p.nameLabel.text, std::string(50, 'a') + "bcdef");
}

TEST(PartTest, CopiesReverseTheHoles) {
    Part p;
    p.build("holes", rectangle(0, 0, 10, 4),
            holesInOrder({rectangle(1, 1, 2, 2), rectangle(4, 1, 5, 2), rectangle(7, 1, 8, 2)}));
    p.partNo = 7;
    p.nameLabel.angle = 45;
    p.thickLabel.text = "thick=3";
    p.thickLabel.x = 9;
    EXPECT_EQ(holeStarts(p), (std::vector<double>{1, 4, 7}));

    // Construction turns 1, 4, 7 into 7, 4, 1, and the assignment after it turns that back. Code
    // that depends on hole order therefore has to count the copies made on the way.
    const Part copy(p);
    EXPECT_EQ(holeStarts(copy), (std::vector<double>{7, 4, 1}));
    Part copyOfCopy;
    copyOfCopy = copy;
    EXPECT_EQ(holeStarts(copyOfCopy), (std::vector<double>{1, 4, 7}));

    // Pointers keep the loop on the two objects themselves; a vector of Part would make further
    // copies.
    for (const Part* c : std::vector<const Part*>{&copy, &copyOfCopy}) {
        EXPECT_EQ(c->name, "holes");
        EXPECT_EQ(c->netArea, 37);
        EXPECT_EQ(c->partNo, 7);
        EXPECT_EQ(c->centroid.x, p.centroid.x);
        EXPECT_EQ(c->centroid.y, p.centroid.y);
        EXPECT_EQ(c->xMax, 10);
        EXPECT_EQ(c->yMax, 4);
        EXPECT_EQ(c->nameLabel.angle, 45);
        EXPECT_EQ(c->nameLabel.text, "holes");
        EXPECT_EQ(c->thickLabel.text, "thick=3");
        EXPECT_EQ(c->thickLabel.x, 9);
        EXPECT_EQ(c->outLoop.count(), 4);
    }
}

// EXPECT_EXIT runs its statement in a child process and matches the child's stderr, so the pattern
// for an empty string together with exit code 1 is what pins down the silent ending.
TEST(PartDeathTest, BuildingOrCopyingWithoutAnOuterContourEndsSilently) {
    EXPECT_EXIT(
        {
            testing::runOrExit([] {
                Part p;
                p.build("empty", Polygon(), HoleList());
            });
        },
        ::testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(
        {
            testing::runOrExit([] {
                // Default construction succeeds with an outer contour of zero points; it is the
                // copy on the next line that ends the process.
                const Part never;
                const Part copy(never);
            });
        },
        ::testing::ExitedWithCode(1), "^$");
}

TEST(PartTest, ReferenceVertexIsTheVertexNearestTheCentroid) {
    // An outer square with a notch in the middle of the top and of the bottom edge, and a hole
    // between the notches; everything is symmetric about (10, 10). The four notch corners and the
    // four hole vertices all lie 5 away from (10, 10), every other vertex further.
    const double outerTol = 0.25;
    // The two tolerances differ so that the tol of the returned point tells which loop it was
    // copied from.
    const double holeTol = 0.5;
    const Polygon outer = loopOf({{0, 0},
                                  {7, 0},
                                  {7, 6},
                                  {13, 6},
                                  {13, 0},
                                  {20, 0},
                                  {20, 20},
                                  {13, 20},
                                  {13, 14},
                                  {7, 14},
                                  {7, 20},
                                  {0, 20}},
                                 outerTol);
    const Polygon hole = loopOf({{5, 10}, {6, 7}, {15, 10}, {14, 13}}, holeTol);
    Part p;
    p.build("notched", outer, holesInOrder({hole}));
    ASSERT_EQ(p.centroid.x, 10);
    ASSERT_EQ(p.centroid.y, 10);

    // Equally near: the outer contour wins, and within it the earlier vertex.
    Point ref = p.findRefVertex();
    // (7, 6) is offset from the centroid by (-3, -4), hence 5 away, and precedes the other notch
    // corners in the loop. The first hole vertex, (5, 10), ties with it but does not replace it.
    EXPECT_EQ(ref.x, 7);
    EXPECT_EQ(ref.y, 6);
    EXPECT_EQ(ref.tol, outerTol);

    // A hole vertex strictly nearer wins; among equally near holes the earlier one does.
    const Polygon nearHole = loopOf({{9, 10}, {10, 9}, {11, 10}, {10, 11}}, holeTol);
    // The same four vertices as nearHole, each 1 away from (10, 10), but starting at (11, 10) and
    // with another tolerance. A result of (9, 10) with tol 0.5 thus singles out the first vertex
    // of the first hole.
    const Polygon otherHole = loopOf({{11, 10}, {10, 11}, {9, 10}, {10, 9}}, 0.125);
    Part q;
    q.build("near", outer, holesInOrder({nearHole, otherHole}));
    ref = q.findRefVertex();
    EXPECT_EQ(ref.x, 9);
    EXPECT_EQ(ref.y, 10);
    EXPECT_EQ(ref.tol, holeTol);
}

TEST(PartTest, TranslateThereAndBackRestoresEverything) {
    Part p;
    p.build("move", rectangle(0, 0, 10, 4), holesInOrder({rectangle(1, 1, 3, 3)}));
    p.thickLabel.x = 1.5;
    p.thickLabel.y = -2;
    // A snapshot to compare with after the return trip. The copy reverses the holes, which makes
    // no difference with a single one.
    const Part before(p);

    p.translate(1234.5, -0.25);
    EXPECT_EQ(p.xMin, 1234.5);
    EXPECT_EQ(p.xMax, 1244.5);
    EXPECT_EQ(p.yMin, -0.25);
    EXPECT_EQ(p.yMax, 3.75);
    EXPECT_EQ(p.outLoop.xMax, 1244.5);
    EXPECT_EQ(p.innerLoops[0].xMin, 1235.5);
    EXPECT_EQ(p.innerLoops[0].points[2].y, 2.75);
    EXPECT_EQ(p.centroid.x, before.centroid.x + 1234.5);
    EXPECT_EQ(p.nameLabel.y, 1.75);
    EXPECT_EQ(p.thickLabel.x, 1236);
    EXPECT_EQ(p.thickLabel.y, -2.25);
    EXPECT_EQ(p.netArea, 36);

    p.translate(-1234.5, 0.25);
    EXPECT_EQ(p.xMin, before.xMin);
    EXPECT_EQ(p.xMax, before.xMax);
    EXPECT_EQ(p.yMin, before.yMin);
    EXPECT_EQ(p.yMax, before.yMax);
    // 16/3 has no exact binary form, so adding 1234.5 and taking it away again may change the last
    // bits. The values compared exactly here are short binary fractions, which survive both steps.
    EXPECT_NEAR(p.centroid.x, before.centroid.x, 1e-12);
    EXPECT_EQ(p.centroid.y, before.centroid.y);
    EXPECT_EQ(p.nameLabel.y, before.nameLabel.y);
    EXPECT_EQ(p.thickLabel.x, 1.5);
    EXPECT_EQ(p.thickLabel.y, -2);
    EXPECT_EQ(p.innerLoops[0].points[0].x, 1);
}

TEST(PartTest, RotateTurnsLoopsBoxAndNameLabel) {
    Part p;
    p.build("turn", rectangle(0, 0, 10, 4), holesInOrder({rectangle(1, 1, 3, 3)}));
    const Point centre(0, 0);
    // The angle is passed in radians while the label stores degrees. A quarter turn about the
    // origin takes (x, y) to (-y, x), so the label at (16/3, 2) lands on (-2, 16/3). Coordinates
    // are compared with a margin because the cosine of kPi / 2 is not exactly 0 in floating point.
    p.rotate(centre, kPi / 2);
    EXPECT_EQ(p.nameLabel.angle, 90);
    EXPECT_NEAR(p.xMin, -4, 1e-14);
    EXPECT_NEAR(p.xMax, 0, 1e-14);
    EXPECT_NEAR(p.yMin, 0, 1e-14);
    EXPECT_NEAR(p.yMax, 10, 1e-14);
    EXPECT_NEAR(p.innerLoops[0].xMin, -3, 1e-14);
    EXPECT_NEAR(p.innerLoops[0].yMax, 3, 1e-14);
    EXPECT_NEAR(p.nameLabel.x, -2, 1e-14);
    EXPECT_NEAR(p.nameLabel.y, 16.0 / 3.0, 1e-14);
    // The stored centroid and net area stay until they are computed again.
    EXPECT_EQ(p.centroid.x, 16.0 / 3.0);
    EXPECT_EQ(p.centroid.y, 2);
    EXPECT_EQ(p.netArea, 36);

    // The label angle adds up whatever the centre: 90 - 90 = 0, then 0 + 180 = 180.
    p.rotate(Point(5, 5), -kPi / 2);
    EXPECT_EQ(p.nameLabel.angle, 0);
    p.rotate(Point(5, 5), kPi);
    EXPECT_EQ(p.nameLabel.angle, 180);
}

TEST(PartTest, RefreshBoxMeasuresTheOuterContour) {
    Part p;
    p.build("box", rectangle(0, 0, 10, 4), HoleList());
    p.outLoop.points[1].x = 12;  // moved by hand: the stored box is stale
    // The measured box is both returned and stored in the part, hence the checks on b and on p.
    // The moved vertex sets neither xMin nor yMax, so those stay at 0 and 4.
    const Box b = p.refreshBox();
    EXPECT_EQ(b.xMax, 12);
    EXPECT_EQ(p.xMax, 12);
    EXPECT_EQ(p.xMin, 0);
    EXPECT_EQ(p.yMax, 4);
}

}  // namespace
}  // namespace sheetnest
