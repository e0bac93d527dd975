#include "search/strip/strip_start.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

namespace sheetnest {

namespace {

// The lowest candidate of each axis: a frame's bounds on the strip's edge.
constexpr double kEdge = std::numeric_limits<double>::lowest();
// Halvings of the drop from a free position to the blocked one below it.
constexpr std::int32_t kDropSteps = 10;

// One bin's placed items, by the left ends of their boxes, and its candidate x: kEdge and the
// right end of every box (a hair off it), ascending.
struct BinIndex {
    std::vector<double> x0s;          // the boxes' left ends, ascending
    std::vector<std::int32_t> items;  // the placed index of each, in that order
    std::vector<double> xs;
    double widest = 0.0;  // the widest box placed
};

// For one bin and one frame of a shape: the candidate x still worth a test, ascending. A
// candidate drops out once every one of its y was blocked; it comes back when a box is placed
// across its x range, the only way it can gain a y (placing more never frees a position).
struct Alive {
    bool made = false;
    std::vector<double> xs;
};

// Inserts the values of `add` (ascending) into `into` (ascending), each once.
void mergeInto(std::vector<double>& into, const std::vector<double>& add,
               std::vector<double>& scratch) {
    scratch.clear();
    std::set_union(into.begin(), into.end(), add.begin(), add.end(), std::back_inserter(scratch));
    into.swap(scratch);
}

}  // namespace

std::vector<ItemPose> bottomLeftStart(const StripModel& model) {
    const std::int32_t n = model.itemCount();
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return model.shape(a).area > model.shape(b).area;
    });
    double largest = model.width;
    for (const ShapeModel& s : model.shapes)
        largest = std::max(largest, s.size);
    // Positions are a hair off the boxes they come from, so that neighbours never touch.
    const double gap = 1e-7 * largest;

    std::vector<ItemPose> poses(static_cast<std::size_t>(n));
    std::vector<std::int32_t> placed;
    std::vector<Box2> placedBoxes;
    std::vector<std::size_t> binOf;  // of each placed item
    CollisionScratch scratch;
    scratch.reserve(model.maxVertices);
    // With walls the stretches between them are the bins, the last endless; items of two lie
    // apart by a wall, so they are not tested against each other.
    std::vector<StripBin> bins = model.bins;
    if (!model.walls.empty()) {
        bins.clear();
        double x = 0.0;
        for (const double w : model.walls) {
            bins.push_back({x, w - x, model.width});
            x = w;
        }
        bins.push_back({x, std::numeric_limits<double>::infinity(), model.width});
    }
    const std::size_t shapeCount = model.shapes.size();
    std::size_t maxFrames = 0;
    for (const ShapeModel& s : model.shapes)
        maxFrames = std::max(maxFrames, s.frames.size());
    std::vector<BinIndex> index(bins.size());
    for (BinIndex& b : index)
        b.xs.push_back(kEdge);
    std::vector<Alive> alive(bins.size() * shapeCount * maxFrames);
    const auto aliveOf = [&](std::size_t bin, std::size_t shape, std::size_t frame) -> Alive& {
        return alive[(bin * shapeCount + shape) * maxFrames + frame];
    };
    std::vector<std::int32_t> left(shapeCount, 0);  // items of each shape still to place
    for (std::int32_t i = 0; i < n; ++i)
        ++left[static_cast<std::size_t>(model.shapeOf[i])];
    std::vector<double> ys, revived, merged;

    std::int32_t blocker = -1;  // the item that blocked the last position tested
    // Whether the box `b` of frame `fr` moved by `t` in bin `k` meets a placed item.
    const auto blocked = [&](std::size_t k, const ShapeFrame& fr, Vec2 t, const Box2& b) {
        const auto collides = [&](std::int32_t q) {
            if (!boxesMeet(b, placedBoxes[q])) return false;
            const ItemPose& p = poses[placed[q]];
            return framesCollide(fr, t, model.frame(placed[q], p.frame), p.t, scratch);
        };
        const BinIndex& bi = index[k];
        // The item that blocked the last position often blocks the next one too.
        if (blocker >= 0 && binOf[blocker] == k && collides(blocker)) return true;
        const auto from = std::lower_bound(bi.x0s.begin(), bi.x0s.end(), b.x0 - bi.widest);
        for (auto it = from; it != bi.x0s.end() && *it <= b.x1; ++it) {
            const std::int32_t q = bi.items[static_cast<std::size_t>(it - bi.x0s.begin())];
            if (q != blocker && collides(q)) {
                blocker = q;
                return true;
            }
        }
        return false;
    };

    for (const std::int32_t i : order) {
        const auto shape = static_cast<std::size_t>(model.shapeOf[i]);
        const std::vector<ShapeFrame>& frames = model.shape(i).frames;
        for (std::size_t k = 0; k < bins.size(); ++k) {
            const StripBin& bin = bins[k];
            const BinIndex& bi = index[k];
            // The first candidate x (ascending) at which a frame has a free position; there the
            // lowest y, and of equal ones the first frame's.
            double bestXc = std::numeric_limits<double>::infinity(), bestX = 0.0, bestY = 0.0;
            std::int32_t bestFrame = -1;
            for (std::size_t f = 0; f < frames.size(); ++f) {
                const ShapeFrame& fr = frames[f];
                Alive& a = aliveOf(k, shape, f);
                if (!a.made) {
                    a.xs = bi.xs;
                    a.made = true;
                }
                // Box corner positions: x, y is where the box's lower left corner goes.
                const double lowX = bin.x0 + fr.box.x0 - fr.bounds.x0;
                const double boxWidth = fr.box.x1 - fr.box.x0;
                const double boxHeight = fr.box.y1 - fr.box.y0;
                const double lowY = fr.box.y0 - fr.bounds.y0;
                const double reach = fr.bounds.y1 - fr.box.y0;
                std::size_t kept = 0, r = 0;
                double lastX = std::numeric_limits<double>::quiet_NaN();
                for (; r < a.xs.size(); ++r) {
                    const double xc = a.xs[r];
                    if (xc > bestXc) break;
                    const double x = std::max(xc, lowX);
                    // Candidates left of the bin's start all stand for its start: one test.
                    if (x == lastX) continue;
                    lastX = x;
                    // Further right no candidate fits in the bin's length either.
                    if (x - fr.box.x0 + fr.bounds.x1 > bin.x0 + bin.length) {
                        r = a.xs.size();
                        break;
                    }
                    // The y candidates: the strip's edge, and for every box across the frame's
                    // box at x the position just above it and the one just below it.
                    ys.assign(1, kEdge);
                    const auto from = std::lower_bound(bi.x0s.begin(), bi.x0s.end(), x - bi.widest);
                    for (auto it = from; it != bi.x0s.end() && *it <= x + boxWidth; ++it) {
                        const Box2& q =
                            placedBoxes[bi.items[static_cast<std::size_t>(it - bi.x0s.begin())]];
                        if (q.x1 < x) continue;
                        ys.push_back(q.y1 + gap);
                        ys.push_back(q.y0 - gap - boxHeight);
                    }
                    std::sort(ys.begin(), ys.end());
                    bool spent = true, found = false;  // every y blocked; a free one
                    double below = kEdge;              // the y of the last position blocked
                    const auto freeAt = [&](double y) {
                        const Vec2 t{x - fr.box.x0, y - fr.box.y0};
                        return !blocked(k, fr, t, shifted(fr.box, t));
                    };
                    for (const double yc : ys) {
                        double y = std::max(yc, lowY);
                        if (y + reach > bin.width) break;
                        if (xc == bestXc && y >= bestY) {
                            spent = false;
                            break;
                        }
                        if (!freeAt(y)) {
                            below = y;
                            continue;
                        }
                        // Down towards the position blocked below, by halves: a free position
                        // a box's top leaves above an irregular part drops onto the part.
                        if (below != kEdge)
                            for (std::int32_t step = 0; step < kDropSteps; ++step) {
                                const double mid = 0.5 * (below + y);
                                if (freeAt(mid))
                                    y = mid;
                                else
                                    below = mid;
                            }
                        if (xc == bestXc && y >= bestY) {
                            spent = false;
                            break;
                        }
                        bestXc = xc;
                        bestX = x;
                        bestY = y;
                        bestFrame = static_cast<std::int32_t>(f);
                        found = true;
                        break;
                    }
                    if (!spent || found) a.xs[kept++] = xc;
                    if (found) {
                        ++r;
                        break;
                    }
                }
                for (; r < a.xs.size(); ++r)
                    a.xs[kept++] = a.xs[r];
                a.xs.resize(kept);
            }
            if (bestFrame < 0) continue;
            const ShapeFrame& fr = frames[static_cast<std::size_t>(bestFrame)];
            poses[i] = {bestFrame, {bestX - fr.box.x0, bestY - fr.box.y0}};
            const Box2 box = shifted(fr.box, poses[i].t);
            const auto q = static_cast<std::int32_t>(placed.size());
            placedBoxes.push_back(box);
            placed.push_back(i);
            binOf.push_back(k);
            --left[shape];
            BinIndex& into = index[k];
            const auto at = std::upper_bound(into.x0s.begin(), into.x0s.end(), box.x0);
            into.items.insert(into.items.begin() + (at - into.x0s.begin()), q);
            into.x0s.insert(at, box.x0);
            into.widest = std::max(into.widest, box.x1 - box.x0);
            const double newX = box.x1 + gap;
            into.xs.insert(std::upper_bound(into.xs.begin(), into.xs.end(), newX), newX);
            // Every frame still to place gains the new candidate, and those of its candidates
            // whose x range the new box crosses come back.
            for (std::size_t s = 0; s < shapeCount; ++s) {
                if (left[s] == 0) continue;
                for (std::size_t f = 0; f < model.shapes[s].frames.size(); ++f) {
                    Alive& a = aliveOf(k, s, f);
                    if (!a.made) continue;
                    const ShapeFrame& g = model.shapes[s].frames[f];
                    const double lowX = bins[k].x0 + g.box.x0 - g.bounds.x0;
                    const double from = box.x0 - (g.box.x1 - g.box.x0);
                    revived.clear();
                    if (lowX >= from && lowX <= box.x1) revived.push_back(kEdge);
                    for (auto it = std::lower_bound(into.xs.begin(), into.xs.end(), from);
                         it != into.xs.end() && *it <= box.x1; ++it)
                        if (*it != kEdge) revived.push_back(*it);
                    revived.push_back(newX);  // right of the box, so of every other
                    mergeInto(a.xs, revived, merged);
                }
            }
            break;
        }
        // In an endless bin the last x lies right of every placed box, where the lowest position
        // always fits; the caller ends bounded bins with an endless one.
    }
    return poses;
}

}  // namespace sheetnest
