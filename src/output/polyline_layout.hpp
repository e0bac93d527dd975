// The layout as a drawing for cutting machines: a header that names the version (and the unit
// when it is known), a layer table, and every loop of the sheet and of the placed parts as one
// closed LWPOLYLINE, arcs kept as bulges, on the layers SHEET, OUTER and INNER; part names as
// TEXT on LABEL. Parts left off the sheet are not drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "job/drawing_options.hpp"
#include "placement/placement_record.hpp"

namespace sheetnest {

// `unit` is the unit of the sheet when the run states it (--units). Several sheets stand side by
// side as in the drawing of lines; with `onlySheet` >= 0 only that sheet, at the origin.
std::string polylineLayoutDrawing(const PlacementRecord& record,
                                  std::optional<LengthUnit> unit = std::nullopt,
                                  std::int32_t onlySheet = -1);
// One drawing of all sheets, or one per sheet when the path holds "{n}".
void writePolylineLayout(const PlacementRecord& record, const std::string& path,
                         std::optional<LengthUnit> unit = std::nullopt);

}  // namespace sheetnest
