// The working state of the strip compaction search: the shapes in their orientations, where each
// item sits, the overlap score of every pair (zero exactly when the pair does not collide) and
// the guided-local-search weights on pairs.
#pragma once

#include <cstdint>
#include <vector>

#include "search/strip/pole_score.hpp"
#include "search/strip/strip_geometry.hpp"
#include "search/strip/strip_problem.hpp"

namespace sheetnest {

// One distinct shape of the problem in each orientation it may take.
struct ShapeModel {
    std::vector<ShapeFrame> frames;
    double area = 0.0;
    double size = 0.0;     // the diagonal of its unturned box
    double epsilon = 0.0;  // the overlap depth below which the score decays smoothly
    double scale = 0.0;    // the square root of its convex hull's area
};

struct ItemPose {
    std::int32_t frame = 0;  // index into the item's shape frames
    Vec2 t;                  // translation
};

// The shapes of a problem, shared by items of equal geometry and orientations.
struct StripModel {
    std::vector<ShapeModel> shapes;
    std::vector<std::int32_t> shapeOf;  // per item
    double width = 0.0;
    double totalArea = 0.0;
    double minLength = 0.0;  // no layout is shorter: the longest of the items' shortest bounds
    std::int32_t maxVertices = 0;
    double shrink = 0.0;  // of the frames' region tests, see touchShrink
    // The problem's bins, or the one endless strip; several = the items lie in bins.
    std::vector<StripBin> bins;
    bool binned = false;
    std::vector<double> binFrom;      // where each bin's share of the x axis begins (mid-gap)
    std::vector<double> binMaterial;  // the length of the bins before each, gaps left out
    double shortestItem = 0.0;        // the least length along x any item can take
    // The walls across the strip (see StripProblem::walls), increasing; none without.
    std::vector<double> walls;

    // Throws std::invalid_argument for a malformed problem or a shape that fits in no orientation.
    explicit StripModel(const StripProblem& problem);
    std::int32_t itemCount() const { return static_cast<std::int32_t>(shapeOf.size()); }
    const ShapeModel& shape(std::int32_t item) const { return shapes[shapeOf[item]]; }
    const ShapeFrame& frame(std::int32_t item, std::int32_t f) const {
        return shape(item).frames[f];
    }
    // The bin whose share of the x axis holds the centre of the bounds of frame f at t.
    std::int32_t binAt(const ShapeFrame& f, Vec2 t) const;
    // The bin that holds strip position x.
    std::int32_t binOfX(double x) const;
    // The walls left of or at x: the index of the stretch between walls that holds x.
    std::int32_t wallsBefore(double x) const;
    // Whether a wall stands between the x ranges [a0, a1] and [b0, b1] (apart from each other).
    bool apartByWall(double a0, double a1, double b0, double b1) const;
};

class StripState {
  public:
    StripState(const StripModel& model, double length);

    const StripModel& model() const { return *model_; }
    std::int32_t size() const { return n_; }
    double length() const { return length_; }
    void setLength(double length) { length_ = length; }
    // Bin `bin` taken to end at `end` (left of its own end) until another call; -1: none.
    void limitBin(std::int32_t bin, double end) {
        limitBin_ = bin;
        limitEnd_ = end;
    }
    const ItemPose& pose(std::int32_t i) const { return poses_[i]; }
    const Box2& box(std::int32_t i) const { return boxes_[i]; }

    // Places every item (the scores of all pairs are recomputed).
    void setPoses(const std::vector<ItemPose>& poses);
    const std::vector<ItemPose>& poses() const { return poses_; }
    // Where the items are and how their pairs score, without the weights: what a separation
    // iteration keeps between its passes.
    struct Snapshot {
        double length = 0.0;
        std::vector<ItemPose> poses;
        std::vector<Box2> boxes;
        std::vector<double> score;
        std::vector<double> wallScore;
        std::vector<std::int32_t> hits;
        std::uint64_t stamp = 0;  // which save made it (0: none)
    };
    // Both copy only the items that changed since the state and the snapshot last agreed, when
    // the snapshot is one of the last two this state saved or restored (else all of it).
    void save(Snapshot& to) const;
    // Back to a snapshot of this state; the weights stay as they are.
    void restore(const Snapshot& from);
    // Moves one item and recomputes its row of scores.
    void move(std::int32_t i, const ItemPose& pose);
    // The items move() was called for since the last clearMoved(), each once, in the order of
    // their first move; restore() leaves the list as it is.
    const std::vector<std::int32_t>& moved() const { return movedList_; }
    void clearMoved();
    // Item i set as another state with the same model holds it: at `pose`, with that state's
    // wall score and row of pair scores (n values; its own entry is ignored). A state that
    // started alike and takes the rows of every item the other moved is the other, bit for bit.
    void setRow(std::int32_t i, const ItemPose& pose, double wallScore, const double* row);
    double wallScoreOf(std::int32_t i) const { return wallScore_[i]; }
    const double* row(std::int32_t i) const { return &score_[static_cast<std::size_t>(i) * n_]; }

