// The geometry core of the strip search against routines of the test's own: a winding-number
// point test, a dense sampling of the common area and a brute-force boundary distance.
#include "search/strip/strip_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace sheetnest {
namespace {

using Loop = std::vector<Point>;

Loop rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

StripShape shape(Loop outline, std::vector<Loop> holes = {}) {
    StripShape s;
    s.outline = std::move(outline);
    s.holes = std::move(holes);
    return s;
}

// Winding number of a loop about p; nonzero means inside (the boundary is left undecided).
int winding(const std::vector<Vec2>& loop, Vec2 p) {
    int w = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vec2 a = loop[i], b = loop[(i + 1) % loop.size()];
        const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (a.y <= p.y && b.y > p.y && side > 0) ++w;
        if (a.y > p.y && b.y <= p.y && side < 0) --w;
    }
    return w;
}

std::vector<std::vector<Vec2>> placedLoops(const ShapeFrame& f, Vec2 t) {
    std::vector<std::vector<Vec2>> loops;
    std::int32_t begin = 0;
    for (const std::int32_t end : f.loopEnd) {
        loops.emplace_back();
        for (std::int32_t i = begin; i < end; ++i)
            loops.back().push_back({f.pts[i].x + t.x, f.pts[i].y + t.y});
        begin = end;
    }
    return loops;
}

bool inRegion(const std::vector<std::vector<Vec2>>& loops, Vec2 p) {
    if (winding(loops[0], p) == 0) return false;
    for (std::size_t k = 1; k < loops.size(); ++k)
        if (winding(loops[k], p) != 0) return false;
    return true;
}

double pointSegment(Vec2 p, Vec2 a, Vec2 b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double t =
        std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy);
}

// The least distance between the boundaries, by sampling points along every edge of one side.
double boundaryGap(const std::vector<std::vector<Vec2>>& a,
                   const std::vector<std::vector<Vec2>>& b) {
    double best = 1e300;
    for (const auto& la : a)
        for (std::size_t i = 0; i < la.size(); ++i)
            for (int s = 0; s <= 200; ++s) {
                const Vec2 p0 = la[i], p1 = la[(i + 1) % la.size()];
                const Vec2 p{p0.x + (p1.x - p0.x) * s / 200.0, p0.y + (p1.y - p0.y) * s / 200.0};
                for (const auto& lb : b)
                    for (std::size_t j = 0; j < lb.size(); ++j)
                        best = std::min(best, pointSegment(p, lb[j], lb[(j + 1) % lb.size()]));
            }
    return best;
}

bool collide(const StripShape& a, Vec2 ta, const StripShape& b, Vec2 tb, double shrink = 0.0) {
    CollisionScratch scratch;
    scratch.reserve(64);
    return framesCollide(makeFrame(a, 0.0, {}, shrink), ta, makeFrame(b, 0.0, {}, shrink), tb,
                         scratch);
}

