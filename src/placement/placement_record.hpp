// What one evaluation of a placement order gives: its measures, and on request the record of the
// layout that every writer reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/drawn_shape.hpp"
#include "geometry/polygon.hpp"
#include "geometry/text_label.hpp"

namespace sheetnest {

// The measures by which layouts are ranked: more placed part area first, then fewer sheets,
// then the efficiency.
struct EvaluationResult {
    // placed area / (area of the full sheets before the last + used length * width of the last)
    double efficiency = 0.0;
    double placedArea = 0.0;  // net area of the parts on the sheets
    std::int32_t unplaced = 0;
    std::int32_t sheets = 0;  // sheets that hold a part

    // The used length the measures stand for; 0 when nothing was placed.
    double usedLength(double sheetWidth) const {
        if (!(efficiency > 0)) return 0;
        return placedArea / efficiency / sheetWidth;
    }
};

// True when `a` is the better layout: it places more part area; or as much on fewer sheets; or
// as much on as many sheets with a higher efficiency, which, the full sheets being the same, is a
// shorter used length of the last sheet.
inline bool betterResult(const EvaluationResult& a, const EvaluationResult& b) {
    if (a.placedArea != b.placedArea) return a.placedArea > b.placedArea;
    if (a.sheets != b.sheets) return a.sheets < b.sheets;
    return a.efficiency > b.efficiency;
}

// One part of a layout. The transform maps the part as it was read to where it lies:
// nested point = R(rotation) * M * (point as read) + (dx, dy), where M is (x, y) -> (-x, y) for a
// mirrored part and nothing for the others.
struct PlacedPart {
    std::int32_t partNo = 0;
    std::int32_t type = -1;
    std::string name;
    bool placed = false;
    std::int32_t sheet = -1;  // index into PlacementRecord::sheets; -1 when not placed
    double rotation = 0.0;    // degrees, counter-clockwise
    bool mirrored = false;    // reflected about its vertical axis before the turn
    double dx = 0.0;
    double dy = 0.0;
    Polygon outline;             // the loops exactly as nested
    std::vector<Polygon> holes;  // in the order they are drawn
    TextLabel label;
    // The loops as the part's drawing drew them (arcs as bulges), in the coordinates as read;
    // the transform above places them. Null for parts from a part file.
    std::shared_ptr<const DrawnShape> drawn;
};

// One sheet of a layout, in its own coordinates: [0, length] x [0, width].
struct SheetRecord {
    double length = 0.0;
    double width = 0.0;
    double usedLength = 0.0;  // the largest x of its parts
    double efficiency = 0.0;  // its part area / (used length * width)
    double placedArea = 0.0;
    std::int32_t partCount = 0;
};

struct PlacementRecord {
    double sheetLength = 0.0;  // the first sheet's size
    double sheetWidth = 0.0;
    EvaluationResult result;
    double usedLength = 0.0;          // the largest x of the placed parts on the last sheet
    std::vector<SheetRecord> sheets;  // the sheets that hold parts, at least one
    std::vector<PlacedPart> parts;    // in the job's list order, placed or not
};

}  // namespace sheetnest
