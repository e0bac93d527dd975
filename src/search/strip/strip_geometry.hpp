// The geometry core of the strip compaction search: shapes with holes in each of their
// orientations, boxes, the exact region test and the inscribed circles (poles) the search scores
// overlaps with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "placement/tolerances.hpp"
#include "search/strip/strip_problem.hpp"

namespace sheetnest {

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

struct Box2 {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

// Closed boxes: touching counts as overlapping.
inline bool boxesMeet(const Box2& a, const Box2& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

inline Box2 shifted(const Box2& b, Vec2 t) {
    return {b.x0 + t.x, b.y0 + t.y, b.x1 + t.x, b.y1 + t.y};
}

// R(angleDeg) * p, counter-clockwise, exact for whole multiples of 90 degrees.
Vec2 stripRotate(double angleDeg, Vec2 p);
// The map of orientation `angleDeg` (StripPlacement) applied to p: the turn alone for a plain
// orientation, p reflected, (x, y) -> (-x, y), and then turned for a mirrored one.
Vec2 stripOrient(double angleDeg, Vec2 p);

// Lanes of the pole rows of ShapeFrame, and where their padding circles lie.
constexpr std::size_t kPoleLanes = 4;
constexpr double kFarPole = 1e150;

struct Circle {
    Vec2 c;
    double r = 0.0;
};

// A shape in one orientation, in coordinates that a placement translates: loop 0 is the outline,
// the others are holes. The placed region is the outline's inside minus the holes' insides.
struct ShapeFrame {
    double angleDeg = 0.0;
    std::vector<Vec2> pts;              // the loops one after the other
    std::vector<std::int32_t> next;     // next[i]: the vertex edge i runs to, in its own loop
    std::vector<std::int32_t> loopEnd;  // loop k ends before loopEnd[k]
    std::vector<Box2> edgeBox;          // the box of edge i
    // The same side by side for the scan of edges (edge_scan.hpp), padded to whole kEdgeBlock.
    std::vector<double> edgeX0, edgeY0, edgeX1, edgeY1;
    Box2 box;
    Box2 bounds;          // the box of the shape's extent: what stays in the strip (within box)
    Box2 outlineBox;      // the box of loop 0 as its points are (moved in with a shrink)
    double shrink = 0.0;  // how far the loops were moved into the region (makeFrame)
    std::vector<Circle> poles;  // disjoint circles inside the region
    // The same side by side for the score loop, padded to whole kPoleLanes with circles of radius
    // 0 far off (at kFarPole), which no pole reaches.
    std::vector<double> poleX, poleY, poleR;
    double poleRMax = 0.0;

    std::int32_t count() const { return static_cast<std::int32_t>(pts.size()); }
};

// The frame of `shape` in orientation `angleDeg`, see stripOrient (poles from the unturned frame,
// see computePoles). With `shrink` > 0 the loops are moved into the region by about that distance
// (the outline inwards, the holes outwards; never more than 3 times it, and at most as far as the
// exact offset where the shift is capped at sharp corners): the region tests then let regions touch
// and overlap by up to a few times `shrink`, but no more. The box stays the box of the whole shape;
// the bounds are the box of the turned extent (the box itself when the shape has none).
ShapeFrame makeFrame(const StripShape& shape, double angleDeg, const std::vector<Circle>& poles,
                     double shrink = 0.0);
// The shape's own loops (angle 0) without poles.
ShapeFrame makeFrame(const StripShape& shape);

// Work space for the region test, sized once for the largest shape so that no test allocates.
class CollisionScratch {
  public:
    void reserve(std::int32_t maxVertices);
    // Room for the edges of a shape of `vertices` vertices (a no-op once there is).
    void fit(std::int32_t vertices);
    std::vector<std::int32_t> edgesA, edgesB, hits;
    // The placed boxes of the edges in edgesB side by side, padded to whole kEdgeBlock.
    std::vector<double> nearX0, nearY0, nearX1, nearY1;
};

// Whether the regions of `a` placed at `ta` and `b` placed at `tb` share a point; touching
// counts. Placed points are computed as frame point + translation, the way a layout's user
// computes them, so a verdict holds for the written coordinates.
bool framesCollide(const ShapeFrame& a, Vec2 ta, const ShapeFrame& b, Vec2 tb,
                   CollisionScratch& scratch);

// Whether the region of `f` at `t` holds the outline of `g` at `tg`, for shapes whose boundaries
// do not meet: judged at the first outline vertex of g farther than `tol` from f's boundary; true
// when there is none.
bool holdsOutline(const ShapeFrame& f, Vec2 t, const ShapeFrame& g, Vec2 tg, double tol);

// Whether `p` lies in the closed region of `f` placed at `t`.
bool regionContains(const ShapeFrame& f, Vec2 t, Vec2 p);

// Disjoint inscribed circles of the region, largest first: each is the largest circle in the
// region outside the ones before it, found on a sampling grid and refined, up to `maxPoles` or
// until the circles get small.
std::vector<Circle> computePoles(const ShapeFrame& f, std::int32_t maxPoles);

// The distance from p to the nearest edge of f (untranslated).
double boundaryDistance(const ShapeFrame& f, Vec2 p);

// The net area of a frame (outline minus holes).
double frameArea(const ShapeFrame& f);

// The shrink by which the search's region tests let shapes touch: half the touch depth of the
// placement (placement/tolerances.hpp) of `scale` (the larger of the strip width and the largest
// side of a shape's box), 1e-12 of it, so that two shapes touch when their common region is
// thinner than the touch depth. The exact tests of finished layouts take twice this, so that they
// pass what the search found and still refuse any overlap deeper than about 1e-11 of the scale.
inline double touchShrink(double scale) {
    return 0.5 * touchDepth(scale);
}
// The scale of a problem: the larger of its width and the largest side of an item's unturned box.
double problemScale(const StripProblem& problem);

}  // namespace sheetnest
