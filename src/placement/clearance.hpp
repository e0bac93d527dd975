// The tests of placement with a spacing between parts: two parts keep the spacing when their
// clearances (Job::clearances) are apart, by tests that let nothing through that overlaps.
#pragma once

#include "geometry/part.hpp"
#include "geometry/polygon.hpp"

namespace sheetnest {

// True when `loop` lies wholly inside `hole`: every vertex inside and no edges meeting (touching
// counts as meeting). Unlike the vertex test of the parts themselves, it also refuses a loop whose
// edge cuts across a corner of a hole that is not convex.
bool holeHoldsLoop(const Polygon& hole, const Polygon& loop);

// True when clearances `a` and `b` do not overlap: their outlines are apart, or one outline lies
// wholly inside a hole of the other.
bool clearancesApart(const Part& a, const Part& b, double touch);

}  // namespace sheetnest
