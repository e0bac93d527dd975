// Rectangles for strip search tests, and a test of the tests' own that placed rectangles lie in
// the strip with their interiors apart.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "search/strip/strip_problem.hpp"

namespace sheetnest {
namespace strip_test {

using Loop = std::vector<Point>;

inline Loop rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline StripShape shape(Loop outline, std::vector<double> angles = {0.0},
                        std::vector<Loop> holes = {}) {
    StripShape s;
    s.outline = std::move(outline);
    s.holes = std::move(holes);
    s.anglesDeg = std::move(angles);
    return s;
}

struct PlacedRect {
    double x0, y0, x1, y1;
};

// The box of an item's placed outline, from its placement alone.
inline PlacedRect placedBox(const StripShape& s, const StripPlacement& p) {
    PlacedRect r{1e300, 1e300, -1e300, -1e300};
    const double a = p.angleDeg * 3.141592653589793 / 180.0;
    for (const Point& q : s.outline) {
        const double x = std::round(std::cos(a)) * q.x - std::round(std::sin(a)) * q.y + p.dx;
        const double y = std::round(std::sin(a)) * q.x + std::round(std::cos(a)) * q.y + p.dy;
        r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x), std::max(r.y1, y)};
    }
    return r;
}

// For problems of rectangles turned by quarter turns only: inside the strip, interiors apart.
inline void expectRectanglesApart(const StripProblem& problem, const StripLayout& layout) {
    const double tol = 1e-9 * std::max(problem.width, layout.length);
    std::vector<PlacedRect> boxes;
    double reach = 0.0;
    for (std::size_t i = 0; i < problem.items.size(); ++i) {
        boxes.push_back(placedBox(problem.items[i], layout.items[i]));
        const PlacedRect& b = boxes.back();
        EXPECT_GE(b.x0, -tol);
        EXPECT_GE(b.y0, -tol);
        EXPECT_LE(b.y1, problem.width + tol);
        reach = std::max(reach, b.x1);
    }
    EXPECT_NEAR(reach, layout.length, tol);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const double w =
                std::min(boxes[i].x1, boxes[j].x1) - std::max(boxes[i].x0, boxes[j].x0);
            const double h =
                std::min(boxes[i].y1, boxes[j].y1) - std::max(boxes[i].y0, boxes[j].y0);
            EXPECT_FALSE(w > tol && h > tol) << "items " << i << " and " << j << " overlap";
        }
}

}  // namespace strip_test
}  // namespace sheetnest
