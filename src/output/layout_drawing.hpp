// Writers of the layout drawing and the file replacement they share with the picture.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/messages.hpp"
#include "geometry/part.hpp"
#include "placement/placement_record.hpp"

namespace sheetnest {

void writeLine(const Point& a, const Point& b, std::string& out);
void writeLoop(const Polygon& loop, std::string& out);
void writeLabel(const TextLabel& label, std::string& out);
void writePart(const PlacedPart& part, std::string& out);
void writeSheetOutline(double length, double width, std::string& out);
// The whole drawing of a layout: the sheets side by side with their parts, a label under each
// when there are several, and the parts left off in a row above them on the layer UNPLACED.
// With `onlySheet` >= 0 only that sheet, at the origin (and, for the first, the parts left off).
std::string layoutDrawing(const PlacementRecord& record, std::int32_t onlySheet = -1);
// `pattern` with every "{n}" replaced by the sheet's number, counted from 1.
std::string sheetPath(const std::string& pattern, std::int32_t sheet);
// One drawing of all sheets, or one per sheet when the path holds "{n}".
void writeLayout(const PlacementRecord& record, const std::string& path);

// Replaces the file at `path` by `content` through a temporary file beside it (beside the file a
// link names, the link kept); a device or a pipe is written where it is. On failure the warning
// box shows the message `failure` (the path and the system's reason) and the run ends.
void writeFileReplacing(const std::string& path, const std::string& content, Msg failure);

}  // namespace sheetnest
