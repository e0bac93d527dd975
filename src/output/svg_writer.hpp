// The best layout as an SVG picture: the sheet outline, the parts filled with one colour per part
// type and their holes cut out, and the layout length marked.
#pragma once

#include <string>

#include "placement/placement_record.hpp"

namespace sheetnest {

std::string layoutPicture(const PlacementRecord& record);
void writeSvg(const PlacementRecord& record, const std::string& path);

}  // namespace sheetnest
