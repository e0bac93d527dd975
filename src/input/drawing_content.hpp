// The contour material of one drawing, taken from its file model: straight edges, arcs and
// circles as records (as the drawing reader has always made them), the chords of polylines,
// ellipses and splines, the table of curves that chords come from, and the texts. Block inserts
// are expanded here and every coordinate is converted to the unit of the sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/point.hpp"
#include "input/dxf_model.hpp"
#include "input/dxf_records.hpp"
#include "job/drawing_options.hpp"

namespace sheetnest {

// A plane affine map: x' = a x + b y + tx, y' = c x + d y + ty.
struct Affine {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

    Point apply(const Point& p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
    // This map after `inner`: p -> this(inner(p)).
    Affine after(const Affine& inner) const;
    double det() const { return a * d - b * c; }
    // True when the map keeps circles circles (a rotation and a uniform scale, maybe mirrored).
    bool keepsCircles() const;
    // The largest factor by which the map stretches a length.
    double largestStretch() const;
};

// A curve that chords come from: the unit circle's image under `map` (a circle or an ellipse),
// parameter t the angle on the unit circle in radians.
struct CurveSource {
    Affine map;
    Point at(double t) const;
};

struct DrawingText {
    std::string text;  // cut to the drawing reader's text limit
    std::int64_t line = 0;
    double x = 0.0, y = 0.0, height = 0.0, angle = 0.0;
};

struct DrawingContent {
    EdgeList lines;       // LINEs and straight polyline segments, with pushFront in drawing order
    ArcList arcs;         // ARCs and polyline bulges that stay circular
    CircleList circles;   // CIRCLEs that stay circles
    EdgeList curveEdges;  // chords of ellipses and splines, with pushFront in drawing order
    std::vector<CurveSource> curves;  // the ellipses the chords of curveEdges come from
    std::vector<DrawingText> texts;   // in drawing order
    // True when the drawing holds only LINE, ARC and CIRCLE contours, none of them in a block.
    bool plain = true;
    std::optional<std::int32_t> insunits;  // $INSUNITS when the drawing gives it
    std::string acadver;                   // $ACADVER
    double scale = 1.0;                    // drawing unit -> sheet unit
};

// The drawing's contour material. Paper space entities are left out; entity kinds without
// contours are skipped. Bad entities, blocks that insert themselves and drawings that would give
// too many chords end the run with a message naming the drawing and the entity's line.
DrawingContent drawingContent(const DxfDrawing& drawing, const DrawingOptions& options,
                              double chordLength);

}  // namespace sheetnest
