// The parts of one drawing: its contours joined end to end into closed loops, each outermost
// loop an outline with the loops directly inside it as its holes, a loop inside a hole the
// outline of a further part.
#pragma once

#include <string>
#include <vector>

#include "geometry/part.hpp"
#include "job/drawing_options.hpp"

namespace sheetnest {

// Reads the drawing at `path` into its parts, in the order of their outlines. Every bad drawing
// ends the run with a message naming it: an open contour (with where its ends are), a
// self-intersecting outline, no contour of positive area, measures that overflow, holes that
// outweigh their outline.
std::vector<Part> readDrawingParts(const std::string& path, const DrawingOptions& options);

}  // namespace sheetnest
