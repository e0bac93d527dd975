// The orientation field of a part list line and of a part file's Orientations line: angles in
// degrees joined by "/" (0, 0/180, 45/135), or "free" for any angle.
#pragma once

#include <string_view>

#include "geometry/part.hpp"

namespace sheetnest {

// Fills own.anglesDeg (each angle once, in the order given, taken modulo 360 into [0, 360)) or
// own.free; false when the field is neither.
bool parseOrientationField(std::string_view field, PartOrientations& own);

}  // namespace sheetnest
