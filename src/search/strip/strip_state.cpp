/*
 * Holds a strip layout as a symmetric matrix of pairwise overlap scores and keeps it current while
 * items move. The model constructor merges equal items into shared shapes, prepares their
 * orientations and checks bins and walls. A state must first be filled by setPoses; after that
 * cost rates a trial pose without changing anything, and move or setRow commits one. Poses, boxes,
 * the columns sorted by x, scores and hit counts describe the same layout and change together.
 * updateWeights makes stubborn collisions dearer between rounds, and save and restore copy just
 * the changed items where they can.
 */
#include "search/strip/strip_state.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

#include "search/strip/edge_scan.hpp"
#include "search/strip/pole_score.hpp"

namespace sheetnest {

namespace {

constexpr std::int32_t kMaxPoles = 16;
static_assert(kPoleLanes == 4, "the pole score sums four lanes");
constexpr std::size_t kQuickPoles = 2;  // the largest poles of each shape that show an overlap
// Poles of the moving item scored between two looks at a cost's bound.
constexpr std::size_t kCutoffPoles = 2;
// From this many items on, a move and a snapshot pass over the entries of an item's row that
// stay as they are instead of writing its column whole (the same values either way; below,
// writing is the cheaper).
constexpr std::int32_t kManyItems = 256;
constexpr double kEpsilonShare = 0.01;   // of the larger shape's size
constexpr double kWeightDecay = 0.95;    // per iteration, for pairs that no longer collide
constexpr double kWeightRiseLow = 1.2;   // per iteration, for the pair with the smallest score
constexpr double kWeightRiseHigh = 2.0;  // and for the one with the largest
// An item across a wall scores as if the wall were a thin obstacle that reaches this many of the
// item's largest poles as deep as the item's extent passes it.
constexpr double kWallPoles = 8.0;

// The score of a frame of `shape` whose extent passes a wall by `depth` (> 0): as a pair's, the
// depth decays smoothly below the shape's epsilon, so that a hair across still scores.
double acrossWall(const ShapeModel& shape, const ShapeFrame& f, double depth) {
    // Both branches give eps at depth = eps and have slope 1 there, so the score has no jump or
    // kink. With eps = 1, a depth of 1 stays 1, while a depth close to 0 decays to about 0.5 and
    // not to 0.
    const double eps = shape.epsilon;
    const double decayed = depth >= eps ? depth : eps * eps / (2.0 * eps - depth);
    return std::sqrt(decayed * kWallPoles * f.poleRMax + eps * eps) * shape.scale;
}

// Compares coordinates exactly and in order, so the same polygon listed from another start vertex
// counts as different. That costs a second ShapeModel but gives no wrong result.
bool sameLoop(const std::vector<Point>& a, const std::vector<Point>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

// The angle lists must match as well, since items of one shape share its frames and a pose picks
// its orientation by index into them.
bool sameShape(const StripShape& a, const StripShape& b) {
    if (a.anglesDeg != b.anglesDeg || a.holes.size() != b.holes.size()) return false;
    if (!sameLoop(a.outline, b.outline) || !sameLoop(a.extent, b.extent)) return false;
    for (std::size_t k = 0; k < a.holes.size(); ++k)
        if (!sameLoop(a.holes[k], b.holes[k])) return false;
    return true;
}

// The area of the convex hull of the outline (monotone chain).
double hullArea(const ShapeFrame& f) {
    std::vector<Vec2> p(f.pts.begin(), f.pts.begin() + f.loopEnd[0]);
    // The chain needs the points from left to right, with ties in x broken by y.
    std::sort(p.begin(), p.end(),
              [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto turn = [](Vec2 o, Vec2 a, Vec2 b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<Vec2> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        // A turn of zero is dropped too, so collinear and repeated points do not stay on the hull.
        while (k >= 2 && turn(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // The way back starts at the second to last point, as the last one is already on the hull. The
    // limit t keeps this pass from popping points of the first chain.
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && turn(h[k - 2], h[k - 1], p[i - 1]) <= 0)
            --k;
        h[k++] = p[i - 1];
    }
    // The chain ends on its first point again, so the sum needs no wrap-around. The unit square
    // gives k = 5 with the start repeated, twice = 2 and an area of 1.
    double twice = 0.0;
    for (std::size_t i = 0; i + 1 < k; ++i)
        twice += h[i].x * h[i + 1].y - h[i + 1].x * h[i].y;
    return 0.5 * std::abs(twice);
}

}  // namespace

StripModel::StripModel(const StripProblem& problem) : width(problem.width) {
    // Written as a negated comparison so that a NaN width is rejected as well.
    if (!(problem.width > 0) || !std::isfinite(problem.width))
        throw std::invalid_argument("strip search: the strip width must be positive");
    shrink = touchShrink(problemScale(problem));
    // Runs parallel to shapes: distinct[k] is the first item that has shape k. The pointers lead
    // into problem.items and are used within this constructor alone.
    std::vector<const StripShape*> distinct;
    for (std::size_t item = 0; item < problem.items.size(); ++item) {
        const StripShape& s = problem.items[item];
        if (s.outline.size() < 3)
            throw std::invalid_argument("strip search: item " + std::to_string(item) +
                                        " has an outline of fewer than 3 vertices");
        // A search that finds no match ends with k equal to distinct.size(), which is the index
        // the new shape gets when it is appended below.
        std::size_t k = 0;
        while (k < distinct.size() && !sameShape(*distinct[k], s))
            ++k;
        shapeOf.push_back(static_cast<std::int32_t>(k));
        if (k < distinct.size()) continue;
        distinct.push_back(&s);
        ShapeModel model;
        // Poles, area, size and scale come from this one frame without angle or shrink, so they
        // are the same for the item in whichever orientation it lies.
        const ShapeFrame flat = makeFrame(s);
        const std::vector<Circle> poles = computePoles(flat, kMaxPoles);
        model.area = frameArea(flat);
        model.size = std::hypot(flat.box.x1 - flat.box.x0, flat.box.y1 - flat.box.y0);
        model.epsilon = kEpsilonShare * model.size;
        model.scale = std::sqrt(hullArea(flat));
        const std::vector<double> angles =
            s.anglesDeg.empty() ? std::vector<double>{0.0} : s.anglesDeg;
        // Orientations too tall for the strip are dropped, so a frame index counts the frames kept
        // and not the entries of anglesDeg. With angles 0 and 90 of which only 90 fits, frame 0 is
        // the one at 90.
        for (const double a : angles) {
            ShapeFrame f = makeFrame(s, a, poles, shrink);
            if (f.bounds.y1 - f.bounds.y0 <= width) model.frames.push_back(std::move(f));
        }
        if (model.frames.empty())
            throw std::invalid_argument("strip search: item " + std::to_string(item) +
                                        " fits across the strip in none of its orientations");
        maxVertices = std::max(maxVertices, model.frames[0].count());
        shapes.push_back(std::move(model));
    }
    shortestItem = shapeOf.empty() ? 0.0 : std::numeric_limits<double>::max();
    // Runs over items, not shapes, so that repeated items count in the total area. With one item
    // 30 or 50 long and another 20 or 10, by orientation, minLength becomes 30 and shortestItem
    // 10.
    for (const std::int32_t k : shapeOf) {
        totalArea += shapes[k].area;
        double shortest = std::numeric_limits<double>::max();
        for (const ShapeFrame& f : shapes[k].frames)
            shortest = std::min(shortest, f.bounds.x1 - f.bounds.x0);
        minLength = std::max(minLength, shortest);
        shortestItem = std::min(shortestItem, shortest);
    }
    binned = !problem.bins.empty();
    if (binned && !problem.walls.empty())
        throw std::invalid_argument("strip search: a strip has bins or walls, not both");
    if (binned) {
        bins = problem.bins;
        for (std::size_t k = 0; k < bins.size(); ++k) {
            const StripBin& b = bins[k];
            // Bins must come in increasing x with a real gap between neighbours; binOfX searches
            // their borders by bisection and relies on that order. The negated comparisons also
            // catch NaN. The last bin may be infinitely long.
            if (!(b.width > 0) || b.width > width || !(b.length > 0) || !std::isfinite(b.x0) ||
                (k + 1 < bins.size() && !(b.x0 + b.length < bins[k + 1].x0)))
                throw std::invalid_argument("strip search: bin " + std::to_string(k) +
                                            " is malformed");
            // The border between two bins is the middle of their gap. Bins from 0 to 100 and from
            // 120 to 220 give the borders lowest and 110, so x = 105 belongs to bin 0 and x = 110
            // to bin 1.
            binFrom.push_back(k == 0 ? std::numeric_limits<double>::lowest()
                                     : 0.5 * (bins[k - 1].x0 + bins[k - 1].length + b.x0));
            // The summed length of the bins before this one, with the gaps left out.
            binMaterial.push_back(k == 0 ? 0.0 : binMaterial.back() + bins[k - 1].length);
        }
    } else {
        walls = problem.walls;
        // Walls must be positive and strictly increasing, as the lookups below bisect them.
        for (std::size_t k = 0; k < walls.size(); ++k)
            if (!(walls[k] > (k == 0 ? 0.0 : walls[k - 1])) || !std::isfinite(walls[k]))
                throw std::invalid_argument("strip search: wall " + std::to_string(k) +
                                            " is malformed");
        // Without bins the strip becomes one endless bin of full width, so that the code for
        // ranges and bins needs no separate case.
        bins.push_back({0.0, std::numeric_limits<double>::infinity(), width});
        binFrom.push_back(std::numeric_limits<double>::lowest());
        binMaterial.push_back(0.0);
    }
}

std::int32_t StripModel::binOfX(double x) const {
    // The last border at or below x decides. The clamp to 0 matters for minus infinity, which lies
    // below even the first border.
    const auto at = std::upper_bound(binFrom.begin(), binFrom.end(), x);
    return static_cast<std::int32_t>(std::max<std::ptrdiff_t>(0, at - binFrom.begin() - 1));
}

// The middle of the item's bounds decides its bin, so an item that reaches into a gap or across it
// still belongs to exactly one.
std::int32_t StripModel::binAt(const ShapeFrame& f, Vec2 t) const {
    return binOfX(t.x + 0.5 * (f.bounds.x0 + f.bounds.x1));
}

// A wall exactly at x counts as before it. The result is thus also the index of the first wall
// strictly to the right of x, from which the loops over straddled walls start.
std::int32_t StripModel::wallsBefore(double x) const {
    return static_cast<std::int32_t>(std::upper_bound(walls.begin(), walls.end(), x) -
                                     walls.begin());
}

// True when the two x ranges do not overlap and a wall lies in the gap between them, ends
// included. The ranges 0 to 5 and 5 to 9 are apart with a wall at 5; ranges that overlap are not,
// wherever the walls are.
bool StripModel::apartByWall(double a0, double a1, double b0, double b1) const {
    double left = 0.0, right = 0.0;
    if (a1 <= b0) {
        left = a1, right = b0;
    } else if (b1 <= a0) {
        left = b1, right = a0;
    } else {
        return false;
    }
    const auto at = std::lower_bound(walls.begin(), walls.end(), left);
    return at != walls.end() && *at <= right;
}

StripState::StripState(const StripModel& model, double length)
    : model_(&model), n_(model.itemCount()), length_(length) {
    poses_.resize(n_);
    boxes_.resize(n_);
    // Taken over all orientations of all shapes, so that the bound stays valid when an item turns;
    // itemsMeeting uses it to decide how far to the left it must look.
    for (const ShapeModel& s : model.shapes)
        for (const ShapeFrame& f : s.frames)
            widestBox_ = std::max(widestBox_, f.box.x1 - f.box.x0);
    // The extra block of rows holds edges that meet nothing, because the scan reads whole blocks
    // and may run past the last item.
    const std::size_t rows = static_cast<std::size_t>(n_) + kEdgeBlock;
    boxX0_.assign(rows, kNoEdge);
    boxY0_.assign(rows, kNoEdge);
    boxX1_.assign(rows, -kNoEdge);
    boxY1_.assign(rows, -kNoEdge);
    byX_.resize(static_cast<std::size_t>(n_));
    xRank_.resize(static_cast<std::size_t>(n_));
    near_.resize(rows);
    nearKey_.resize(rows);
    score_.assign(static_cast<std::size_t>(n_) * n_, 0.0);
    weight_.assign(static_cast<std::size_t>(n_) * n_, 1.0);
    hits_.assign(static_cast<std::size_t>(n_), 0);
    raised_.assign(static_cast<std::size_t>(n_), 0);
    wallScore_.assign(static_cast<std::size_t>(n_), 0.0);
    wallWeight_.assign(static_cast<std::size_t>(n_) * model.walls.size(), 1.0);
    movedFlag_.assign(static_cast<std::size_t>(n_), 0);
    movedList_.reserve(static_cast<std::size_t>(n_));
    scratch_.reserve(model.maxVertices);
    // Even before any pose is set, byX_ and xRank_ must be inverse permutations, since setBox
    // starts from the rank it finds.
    sortBoxes();
}

// The result is a range for the translation, not for the item. A bin from x = 100, 50 long and 20
// wide, in a strip of length 130, with bounds -2 to 8 by 0 to 5, allows x from 102 to 122 and y
// from 0 to 15. If the open part of the bin is too short for the frame, x1 comes out below x0,
// which the caller has to check.
Box2 StripState::allowedRange(std::int32_t i, std::int32_t f, std::int32_t bin) const {
    const Box2& b = model_->frame(i, f).bounds;
    const StripBin& in = model_->bins[bin];
    const double end = std::min(in.x0 + in.length, length_);
    return {in.x0 - b.x0, -b.y0, (bin == limitBin_ ? std::min(end, limitEnd_) : end) - b.x1,
            in.width - b.y1};
}

// The first bin counts even when the strip has no length, so the result is at least 1.
std::int32_t StripState::openBins() const {
    std::int32_t n = 1;
    while (n < static_cast<std::int32_t>(model_->bins.size()) && model_->bins[n].x0 < length_)
        ++n;
    return n;
}

// Maps u from 0 to 1 to an open bin in proportion to the area the strip's length leaves in it.
// With areas 1000 and 500, u = 0.5 gives 750 and so bin 0, and u = 0.8 gives 1200 and so bin 1.
std::int32_t StripState::binByArea(double u) const {
    const std::int32_t n = openBins();
    const auto held = [&](std::int32_t k) {
        const StripBin& b = model_->bins[k];
        return std::max(0.0, std::min(b.length, length_ - b.x0)) * b.width;
    };
    double total = 0.0;
    for (std::int32_t k = 0; k < n; ++k)
        total += held(k);
    double at = u * total;
    for (std::int32_t k = 0; k < n; ++k) {
        at -= held(k);
        if (at < 0) return k;
    }
    // Reached for u = 1, for an open area of zero, or when rounding leaves a small rest.
    return n - 1;
}

double StripState::wallTerm(std::int32_t i, const ShapeFrame& f, Vec2 t, bool weighted) const {
    const std::vector<double>& walls = model_->walls;
    const auto count = static_cast<std::int32_t>(walls.size());
    if (count == 0) return 0.0;
    const double x0 = t.x + f.bounds.x0, x1 = t.x + f.bounds.x1;
    double total = 0.0;
    const ShapeModel& shape = model_->shape(i);
    // The depth at a wall is the shorter way off it: an item from 4 to 10 across a wall at 6 has
    // depth 2. A wall that just touches an end is not straddled, so the depth is positive. Several
    // walls add up.
    for (std::int32_t k = model_->wallsBefore(x0); k < count && walls[k] < x1; ++k) {
        const double s = acrossWall(shape, f, std::min(walls[k] - x0, x1 - walls[k]));
        total += weighted ? wallWeight_[static_cast<std::size_t>(i) * count + k] * s : s;
    }
    return total;
}

// The unweighted score of item i in a trial pose against item j where it lies now. The pose of i
// comes from the caller, but j's pose and box are read from the state and must agree. Counters and
// scratch buffers are written, so one state cannot score from two threads at once.
double StripState::pairScore(std::int32_t i, const ShapeFrame& fi, Vec2 ti, std::int32_t j,
                             const Cutoff* cutoff) {
    const ShapeFrame& fj = model_->frame(j, poses_[j].frame);
    const Vec2 tj = poses_[j].t;
    // Items on two sides of a wall lie on sheets of their own: their regions may meet.
    if (!model_->walls.empty() && model_->apartByWall(ti.x + fi.bounds.x0, ti.x + fi.bounds.x1,
                                                      tj.x + fj.bounds.x0, tj.x + fj.bounds.x1))
        return 0.0;
    ++collisionQueries;
    const double eps = std::max(model_->shape(i).epsilon, model_->shape(j).epsilon);
    const double reach = 20.0 * eps;
    const std::size_t m = fj.poleX.size();
    const double* bx = fj.poleX.data();
    const double* by = fj.poleY.data();
    const double* br = fj.poleR.data();
    // Only pairs whose regions overlap are scored: surely so when two of their largest poles
    // overlap, else the region test decides.
    bool deep = false;
    const std::size_t quickA = std::min<std::size_t>(kQuickPoles, fi.poles.size());
    const std::size_t quickB = std::min<std::size_t>(kQuickPoles, m);
    for (std::size_t p = 0; p < quickA && !deep; ++p) {
        const Circle& a = fi.poles[p];
        // The poles of i are shifted into j's own coordinates, so j's arrays can be used as
        // stored.
        const double ax = a.c.x + ti.x - tj.x, ay = a.c.y + ti.y - tj.y;
        for (std::size_t k = 0; k < quickB && !deep; ++k) {
            const double dx = ax - bx[k], dy = ay - by[k], r = a.r + br[k];
            // Squared distances save the root. Circles that merely touch do not count: radii 2 and
            // 3 with offsets 3 and 4 give 25 < 25, which is false.
            deep = dx * dx + dy * dy < r * r;
        }
    }
    if (!deep && !framesCollide(fi, ti, fj, tj, scratch_)) return 0.0;
    PoleScoreQuery q;
    q.a = {fi.poleX.data(), fi.poleY.data(), fi.poleR.data(), fi.poles.size(), fi.poleX.size()};
    q.b = {bx, by, br, fj.poles.size(), m};
    q.ax = ti.x;
    q.ay = ti.y;
    q.bx = tj.x;
    q.by = tj.y;
    const Box2& bj = boxes_[j];
    q.bx0 = bj.x0;
    q.by0 = bj.y0;
    q.bx1 = bj.x1;
    q.by1 = bj.y1;
    q.bRadiusMax = fj.poleRMax;
    q.eps = eps;
    q.reach = reach;
    // Pairs of large shapes weigh more, so that small items make way.
    q.pairScale = std::sqrt(model_->shape(i).scale * model_->shape(j).scale);
    // Only cost passes a cutoff. move and setPoses store the score in the matrix and so need it in
    // full.
    if (cutoff) {
        q.bounded = true;
        q.total = cutoff->total;
        q.weight = cutoff->weight;
        q.bound = cutoff->bound;
        q.checkEvery = kCutoffPoles;
    }
    return poleScore_(q);
}

// Writes byX_ and xRank_ together to keep them inverse. The row that item i held before is left as
// it was, so the caller must refill it.
void StripState::writeBoxRow(std::size_t k, std::int32_t i) {
    const Box2& b = boxes_[i];
    boxX0_[k] = b.x0;
    boxY0_[k] = b.y0;
    boxX1_[k] = b.x1;
    boxY1_[k] = b.y1;
    byX_[k] = i;
    xRank_[i] = static_cast<std::int32_t>(k);
}

void StripState::sortBoxes() {
    std::iota(byX_.begin(), byX_.end(), 0);
    // Ties in x0 are broken by item number to make the order definite.
    std::sort(byX_.begin(), byX_.end(), [&](std::int32_t a, std::int32_t b) {
        return boxes_[a].x0 < boxes_[b].x0 || (boxes_[a].x0 == boxes_[b].x0 && a < b);
    });
    for (std::size_t k = 0; k < byX_.size(); ++k)
        writeBoxRow(k, byX_[k]);
}

void StripState::setBox(std::int32_t i, const Box2& b) {
    // Must come first, since writeBoxRow reads the box from boxes_.
    boxes_[i] = b;
    // The rows between the box's old place and its new one move up or down by one.
    auto k = static_cast<std::size_t>(xRank_[i]);
    // An insertion step, at most one of the two loops doing any work. With left ends 1, 3, 5, 7
    // and the last box moved to 2, the rows of 5 and 3 shift up by one and the box lands in row 1.
    // Boxes with equal left ends may end up in another order than after sortBoxes, which does no
    // harm because itemsMeeting sorts its result by item.
    while (k > 0 && boxX0_[k - 1] > b.x0) {
        writeBoxRow(k, byX_[k - 1]);
        --k;
    }
    while (k + 1 < byX_.size() && boxX0_[k + 1] < b.x0) {
        writeBoxRow(k, byX_[k + 1]);
        ++k;
    }
    writeBoxRow(k, i);
}

std::size_t StripState::itemsMeeting(const Box2& b) {
    // The items whose boxes meet b, in increasing order: the edge scan over the rows of the
    // boxes that begin between b's left end less the widest box (and a hair, for the rounding of
    // a box's two ends) and b's right end.
    const auto rowsEnd = boxX0_.begin() + n_;
    // With a widest box of 10 and b starting at 50, a box that begins before 40 ends before 50 and
    // cannot meet b.
    const double from = b.x0 - widestBox_ * (1.0 + 1e-9) - 1e-9 * std::abs(b.x0);
    const auto lo =
        static_cast<std::size_t>(std::lower_bound(boxX0_.begin(), rowsEnd, from) - boxX0_.begin());
    const auto hi = static_cast<std::size_t>(std::upper_bound(boxX0_.begin() + lo, rowsEnd, b.x1) -
                                             boxX0_.begin());
    EdgeScanQuery q;
    q.x0 = boxX0_.data() + lo;
    q.y0 = boxY0_.data() + lo;
    q.x1 = boxX1_.data() + lo;
    q.y1 = boxY1_.data() + lo;
    // The rows past hi in the last block begin right of b (or are padding): they meet nothing.
    q.padded = (hi - lo + kEdgeBlock - 1) / kEdgeBlock * kEdgeBlock;
    q.cx0 = b.x0;
    q.cy0 = b.y0;
    q.cx1 = b.x1;
    q.cy1 = b.y1;
    const std::size_t count = edgesMeetingBox(q, near_.data());
    // Turns row numbers into item numbers and sorts them by insertion in the same buffer: slots
    // before u already hold items, those from u on still hold rows. The fixed order keeps sums of
    // scores independent of how the rows happen to be arranged.
    for (std::size_t u = 0; u < count; ++u) {
        const std::int32_t j = byX_[lo + static_cast<std::size_t>(near_[u])];
        std::size_t at = u;
        while (at > 0 && near_[at - 1] > j) {
            near_[at] = near_[at - 1];
            --at;
        }
        near_[at] = j;
    }
    return count;
}

// The weighted cost of a trial pose against the others as they lie now; the layout stays as it is.
// Terms are not negative, so once the sum passes the bound the partial sum is returned. Such a
// result says only that the cost is above the bound and must not be taken as the cost itself.
double StripState::cost(std::int32_t i, const ItemPose& pose, double bound) {
    ++evaluations;
    const ShapeFrame& f = model_->frame(i, pose.frame);
    // Collisions go by the frame's box, whereas walls and the limits of the strip go by its
    // bounds.
    const Box2 b = shifted(f.box, pose.t);
    double total = wallTerm(i, f, pose.t, true);
    if (total > bound) return total;
    const double* w = &weight_[static_cast<std::size_t>(i) * n_];
    std::size_t count = itemsMeeting(b);
    // With a bound, the likeliest large terms first (weight times the boxes' common area), so
    // that a sample that cannot win is given up after fewer pairs.
    if (bound < std::numeric_limits<double>::max()) {
        // Sorts in place: kept never runs ahead of u, so no entry is overwritten before it is
        // read, and item i itself falls out. A weight of 2 on a common area of 3 by 4 gives key 24
        // and goes before a weight of 5 on 2 by 2 with key 20.
        std::size_t kept = 0;
        for (std::size_t u = 0; u < count; ++u) {
            const std::int32_t j = near_[u];
            if (j == i) continue;
            const Box2& c = boxes_[j];
            const double key = w[j] * (std::min(b.x1, c.x1) - std::max(b.x0, c.x0)) *
                               (std::min(b.y1, c.y1) - std::max(b.y0, c.y0));
            std::size_t at = kept++;
            while (at > 0 && nearKey_[at - 1] < key) {
                near_[at] = near_[at - 1];
                nearKey_[at] = nearKey_[at - 1];
                --at;
            }
            near_[at] = j;
            nearKey_[at] = key;
        }
        count = kept;
    }
    for (std::size_t u = 0; u < count; ++u) {
        const std::int32_t j = near_[u];
        if (j == i) continue;
        // Carries the sum so far, so that the bound applies to the whole cost and not to this pair
        // alone.
        const Cutoff cutoff{total, w[j], bound};
        const double s = pairScore(i, f, pose.t, j, &cutoff);
        if (s > 0) {
            total += w[j] * s;
            if (total > bound) return total;
        }
    }
    return total;
}

// Rebuilds boxes, scores and hits from nothing; the weights and the length stay. The boxes have to
// be complete before the first pair is scored, since pairScore reads the box of the partner.
void StripState::setPoses(const std::vector<ItemPose>& poses) {
    changedAll();
    poses_ = poses;
    for (std::int32_t i = 0; i < n_; ++i)
        boxes_[i] = shifted(model_->frame(i, poses_[i].frame).box, poses_[i].t);
    sortBoxes();
    // Scores and hits are cleared together: setPair counts changes against the old entry, so hits
    // starting from 0 need a matrix of zeros.
    std::fill(score_.begin(), score_.end(), 0.0);
    std::fill(hits_.begin(), hits_.end(), 0);
    for (std::int32_t i = 0; i < n_; ++i) {
        const ShapeFrame& f = model_->frame(i, poses_[i].frame);
        wallScore_[i] = wallTerm(i, f, poses_[i].t, false);
        for (std::int32_t j = i + 1; j < n_; ++j) {
            if (!boxesMeet(boxes_[i], boxes_[j])) continue;
            setPair(i, j, pairScore(i, f, poses_[i].t, j));
        }
    }
}

namespace {

// Stamps of saves, unique over every state of the process.
std::atomic<std::uint64_t> lastStamp{0};

// Rows and columns `items` of the symmetric n x n matrix `from` into the symmetric `to`: where a
// row's entry differs (bit for bit), it and its column's entry, so that the column, read across
// the rows, is written only where it changes.
void copyRowsAndColumns(const std::vector<std::int32_t>& items, const std::vector<double>& from,
                        std::vector<double>& to, std::int32_t n) {
    // Requires that both matrices already agree outside the listed rows and columns, as nothing
    // else is copied.
    for (const std::int32_t i : items) {
        const double* a = &from[static_cast<std::size_t>(i) * n];
        double* b = &to[static_cast<std::size_t>(i) * n];
        if (n < kManyItems) {
            for (std::int32_t j = 0; j < n; ++j)
                b[j] = to[static_cast<std::size_t>(j) * n + i] = a[j];
            continue;
        }
        // Looking at the row alone suffices because `to` is symmetric: where the row's entry is
        // equal, the column's is too.
        for (std::int32_t j = 0; j < n; ++j)
            if (std::bit_cast<std::uint64_t>(a[j]) != std::bit_cast<std::uint64_t>(b[j])) {
                b[j] = a[j];
                to[static_cast<std::size_t>(j) * n + i] = a[j];
            }
    }
}

}  // namespace

// The flag keeps an item from entering the list twice. With 100 items the 26th change switches to
// a whole copy.
void StripState::changedIn(Tracked& t, std::int32_t i) const {
    if (t.all || t.flag[i]) return;
    t.flag[i] = 1;
    t.list.push_back(i);
    // Past a quarter of the items a whole copy costs about as much.
    if (t.list.size() * 4 > static_cast<std::size_t>(n_)) t.all = true;
}

void StripState::changed(std::int32_t i) {
    for (Tracked& t : tracked_)
        changedIn(t, i);
}

void StripState::changedAll() {
    for (Tracked& t : tracked_)
        t.all = true;
}

// Address and stamp must both match. If another state has saved into the same snapshot since, its
// stamp has changed and the list of changes here no longer describes the difference. Stamp 0
// matches nothing.
StripState::Tracked* StripState::trackedOf(const Snapshot& s) const {
    for (Tracked& t : tracked_)
        if (t.at == &s && s.stamp != 0 && t.stamp == s.stamp) return &t;
    return nullptr;
}

// Resets just the flags in the list, which is cheaper than clearing all, and gives the flags their
// size on first use.
void StripState::clearTracked(Tracked& t) const {
    for (const std::int32_t i : t.list)
        t.flag[i] = 0;
    t.list.clear();
    t.flag.resize(static_cast<std::size_t>(n_), 0);
    t.all = false;
}

// The weights are not part of a snapshot, so what the search has learned about hard pairs survives
// a restore.
void StripState::save(Snapshot& to) const {
    Tracked* t = trackedOf(to);
    if (t && !t->all) {
        to.length = length_;
        for (const std::int32_t i : t->list) {
            to.poses[i] = poses_[i];
            to.boxes[i] = boxes_[i];
            to.wallScore[i] = wallScore_[i];
        }
        copyRowsAndColumns(t->list, score_, to.score, n_);
        // Copied whole even here, because moving one item also changes the hit counts of partners
        // that are not in the list.
        to.hits = hits_;
    } else {
        to.length = length_;
        to.poses = poses_;
        to.boxes = boxes_;
        to.score = score_;
        to.wallScore = wallScore_;
        to.hits = hits_;
        // Two snapshots are followed at a time. Saving to a further one takes over a slot in turn,
        // and the snapshot that loses its slot is copied whole next time.
        if (!t) {
            t = &tracked_[nextTracked_];
            nextTracked_ = (nextTracked_ + 1) % 2;
        }
    }
    to.stamp = ++lastStamp;
    t->at = &to;
    t->stamp = to.stamp;
    clearTracked(*t);
}

void StripState::restore(const Snapshot& from) {
    Tracked* t = trackedOf(from);
    if (t && !t->all) {
        length_ = from.length;
        for (const std::int32_t i : t->list) {
            poses_[i] = from.poses[i];
            // Goes through setBox so that the sorted columns follow; the full copy below sorts
            // them anew instead.
            setBox(i, from.boxes[i]);
            wallScore_[i] = from.wallScore[i];
        }
        copyRowsAndColumns(t->list, from.score, score_, n_);
        hits_ = from.hits;
        // What changed here now differs from the other snapshot too.
        for (Tracked& other : tracked_) {
            if (&other == t) continue;
            for (const std::int32_t i : t->list)
                changedIn(other, i);
        }
    } else {
        length_ = from.length;
        poses_ = from.poses;
        boxes_ = from.boxes;
        sortBoxes();
        score_ = from.score;
        wallScore_ = from.wallScore;
        hits_ = from.hits;
        changedAll();
    }
    // Comes last: the other slot has to receive this list before it is emptied. Now the state
    // equals the snapshot, so nothing is left to track for it.
    if (t) clearTracked(*t);
}

// Hits change only when a score crosses zero: 0 to 0.7 adds one to both items, 0.7 to 0.2 adds
// nothing, and 0.2 to 0 takes one off. Callers pass two different items and have marked i as
// changed; j needs no mark, since its entry is copied as part of i's column.
void StripState::setPair(std::int32_t i, std::int32_t j, double s) {
    double& at = score_[i * n_ + j];
    if ((at > 0) != (s > 0)) {
        const std::int32_t change = s > 0 ? 1 : -1;
        hits_[i] += change;
        hits_[j] += change;
    }
    at = score_[j * n_ + i] = s;
}

void StripState::clearMoved() {
    for (const std::int32_t i : movedList_)
        movedFlag_[i] = 0;
    movedList_.clear();
}

// Commits a pose whose scores the caller has already computed, without scoring again. The row must
// hold one unweighted score per item against the present poses; the entry for i itself is ignored.
// Unlike move, it does not enter the item in the moved list.
void StripState::setRow(std::int32_t i, const ItemPose& pose, double wallScore, const double* row) {
    changed(i);
    poses_[i] = pose;
    setBox(i, shifted(model_->frame(i, pose.frame).box, pose.t));
    wallScore_[i] = wallScore;
    for (std::int32_t j = 0; j < n_; ++j) {
        if (j == i) continue;
        setPair(i, j, row[j]);
    }
}

void StripState::move(std::int32_t i, const ItemPose& pose) {
    changed(i);
    if (!movedFlag_[i]) {
        movedFlag_[i] = 1;
        movedList_.push_back(i);
    }
    poses_[i] = pose;
    const ShapeFrame& f = model_->frame(i, pose.frame);
    setBox(i, shifted(f.box, pose.t));
    // Stored without weights, like the pair scores, so that a change of weights does not
    // invalidate it.
    wallScore_[i] = wallTerm(i, f, pose.t, false);
    const Box2& b = boxes_[i];
    if (n_ < kManyItems) {
        for (std::int32_t j = 0; j < n_; ++j) {
            if (j == i) continue;
            setPair(i, j, boxesMeet(b, boxes_[j]) ? pairScore(i, f, pose.t, j) : 0.0);
        }
        return;
    }
    // The pairs whose boxes no longer meet score 0 (the others were 0 already), and those that
    // meet are scored: the same scores, without touching the column of every pair.
    const double* row = &score_[static_cast<std::size_t>(i) * n_];
    // Must run besides the loop below, which visits only boxes that meet and would leave old
    // collisions standing.
    for (std::int32_t j = 0; j < n_; ++j)
        if (row[j] != 0.0 && j != i && !boxesMeet(b, boxes_[j])) setPair(i, j, 0.0);
    const std::size_t count = itemsMeeting(b);
    for (std::size_t u = 0; u < count; ++u) {
        const std::int32_t j = near_[u];
        if (j != i) setPair(i, j, pairScore(i, f, pose.t, j));
    }
}

// Uses the stored pair scores and so scores no pair again. The wall term is computed anew because
// its stored value is a sum over walls that may have different weights: scores 2 and 3 with
// weights 1 and 2 give 8, which the stored 5 cannot tell.
double StripState::weightedRow(std::int32_t i) const {
    double total =
        wallScore_[i] > 0 ? wallTerm(i, model_->frame(i, poses_[i].frame), poses_[i].t, true) : 0.0;
    for (std::int32_t j = 0; j < n_; ++j)
        total += weight_[i * n_ + j] * score_[i * n_ + j];
    return total;
}

double StripState::totalScore() const {
    double total = 0.0;
    for (std::int32_t i = 0; i < n_; ++i)
        total += wallScore_[i];
    // Takes the pairs with j above i so that a pair counts once; a row without hits is left at
    // once by the loop condition.
    for (std::int32_t i = 0; i < n_; ++i)
        for (std::int32_t j = i + 1; hits_[i] > 0 && j < n_; ++j)
            total += score_[i * n_ + j];
    return total;
}

double StripState::weightedTotal() const {
    double total = 0.0;
    for (std::int32_t i = 0; i < n_; ++i)
        if (wallScore_[i] > 0)
            total += wallTerm(i, model_->frame(i, poses_[i].frame), poses_[i].t, true);
    for (std::int32_t i = 0; i < n_; ++i)
        for (std::int32_t j = i + 1; hits_[i] > 0 && j < n_; ++j)
            total += weight_[i * n_ + j] * score_[i * n_ + j];
    return total;
}

bool StripState::colliding(std::int32_t i) const {
    return wallScore_[i] > 0 || hits_[i] > 0;
}

// An item across walls adds one to the count, however many walls it straddles.
std::int32_t StripState::collidingPairs() const {
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < n_; ++i)
        for (std::int32_t j = i + 1; hits_[i] > 0 && j < n_; ++j)
            count += score_[i * n_ + j] > 0 ? 1 : 0;
    for (std::int32_t i = 0; i < n_; ++i)
        count += wallScore_[i] > 0 ? 1 : 0;
    return count;
}

void StripState::updateWeights() {
    double largest = 0.0;
    // The largest score among pairs and wall sums sets the scale for the rises. If it is 0, no
    // entry is positive and the divisions below are not reached.
    for (std::int32_t i = 0; i < n_; ++i)
        for (std::int32_t j = 0; hits_[i] > 0 && j < n_; ++j)
            largest = std::max(largest, score_[i * n_ + j]);
    for (const double s : wallScore_)
        largest = std::max(largest, s);
    for (std::int32_t i = 0; i < n_; ++i) {
        // A row without hits or raised weights keeps its weights at 1.
        if (hits_[i] == 0 && !raised_[i]) continue;
        // With a largest score of 4, a pair scoring 4 has its weight doubled and one scoring 1
        // gets 1.2 + 0.8 * 0.25 = 1.4 times its weight. A weight of 1.02 without collision would
        // decay to 0.969 and is held at 1.
        for (std::int32_t j = i + 1; j < n_; ++j) {
            double& w = weight_[i * n_ + j];
            const double s = score_[i * n_ + j];
            if (s > 0)
                w *= kWeightRiseLow + (kWeightRiseHigh - kWeightRiseLow) * s / largest;
            else if (w > 1.0)
                w = std::max(1.0, w * kWeightDecay);
            else
                continue;  // stays 1
            weight_[j * n_ + i] = w;
        }
    }
    // A separate pass, since a row's entries left of the diagonal are written while earlier rows
    // are handled. The flag may drop to 0 only when the whole row is back at 1.
    for (std::int32_t i = 0; i < n_; ++i) {
        if (hits_[i] == 0 && !raised_[i]) continue;
        const double* w = &weight_[static_cast<std::size_t>(i) * n_];
        raised_[i] = std::any_of(w, w + n_, [](double v) { return v > 1.0; }) ? 1 : 0;
    }
    // The weights of the walls an item straddles rise by that wall's score, the others decay.
    const std::vector<double>& walls = model_->walls;
    const auto count = static_cast<std::int32_t>(walls.size());
    for (std::int32_t i = 0; count > 0 && i < n_; ++i) {
        double* w = &wallWeight_[static_cast<std::size_t>(i) * count];
        // An empty range past the last wall, so that for an item across no wall the loop at the
        // end lets all its weights decay.
        std::int32_t from = count, to = count;
        if (wallScore_[i] > 0) {
            const ShapeFrame& f = model_->frame(i, poses_[i].frame);
            const double x0 = poses_[i].t.x + f.bounds.x0, x1 = poses_[i].t.x + f.bounds.x1;
            from = to = model_->wallsBefore(x0);
            while (to < count && walls[to] < x1)
                ++to;
            for (std::int32_t k = from; k < to; ++k) {
                const double s =
                    acrossWall(model_->shape(i), f, std::min(walls[k] - x0, x1 - walls[k]));
                w[k] *= kWeightRiseLow + (kWeightRiseHigh - kWeightRiseLow) * s / largest;
            }
        }
        for (std::int32_t k = 0; k < count; ++k)
            if (k < from || k >= to) w[k] = std::max(1.0, w[k] * kWeightDecay);
    }
}

void StripState::resetWeights() {
    std::fill(weight_.begin(), weight_.end(), 1.0);
    // Goes with weight_, as a flag of 0 promises a row of ones.
    std::fill(raised_.begin(), raised_.end(), 0);
    std::fill(wallWeight_.begin(), wallWeight_.end(), 1.0);
}

// The right end of the rightmost bounds, measured from x = 0, so gaps between bins are included.
// An empty layout gives 0.
double StripState::usedLength() const {
    double x = 0.0;
    for (std::int32_t i = 0; i < n_; ++i)
        x = std::max(x, poses_[i].t.x + model_->frame(i, poses_[i].frame).bounds.x1);
    return x;
}

}  // namespace sheetnest
