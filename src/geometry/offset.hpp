// Offsetting a part: the region of all points within a distance of the part's material, as loops
// that placement can test like any part's loops.
#pragma once

#include "geometry/part.hpp"

namespace sheetnest {

// The part grown by `distance` (above 0): its outline pushed out and its holes pulled in by that
// much, a hole that closes up dropped, and a cavity that the grown outline closes off kept as a
// new hole. Convex corners are mitred (squared off where sharper than a miter of twice the
// distance), so the loops never leave out a point within `distance` of the part: the offset is
// never smaller than the true one, only a little larger at corners and by a few units of the
// coordinates' last bits. Name, number, centroid and labels are the part's own; the box is that
// of the grown outline. An outline that does not grow into one loop (a degenerate or
// self-crossing one) gives its box grown by `distance`, without holes.
Part offsetPart(const Part& part, double distance);

}  // namespace sheetnest