    // The translations that keep frame f of item i's bounds inside bin `bin` and the strip's
    // length (empty when x0 > x1 or y0 > y1).
    Box2 allowedRange(std::int32_t i, std::int32_t f, std::int32_t bin = 0) const;
    // The bin item i lies in (0 without bins).
    std::int32_t binOf(std::int32_t i) const {
        return model_->binned ? model_->binAt(model_->frame(i, poses_[i].frame), poses_[i].t) : 0;
    }
    // The bins that begin before the strip's length, and a bin among them drawn by the area they
    // hold within that length, for u uniform in [0, 1).
    std::int32_t openBins() const;
    std::int32_t binByArea(double u) const;

    // Weighted score of item i at `pose` against the others; stops early, returning something
    // above `bound`, once the sum exceeds it.
    double cost(std::int32_t i, const ItemPose& pose, double bound);
    double weightedRow(std::int32_t i) const;
    double score(std::int32_t i, std::int32_t j) const { return score_[i * n_ + j]; }
    // The score of item i's extent across the walls, zero exactly when it straddles none.
    double wallScore(std::int32_t i) const { return wallScore_[i]; }
    double totalScore() const;
    double weightedTotal() const;
    bool colliding(std::int32_t i) const;
    std::int32_t collidingPairs() const;
    // Raises the weights of colliding pairs (more for larger scores), lets the others decay.
    void updateWeights();
    void resetWeights();
    // The used length: the largest x any item's extent reaches.
    double usedLength() const;

    std::int64_t evaluations = 0;
    std::int64_t collisionQueries = 0;

  private:
    // A weighted total so far, the weight of the pair to come and a bound: the pair's score may
    // stop short once total + weight * score exceeds the bound, which is all a caller learns.
    struct Cutoff {
        double total;
        double weight;
        double bound;
    };
    double pairScore(std::int32_t i, const ShapeFrame& fi, Vec2 ti, std::int32_t j,
                     const Cutoff* cutoff = nullptr);
    // The score of item i in frame f at t across the walls it straddles, each weighted by the
    // item's weight of that wall when `weighted`.
    double wallTerm(std::int32_t i, const ShapeFrame& f, Vec2 t, bool weighted) const;
    // Pair (i, j) scores `s` from now on: both entries and the two items' counts of hits.
    void setPair(std::int32_t i, std::int32_t j, double s);
    void setBox(std::int32_t i, const Box2& b);
    // The items whose boxes meet b (touching counts), in increasing order, into near_; returns
    // how many.
    std::size_t itemsMeeting(const Box2& b);
    // Every item's box (boxes_) into the rows in x order.
    void sortBoxes();
    void writeBoxRow(std::size_t k, std::int32_t i);
    // For a snapshot this state last saved or restored: the items that may differ between the
    // two since (all of them when `all`).
    struct Tracked {
        const Snapshot* at = nullptr;
        std::uint64_t stamp = 0;
        bool all = true;
        std::vector<std::uint8_t> flag;
        std::vector<std::int32_t> list;
    };
    // Item i (every item) may now differ from the tracked snapshots.
    void changedIn(Tracked& t, std::int32_t i) const;
    void changed(std::int32_t i);
    void changedAll();
    Tracked* trackedOf(const Snapshot& s) const;
    // The state and t's snapshot agree.
    void clearTracked(Tracked& t) const;

    const StripModel* model_;
    std::int32_t n_;
    double length_;
    std::int32_t limitBin_ = -1;
    double limitEnd_ = 0.0;
    std::vector<ItemPose> poses_;
    std::vector<Box2> boxes_;
    // Every box's frame box is at most this wide: the boxes that meet a box begin no further left
    // than its own left end less this.
    double widestBox_ = 0.0;
    // The boxes side by side in increasing order of their left ends, followed by kEdgeBlock boxes
    // that meet none, for the scan of the items whose boxes meet a box (edge_scan.hpp) over the
    // stretch of them that may; byX_[k] is the item whose box is k-th, xRank_ the inverse. And
    // room for the items the scan finds.
    std::vector<double> boxX0_, boxY0_, boxX1_, boxY1_;
    std::vector<std::int32_t> byX_, xRank_;
    std::vector<std::int32_t> near_;
    std::vector<double> nearKey_;  // scratch of cost(): the order of near_
    std::vector<double> score_;    // n x n, symmetric
    std::vector<double> weight_;   // n x n, symmetric, >= 1
    // Per item: how many of its pair scores are above 0, and whether a weight of its row is
    // above 1. The sums and updates over all pairs pass over the rows that have neither, whose
    // terms are all 0 (and whose weights stay 1).
    std::vector<std::int32_t> hits_;
    std::vector<std::uint8_t> raised_;
    mutable Tracked tracked_[2];  // see Tracked
    mutable std::size_t nextTracked_ = 0;
    std::vector<double> wallScore_;        // per item, unweighted
    std::vector<double> wallWeight_;       // n x walls, >= 1
    std::vector<std::uint8_t> movedFlag_;  // per item: in movedList_
    std::vector<std::int32_t> movedList_;  // see moved()
    CollisionScratch scratch_;
    PoleScoreFn poleScore_ = poleScoreFn();
};

}  // namespace sheetnest
