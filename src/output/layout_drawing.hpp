// Writers of the layout drawing and the file replacement they share with the picture.
#pragma once

#include <string>

#include "geometry/part.hpp"
#include "placement/placement_record.hpp"

namespace sheetnest {

void writeLine(const Point& a, const Point& b, std::string& out);
void writeLoop(const Polygon& loop, std::string& out);
void writeLabel(const TextLabel& label, std::string& out);
void writePart(const PlacedPart& part, std::string& out);
void writeSheetOutline(double length, double width, std::string& out);
// The whole drawing of a layout: the sheet and its parts.
std::string layoutDrawing(const PlacementRecord& record);
void writeLayout(const PlacementRecord& record, const std::string& path);

// Replaces the file at `path` by `content` through a temporary file beside it; on failure the
// warning box shows `failureText` (UTF-8) and the run ends.
void writeFileReplacing(const std::string& path, const std::string& content,
                        const char* failureText);

}  // namespace sheetnest
