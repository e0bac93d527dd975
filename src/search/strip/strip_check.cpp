#include "search/strip/strip_check.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "search/strip/strip_geometry.hpp"

namespace sheetnest {

Point stripPlace(const StripPlacement& placement, const Point& p) {
    const Vec2 r = stripOrient(placement.angleDeg, {p.x, p.y});
    return {r.x + placement.dx, r.y + placement.dy};
}

namespace {

// Whether a wall stands between the x ranges [a0, a1] and [b0, b1], within tol.
bool apartByWall(const std::vector<double>& walls, double a0, double a1, double b0, double b1,
                 double tol) {
    const double left = a1 <= b0 + tol ? a1 : b1, right = a1 <= b0 + tol ? b0 : a0;
    if (!(left <= right + tol)) return false;
    const auto at = std::lower_bound(walls.begin(), walls.end(), left - tol);
    return at != walls.end() && *at <= right + tol;
}

}  // namespace

bool stripLayoutFeasible(const StripProblem& problem, const StripLayout& layout, std::string* why) {
    const auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    const std::size_t n = problem.items.size();
    if (layout.items.size() != n) return fail("the layout has a different number of items");
    const double tol = 1e-9 * std::max(problem.width, layout.length);
    // Twice the search's shrink: what the search let touch passes, deeper overlap does not.
    const double shrink = 2.0 * touchShrink(problemScale(problem));
    std::vector<ShapeFrame> frames;
    frames.reserve(n);
    std::vector<double> x0, x1;  // each item's extent along the strip
    std::int32_t maxVertices = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const StripShape& s = problem.items[i];
        const StripPlacement& p = layout.items[i];
        const std::vector<double> angles =
            s.anglesDeg.empty() ? std::vector<double>{0.0} : s.anglesDeg;
        if (std::find(angles.begin(), angles.end(), p.angleDeg) == angles.end())
            return fail("item " + std::to_string(i) + " has an orientation it may not take");
        frames.push_back(makeFrame(s, p.angleDeg, {}, shrink));
        const Box2 b = shifted(frames.back().bounds, {p.dx, p.dy});
        if (!std::isfinite(b.x0 + b.x1 + b.y0 + b.y1) || b.x0 < -tol || b.y0 < -tol ||
            b.y1 > problem.width + tol || b.x1 > layout.length + tol)
            return fail("item " + std::to_string(i) + " leaves the strip");
        const auto inside = [&](const StripBin& bin) {
            return b.x0 >= bin.x0 - tol && b.x1 <= bin.x0 + bin.length + tol &&
                   b.y1 <= bin.width + tol;
        };
        if (!problem.bins.empty() && std::none_of(problem.bins.begin(), problem.bins.end(), inside))
            return fail("item " + std::to_string(i) + " lies in no bin");
        for (const double w : problem.walls)
            if (b.x0 < w - tol && b.x1 > w + tol)
                return fail("item " + std::to_string(i) + " lies across a wall");
        x0.push_back(b.x0);
        x1.push_back(b.x1);
        maxVertices = std::max(maxVertices, frames.back().count());
    }
    CollisionScratch scratch;
    scratch.reserve(maxVertices);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const StripPlacement& a = layout.items[i];
            const StripPlacement& b = layout.items[j];
            // Items on the two sides of a wall never meet, whatever their regions do.
            if (apartByWall(problem.walls, x0[i], x1[i], x0[j], x1[j], tol)) continue;
            if (framesCollide(frames[i], {a.dx, a.dy}, frames[j], {b.dx, b.dy}, scratch))
                return fail("items " + std::to_string(i) + " and " + std::to_string(j) +
                            " overlap");
        }
    return true;
}

}  // namespace sheetnest
