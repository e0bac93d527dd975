#include "search/strip/strip_start.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

namespace sheetnest {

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
    std::vector<double> xs, ys;
    CollisionScratch scratch;
    scratch.reserve(model.maxVertices);
    // The first candidate of each axis stands for the lowest position a frame may take: its
    // bounds on the strip's edge (its box there too, unless the shape reaches past its extent).
    constexpr double kEdge = std::numeric_limits<double>::lowest();
    std::vector<std::int32_t> binOf;  // of each placed item
    // With walls the stretches between them are the bins, the last endless; items of two lie
    // apart by a wall, so they are not tested against each other.
    const bool walled = !model.walls.empty();
    std::vector<StripBin> bins = model.bins;
    if (walled) {
        bins.clear();
        double x = 0.0;
        for (const double w : model.walls) {
            bins.push_back({x, w - x, model.width});
            x = w;
        }
        bins.push_back({x, std::numeric_limits<double>::infinity(), model.width});
    }
    std::size_t blocker = 0;  // see below
    // A bin takes an item of a shape that found no room there only once it has taken more items:
    // per bin, how many it holds, and per bin and shape, how many it held when the shape last
    // found no room (-1: never).
    const auto binCount = static_cast<std::int32_t>(bins.size());
    std::vector<std::int32_t> held(bins.size(), 0);
    std::vector<std::int32_t> fullFor(bins.size() * model.shapes.size(), -1);
    for (const std::int32_t i : order) {
        bool done = false;
        const std::size_t shape = static_cast<std::size_t>(model.shapeOf[i]);
        for (std::int32_t k = 0; k < binCount && !done; ++k) {
            std::int32_t& full = fullFor[static_cast<std::size_t>(k) * model.shapes.size() + shape];
            if (full == held[k]) continue;
            const StripBin& bin = bins[k];
            xs.assign(1, kEdge);
            ys.assign(1, kEdge);
            for (std::size_t q = 0; q < placedBoxes.size(); ++q) {
                if (binOf[q] != k) continue;
                xs.push_back(placedBoxes[q].x1 + gap);
                ys.push_back(placedBoxes[q].y1 + gap);
            }
            std::sort(xs.begin(), xs.end());
            std::sort(ys.begin(), ys.end());
            for (const double xc : xs) {
                double bestY = 0.0, bestX = 0.0;
                std::int32_t bestFrame = -1;
                for (std::int32_t f = 0;
                     f < static_cast<std::int32_t>(model.shape(i).frames.size()); ++f) {
                    const ShapeFrame& fr = model.frame(i, f);
                    // Box corner positions: x, y is where the box's lower left corner goes.
                    const double x = std::max(xc, bin.x0 + fr.box.x0 - fr.bounds.x0);
                    if (x - fr.box.x0 + fr.bounds.x1 > bin.x0 + bin.length) continue;
                    const double low = fr.box.y0 - fr.bounds.y0;
                    const double reach = fr.bounds.y1 - fr.box.y0;
                    for (const double yc : ys) {
                        const double y = std::max(yc, low);
                        if (y + reach > bin.width) break;
                        if (bestFrame >= 0 && y >= bestY) break;
                        const Vec2 t{x - fr.box.x0, y - fr.box.y0};
                        const Box2 b = shifted(fr.box, t);
                        // The item that blocked the last position is tested first: it often
                        // blocks the next one too.
                        const auto blocks = [&](std::size_t q) {
                            if ((walled && binOf[q] != k) || !boxesMeet(b, placedBoxes[q]))
                                return false;
                            const ItemPose& p = poses[placed[q]];
                            return framesCollide(fr, t, model.frame(placed[q], p.frame), p.t,
                                                 scratch);
                        };
                        bool free = !(blocker < placed.size() && blocks(blocker));
                        for (std::size_t q = 0; q < placed.size() && free; ++q) {
                            if (q != blocker && blocks(q)) {
                                free = false;
                                blocker = q;
                            }
                        }
                        if (free) {
                            bestY = y;
                            bestX = x;
                            bestFrame = f;
                            break;
                        }
                    }
                }
                if (bestFrame >= 0) {
                    const ShapeFrame& fr = model.frame(i, bestFrame);
                    poses[i] = {bestFrame, {bestX - fr.box.x0, bestY - fr.box.y0}};
                    placedBoxes.push_back(shifted(fr.box, poses[i].t));
                    placed.push_back(i);
                    binOf.push_back(k);
                    ++held[k];
                    done = true;
                    break;
                }
            }
            if (!done) full = held[k];
        }
        // In an endless bin the last x lies right of every placed box, where the lowest position
        // always fits; the caller ends bounded bins with an endless one.
    }
    return poses;
}

}  // namespace sheetnest
