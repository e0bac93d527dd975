// Small loops and grid walks for the tests of the placement engine.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/polygon.hpp"
#include "placement/candidate_list.hpp"

namespace sheetnest::testing {

// A loop through `vertices` in the given order, with its box and area.
inline Polygon loop(const std::vector<Point>& vertices) {
    Polygon p;
    p.setPoints(static_cast<std::int32_t>(vertices.size()), vertices.data());
    return p;
}

// The axis-parallel rectangle [x0, x1] x [y0, y1], counter-clockwise from (x0, y0).
inline Polygon rectangle(double x0, double y0, double x1, double y1) {
    return loop({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

using Grid = std::vector<std::pair<double, double>>;

// The present candidates in list order.
inline Grid walk(const CandidateList& list) {
    Grid points;
    for (std::int64_t i = list.first(); i != CandidateList::npos; i = list.next(i + 1)) {
        const Point p = list.at(i);
        points.emplace_back(p.x, p.y);
    }
    return points;
}

}  // namespace sheetnest::testing
