// The best layout as an SVG picture. Each sheet is one panel: its frame, the parts on it filled
// with one colour per part type, their holes cut out (even-odd fill, whatever the direction of
// the loops), each part's name on it, the used length marked, and a caption with the used length
// and the efficiency. Parts left off every sheet follow in a row of their own; a scale bar closes
// the picture.
#pragma once

#include <string>

#include "placement/placement_record.hpp"

namespace sheetnest {

std::string layoutPicture(const PlacementRecord& record);
void writeSvg(const PlacementRecord& record, const std::string& path);

// The length the scale bar stands for: the largest 1, 2 or 5 times a power of ten that is at
// most a quarter of `span`; 0 when `span` is not above 0.
double scaleBarLength(double span);

}  // namespace sheetnest
