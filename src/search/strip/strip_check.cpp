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

struct StripChecker::Work {
    double shrink = 0.0;
    // Per item, per orientation of its list (one of angle 0 when it lists none): the frame, made
    // when first asked for.
    std::vector<std::vector<std::unique_ptr<ShapeFrame>>> made;
    CollisionScratch scratch;
    // Work space of a test.
    std::vector<const ShapeFrame*> frames;
    std::vector<double> x0, x1;  // each item's extent along the strip
    std::vector<double> boxX0, boxX1;
    std::vector<std::size_t> byX;
};

StripChecker::StripChecker(const StripProblem& problem)
    : problem_(&problem), work_(std::make_unique<Work>()) {
    // Twice the search's shrink: what the search let touch passes, deeper overlap does not.
    work_->shrink = 2.0 * touchShrink(problemScale(problem));
    work_->made.resize(problem.items.size());
    for (std::size_t i = 0; i < problem.items.size(); ++i)
        work_->made[i].resize(std::max<std::size_t>(problem.items[i].anglesDeg.size(), 1));
}

StripChecker::~StripChecker() = default;

bool StripChecker::feasible(const StripLayout& layout, std::string* why) {
    const auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    const StripProblem& problem = *problem_;
    Work& w = *work_;
    const std::size_t n = problem.items.size();
    if (layout.items.size() != n) return fail("the layout has a different number of items");
    const double tol = 1e-9 * std::max(problem.width, layout.length);
    w.frames.clear();
    w.x0.clear();
    w.x1.clear();
    w.boxX0.clear();
    w.boxX1.clear();
    std::int32_t maxVertices = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const StripShape& s = problem.items[i];
        const StripPlacement& p = layout.items[i];
        std::size_t k = 0;
        if (!s.anglesDeg.empty()) {
            k = static_cast<std::size_t>(
                std::find(s.anglesDeg.begin(), s.anglesDeg.end(), p.angleDeg) -
                s.anglesDeg.begin());
            if (k == s.anglesDeg.size())
                return fail("item " + std::to_string(i) + " has an orientation it may not take");
        } else if (p.angleDeg != 0.0) {
            return fail("item " + std::to_string(i) + " has an orientation it may not take");
        }
        std::unique_ptr<ShapeFrame>& made = w.made[i][k];
        if (!made) made = std::make_unique<ShapeFrame>(makeFrame(s, p.angleDeg, {}, w.shrink));
        const ShapeFrame& frame = *made;
        w.frames.push_back(&frame);
        const Box2 b = shifted(frame.bounds, {p.dx, p.dy});
        if (!std::isfinite(b.x0 + b.x1 + b.y0 + b.y1) || b.x0 < -tol || b.y0 < -tol ||
            b.y1 > problem.width + tol || b.x1 > layout.length + tol)
            return fail("item " + std::to_string(i) + " leaves the strip");
        const auto inside = [&](const StripBin& bin) {
            return b.x0 >= bin.x0 - tol && b.x1 <= bin.x0 + bin.length + tol &&
                   b.y1 <= bin.width + tol;
        };
        if (!problem.bins.empty() && std::none_of(problem.bins.begin(), problem.bins.end(), inside))
            return fail("item " + std::to_string(i) + " lies in no bin");
        for (const double wall : problem.walls)
            if (b.x0 < wall - tol && b.x1 > wall + tol)
                return fail("item " + std::to_string(i) + " lies across a wall");
        w.x0.push_back(b.x0);
        w.x1.push_back(b.x1);
        const Box2 box = shifted(frame.box, {p.dx, p.dy});
        w.boxX0.push_back(box.x0);
        w.boxX1.push_back(box.x1);
        maxVertices = std::max(maxVertices, frame.count());
    }
    w.scratch.reserve(maxVertices);
    const auto overlap = [&](std::size_t i, std::size_t j) {
        const StripPlacement& a = layout.items[i];
        const StripPlacement& b = layout.items[j];
        // Items on the two sides of a wall never meet, whatever their regions do.
        if (apartByWall(problem.walls, w.x0[i], w.x1[i], w.x0[j], w.x1[j], tol)) return false;
        return framesCollide(*w.frames[i], {a.dx, a.dy}, *w.frames[j], {b.dx, b.dy}, w.scratch);
    };
    // Regions whose boxes do not overlap along the strip do not meet: the items in the order of
    // their boxes' left ends, each against those that begin before its box ends.
    w.byX.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        w.byX[i] = i;
    std::sort(w.byX.begin(), w.byX.end(), [&](std::size_t a, std::size_t b) {
        return w.boxX0[a] < w.boxX0[b] || (w.boxX0[a] == w.boxX0[b] && a < b);
    });
    bool any = false;
    for (std::size_t u = 0; u < n && !any; ++u) {
        const std::size_t i = w.byX[u];
        for (std::size_t v = u + 1; v < n && w.boxX0[w.byX[v]] <= w.boxX1[i] && !any; ++v) {
            const std::size_t j = w.byX[v];
            any = i < j ? overlap(i, j) : overlap(j, i);
        }
    }
    if (!any) return true;
    // The first overlapping pair in the items' order, to name it.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (w.boxX0[j] <= w.boxX1[i] && w.boxX0[i] <= w.boxX1[j] && overlap(i, j))
                return fail("items " + std::to_string(i) + " and " + std::to_string(j) +
                            " overlap");
    return fail("two items overlap");
}

bool stripLayoutFeasible(const StripProblem& problem, const StripLayout& layout, std::string* why) {
    return StripChecker(problem).feasible(layout, why);
}

}  // namespace sheetnest
