// A part's loops as its drawing drew them: vertices with the bulge of the segment that starts at
// each (0 for a straight segment, tan(sweep / 4) for an arc, positive counter-clockwise), in the
// coordinates the part was read in. The polygon that is nested approximates these loops; writers
// that can draw arcs use them instead.
#pragma once

#include <vector>

#include "geometry/point.hpp"

namespace sheetnest {

struct BulgeLoop {
    std::vector<Point> vertices;
    std::vector<double> bulges;  // one per vertex
};

struct DrawnShape {
    BulgeLoop outline;
    std::vector<BulgeLoop> holes;
};

}  // namespace sheetnest
