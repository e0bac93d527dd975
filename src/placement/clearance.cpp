/*
 * Settles whether two clearances overlap, trying their outlines first and then each outline
 * against the other's holes.
 */
#include "placement/clearance.hpp"

#include "placement/tolerances.hpp"

namespace sheetnest {

bool holeHoldsLoop(const Polygon& hole, const Polygon& loop) {
    return hole.containsAllVertices(loop) && !loopEdgesMeet(hole, loop);
}

bool clearancesApart(const Part& a, const Part& b, double touch) {
    if (loopsApart(a.outLoop, b.outLoop, touch)) return true;
    // `touch` plays no part in the hole tests, and one hole must take the whole outline.
    for (const Polygon& hole : a.innerLoops) {
        if (holeHoldsLoop(hole, b.outLoop)) return true;
    }
    for (const Polygon& hole : b.innerLoops) {
        if (holeHoldsLoop(hole, a.outLoop)) return true;
    }
    return false;
}

}  // namespace sheetnest
