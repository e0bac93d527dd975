// Reading one part drawing into one part: the drawing's file model, its contours and its texts
// (see drawing_parts.hpp), with the options of every run.
#include <utility>
#include <vector>

#include "geometry/diagnostics.hpp"
#include "geometry/part.hpp"
#include "input/drawing_parts.hpp"

namespace sheetnest {

void Part::readDxf(const std::string& path) {
    std::vector<Part> parts = readDrawingParts(path, DrawingOptions{});
    if (parts.size() != 1) {
        fatal(Msg::DrawingPartCount, {path, parts.size()});
    }
    // A move keeps the holes in their order (a copy would reverse them).
    *this = std::move(parts.front());
}

}  // namespace sheetnest