TEST(StripRotateTest, QuarterTurnsAreExactAndOthersTurnCounterClockwise) {
    const Vec2 p{0.1, 0.3};
    const struct {
        double angle;
        Vec2 expect;
    } cases[] = {{0, {0.1, 0.3}},    {90, {-0.3, 0.1}},  {180, {-0.1, -0.3}},
                 {270, {0.3, -0.1}}, {-90, {0.3, -0.1}}, {450, {-0.3, 0.1}}};
    for (const auto& c : cases) {
        const Vec2 r = stripRotate(c.angle, p);
        EXPECT_EQ(r.x, c.expect.x) << c.angle;
        EXPECT_EQ(r.y, c.expect.y) << c.angle;
    }
    const Vec2 r = stripRotate(45, {1, 0});
    EXPECT_NEAR(r.x, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(r.y, std::sqrt(0.5), 1e-15);
}

// Orientations of kMirroredTurn or more reflect the point, (x, y) -> (-x, y), then turn it by the
// rest; those below are the turn alone.
TEST(StripOrientTest, MirroredOrientationsReflectBeforeTheyTurn) {
    const Vec2 p{0.1, 0.3};
    const struct {
        double angle;
        Vec2 expect;
    } cases[] = {{0, {0.1, 0.3}},     {90, {-0.3, 0.1}},  {270, {0.3, -0.1}}, {360, {-0.1, 0.3}},
                 {450, {-0.3, -0.1}}, {540, {0.1, -0.3}}, {630, {0.3, 0.1}}};
    for (const auto& c : cases) {
        const Vec2 r = stripOrient(c.angle, p);
        EXPECT_EQ(r.x, c.expect.x) << c.angle;
        EXPECT_EQ(r.y, c.expect.y) << c.angle;
    }
    const Vec2 r = stripOrient(kMirroredTurn + 45, {1, 0});
    EXPECT_NEAR(r.x, -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(r.y, -std::sqrt(0.5), 1e-15);
}

// A mirrored frame is the reflected shape: the same area, its shrunk loops inside its own region
// (the reflection reverses the loops' direction), and it meets what the reflected loops meet.
TEST(MakeFrameTest, MirroredFramesAreTheReflectedShapes) {
    // A notch open upwards, its slot [1, 4] x [1, 4] off centre, a hole in its wide right arm:
    // the reflection is another shape.
    const StripShape notch = shape({{0, 0}, {6, 0}, {6, 4}, {4, 4}, {4, 1}, {1, 1}, {1, 4}, {0, 4}},
                                   {rect(4.5, 1.5, 5.5, 2.5)});
    const double shrink = 1e-3;
    const ShapeFrame flat = makeFrame(notch);
    for (const double angle : {kMirroredTurn, kMirroredTurn + 90.0, kMirroredTurn + 30.0}) {
        const ShapeFrame f = makeFrame(notch, angle, {});
        EXPECT_NEAR(frameArea(f), frameArea(flat), 1e-9) << angle;
        for (std::int32_t i = 0; i < f.count(); ++i) {
            const Vec2 q = stripRotate(angle - kMirroredTurn, {-flat.pts[i].x, flat.pts[i].y});
            EXPECT_EQ(f.pts[i].x, q.x) << angle;
            EXPECT_EQ(f.pts[i].y, q.y) << angle;
        }
        const ShapeFrame core = makeFrame(notch, angle, {}, shrink);
        const auto loops = placedLoops(f, {0, 0});
        for (std::int32_t i = 0; i < core.count(); ++i)
            EXPECT_TRUE(inRegion(loops, core.pts[i])) << angle << " vertex " << i;
    }
    // Mirrored the notch spans x in [-6, 0], its slot over [-4, -1] and its wide arm over
    // [-6, -4]: a unit square in the slot is clear of it, one on the wide arm is not.
    const ShapeFrame mirrored = makeFrame(notch, kMirroredTurn, {});
    const ShapeFrame square = makeFrame(shape(rect(0, 0, 1, 1)));
    CollisionScratch scratch;
    scratch.reserve(16);
    EXPECT_FALSE(framesCollide(mirrored, {0, 0}, square, {-3.5, 2.5}, scratch));
    EXPECT_TRUE(framesCollide(mirrored, {0, 0}, square, {-5.5, 2.5}, scratch));
}

TEST(FramesCollideTest, CasesDecidedByHand) {
    const StripShape square = shape(rect(0, 0, 1, 1));
    const StripShape frame = shape(rect(0, 0, 10, 10), {rect(3, 3, 7, 7)});
    const StripShape notch =
        shape({{0, 0}, {4, 0}, {4, 4}, {3, 4}, {3, 1}, {1, 1}, {1, 4}, {0, 4}});
    const StripShape block = shape(rect(0, 0, 5, 5));
    const StripShape corner = shape({{1, 0}, {1, 1}, {0, 1}});
    const StripShape shape4 = shape(rect(0, 0, 4, 4));
    const struct {
        const char* what;
        const StripShape* a;
        Vec2 ta;
        const StripShape* b;
        Vec2 tb;
        bool expect;
        bool shrunk;  // the verdict with loops shrunk by 1e-9: touching is no collision
    } cases[] = {
        {"apart", &square, {0, 0}, &square, {1.5, 0}, false, false},
        {"apart by a hair", &square, {0, 0}, &square, {1 + 1e-12, 0}, false, false},
        {"sharing an edge", &square, {0, 0}, &square, {1, 0}, true, false},
        {"sharing a corner", &square, {0, 0}, &square, {1, 1}, true, false},
        {"overlapping", &square, {0, 0}, &square, {0.5, 0.5}, true, true},
        {"one on the other", &square, {0, 0}, &square, {0, 0}, true, true},
        {"in the hole", &frame, {0, 0}, &square, {4, 4}, false, false},
        {"in the hole, the other way round", &square, {4, 4}, &frame, {0, 0}, false, false},
        {"on the hole's edge", &frame, {0, 0}, &square, {3, 4}, true, false},
        {"inside the material", &frame, {0, 0}, &square, {1, 1}, true, true},
        {"covering the hole", &frame, {0, 0}, &block, {2.5, 2.5}, true, true},
        {"in the notch", &notch, {0, 0}, &square, {1.5, 2}, false, false},
        {"across the notch's arm", &notch, {0, 0}, &square, {2.5, 2}, true, true},
        {"boxes meet, shapes do not", &notch, {0, 0}, &corner, {3.6, 3.6}, false, false},
        {"a corner on an edge", &notch, {0, 0}, &corner, {3.5, 3.5}, true, false},
        {"filling the hole exactly", &frame, {0, 0}, &shape4, {3, 3}, true, false},
        {"a millionth past an edge", &square, {0, 0}, &square, {1 - 1e-6, 0}, true, true},
        {"a tenth of the shrink past an edge",
         &square,
         {0, 0},
         &square,
         {1 - 1e-10, 0},
         true,
         false},
        {"sliding along an edge, a millionth in",
         &square,
         {0, 0},
         &square,
         {0.5, 1 - 1e-6},
         true,
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collide(*c.a, c.ta, *c.b, c.tb), c.expect) << c.what;
        EXPECT_EQ(collide(*c.a, c.ta, *c.b, c.tb, 1e-9), c.shrunk) << c.what << ", shrunk";
    }
}

// A shape in another's corner, edges along edges: both loops move in alike, so the corner stays
// on both boundaries and the first vertex of neither may decide. Whatever the shrink and the
// place, they collide; moved below the corner they only touch.
TEST(FramesCollideTest, AShapeInAnothersCornerCollidesWhateverTheShrinkAndPlace) {
    const Loop cupLoop = {{6, 0}, {10, 2}, {12, 10}, {10, 11}, {2, 11}, {0, 10}, {2, 2}};
    const Loop smallLoop = {{3, 0}, {5, 1}, {6, 6}, {5, 7}, {1, 7}, {0, 6}, {1, 1}};
    const auto moved = [](Loop loop, double dx, double dy) {
        for (Point& p : loop)
            p = {p.x + dx, p.y + dy};
        return loop;
    };
    for (const Vec2 origin : {Vec2{0, 0}, Vec2{100, -11}, Vec2{-3.25, 7.5}}) {
        const StripShape cup = shape(moved(cupLoop, origin.x, origin.y));
        const StripShape small = shape(moved(smallLoop, origin.x, origin.y + 4));
        for (const double shrink : {0.0, 7.9e-11, 1.58e-10, 1e-9, 1e-7})
            for (const Vec2 at : {Vec2{0, 0}, Vec2{-35.9999842, 11}, Vec2{64.5, 3.125}}) {
                const Vec2 in{at.x + 3, at.y - 4};
                EXPECT_TRUE(collide(cup, at, small, in, shrink))
                    << origin.x << " " << shrink << " " << at.x;
                EXPECT_TRUE(collide(small, in, cup, at, shrink))
                    << origin.x << " " << shrink << " " << at.x;
                const Vec2 below{in.x, in.y - 7};
                EXPECT_EQ(collide(cup, at, small, below, shrink), shrink == 0.0)
                    << origin.x << " " << shrink << " " << at.x;
            }
    }
}

// Random star-shaped loops (some with a hole) at random offsets: where sampling finds a point
// of both regions the test must say they collide; where it says so but sampling finds none, the
// boundaries must all but touch.
// Random star-shaped pairs, b moved about a, against a sampling of their common area: stars of
// `fewest` to `fewest + spread - 1` points (a with a hole in every third trial, of `hole`
// half-side).
void expectAgreementWithSampling(int fewest, int spread, double hole) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto star = [&](double cx, double cy, double r0, int n) {
        Loop loop;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * 3.141592653589793 * (k + 0.3 * u(rng)) / n;
            const double r = r0 * (0.45 + 0.55 * u(rng));
            loop.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        return loop;
    };
    int collisions = 0, apart = 0;
    for (int trial = 0; trial < 300; ++trial) {
        StripShape a = shape(star(0, 0, 2, fewest + trial % spread));
        if (trial % 3 == 0) a.holes.push_back(rect(-hole, -hole, hole, hole));
        const StripShape b = shape(star(0, 0, 1.2, fewest + trial % (spread - 2)));
        const Vec2 tb{u(rng) * 5 - 2.5, u(rng) * 5 - 2.5};
        const ShapeFrame fa = makeFrame(a), fb = makeFrame(b);
        CollisionScratch scratch;
        scratch.reserve(16);
        const bool got = framesCollide(fa, {0, 0}, fb, tb, scratch);
        EXPECT_EQ(framesCollide(fb, tb, fa, {0, 0}, scratch), got) << "trial " << trial;
        const auto la = placedLoops(fa, {0, 0}), lb = placedLoops(fb, tb);
        bool common = false;
        for (int ix = 0; ix < 120 && !common; ++ix)
            for (int iy = 0; iy < 120 && !common; ++iy) {
                const Vec2 p{-4 + 8 * (ix + 0.5) / 120, -4 + 8 * (iy + 0.5) / 120};
                common = inRegion(la, p) && inRegion(lb, p);
            }
        if (common) {
            EXPECT_TRUE(got) << "trial " << trial;
        } else if (got) {
            EXPECT_LT(boundaryGap(la, lb), 0.07) << "trial " << trial;
        } else {
            EXPECT_GT(boundaryGap(la, lb), 0.0) << "trial " << trial;
        }
        (got ? collisions : apart) += 1;
    }
    EXPECT_GT(collisions, 50);
    EXPECT_GT(apart, 50);
}

TEST(FramesCollideTest, AgreesWithSamplingOnRandomShapes) {
    expectAgreementWithSampling(3, 9, 0.35);
}

// Shapes of many edges: the edges are scanned by blocks and the pairs of edges found by a scan
// of their boxes; with a large hole, b often lies in it or across its rim.
TEST(FramesCollideTest, AgreesWithSamplingOnShapesOfManyEdges) {
    expectAgreementWithSampling(24, 40, 0.8);
}

TEST(ComputePolesTest, CirclesLieInsideTheRegionAndApart) {
    const StripShape cases[] = {
        shape(rect(0, 0, 10, 1)),
        shape(rect(0, 0, 10, 10), {rect(3, 3, 7, 7)}),
        shape({{0, 0}, {4, 0}, {4, 4}, {3, 4}, {3, 1}, {1, 1}, {1, 4}, {0, 4}}),
        shape({{0, 0}, {6, 0}, {0, 3}}),
    };
    for (const StripShape& s : cases) {
        const ShapeFrame f = makeFrame(s);
        const auto loops = placedLoops(f, {0, 0});
        const std::vector<Circle> poles = computePoles(f, 16);
        ASSERT_FALSE(poles.empty());
        for (std::size_t k = 0; k < poles.size(); ++k) {
            const Circle& c = poles[k];
            EXPECT_GT(c.r, 0.0);
            for (int s = 0; s < 64; ++s) {
                const double a = 2 * 3.141592653589793 * s / 64;
                const Vec2 p{c.c.x + 0.999 * c.r * std::cos(a), c.c.y + 0.999 * c.r * std::sin(a)};
                EXPECT_TRUE(inRegion(loops, p)) << "pole " << k;
            }
            for (std::size_t m = 0; m < k; ++m)
                EXPECT_GE(std::hypot(c.c.x - poles[m].c.x, c.c.y - poles[m].c.y),
                          c.r + poles[m].r - 1e-9);
        }
    }
    // The first pole of a 10 x 1 bar is the largest circle in it.
    EXPECT_NEAR(computePoles(makeFrame(cases[0]), 16)[0].r, 0.5, 1e-3);
}

// Shrunk loops of random star-shaped outlines with holes: every vertex moves into the region,
// by no more than three times the shrink, and by about the shrink where the corner is not sharp.
TEST(MakeFrameTest, ShrunkLoopsLieInsideTheRegionNearItsBoundary) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double shrink = 1e-3;
    for (int trial = 0; trial < 200; ++trial) {
        // At least 6 vertices, at most a quarter turn apart: the outline keeps 3.5 from the
        // centre, the hole (radius at most 3) inside it.
        const int n = 6 + static_cast<int>(u(rng) * 12);
        Loop outline, hole;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * 3.141592653589793 * (k + 0.5 * u(rng)) / n;
            const double r = 5 + 5 * u(rng);
            outline.push_back({r * std::cos(a), r * std::sin(a)});
            hole.push_back({0.3 * r * std::cos(-a), 0.3 * r * std::sin(-a)});
        }
        const StripShape s = trial % 2 ? shape(outline, {hole}) : shape(outline);
        const ShapeFrame whole = makeFrame(s);
        const ShapeFrame core = makeFrame(s, 0.0, {}, shrink);
        const auto loops = placedLoops(whole, {0, 0});
        for (std::int32_t i = 0; i < core.count(); ++i) {
            const Vec2 p = core.pts[i];
            ASSERT_TRUE(inRegion(loops, p)) << "trial " << trial << " vertex " << i;
            double d = 1e300;
            for (const auto& l : loops)
                for (std::size_t j = 0; j < l.size(); ++j)
                    d = std::min(d, pointSegment(p, l[j], l[(j + 1) % l.size()]));
            EXPECT_LE(d, 3 * shrink) << "trial " << trial << " vertex " << i;
            EXPECT_GT(d, 0.0) << "trial " << trial << " vertex " << i;
        }
        EXPECT_EQ(core.box.x0, whole.box.x0);
        EXPECT_EQ(core.box.y1, whole.box.y1);
    }
}

TEST(FrameAreaTest, OutlineMinusHolesInEitherDirection) {
    Loop cw = rect(3, 3, 7, 7);
    std::reverse(cw.begin(), cw.end());
    EXPECT_DOUBLE_EQ(frameArea(makeFrame(shape(rect(0, 0, 10, 10), {cw}))), 84.0);
    EXPECT_DOUBLE_EQ(frameArea(makeFrame(shape({{0, 0}, {0, 2}, {3, 0}}))), 3.0);
}

}  // namespace
}  // namespace sheetnest
