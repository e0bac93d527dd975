// One part instance to be nested: outer contour, holes, name, labels and the measures placement
// needs (net area, box, centroid), with its part number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/drawn_shape.hpp"
#include "geometry/hole_list.hpp"
#include "geometry/point.hpp"
#include "geometry/polygon.hpp"
#include "geometry/text_label.hpp"

namespace sheetnest {

class EdgeList;
class ArcList;
class CircleList;
class LineReader;

// The orientations a part may take when it says so itself (a part list line's field, the lines
// of a part file block); a part without them takes the job's --rotations.
struct PartOrientations {
    std::vector<double> anglesDeg;  // the angles listed, in degrees; empty: the job's rotations
    bool free = false;              // any angle
    bool mirror = false;            // may also be laid out reflected about its vertical axis
};

class Part {
  public:
    static constexpr std::size_t kNameLimit = 99;

    Polygon outLoop;
    HoleList innerLoops;
    std::string name = "NoName";
    double thickness = 10.0;
    TextLabel nameLabel;
    TextLabel thickLabel;
    double netArea = 0.0;
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
    double chordLength = 5.0;
    Point centroid;
    std::int32_t partNo = 0;
    // The loops as drawn, for parts read from drawings; shared by all copies of the part, and
    // never moved with it.
    std::shared_ptr<const DrawnShape> drawn;
    // Its own orientations, shared by all copies; null: the job's --rotations, never mirrored.
    std::shared_ptr<const PartOrientations> orientations;

    Part() = default;
    // A copy takes the holes in reverse order; copying a part without an outer contour ends the
    // run.
    Part(const Part& other);
    Part& operator=(const Part& other);
    Part(Part&&) noexcept = default;
    Part& operator=(Part&&) noexcept = default;

    Box box() const { return {xMin, xMax, yMin, yMax}; }

    // Geometry and part model.
    void build(std::string_view partName, const Polygon& outer, const HoleList& holes);
    double computeNetArea();
    Point computeCentroid();
    Point findRefVertex();
    Box refreshBox();
    void translate(double dx, double dy);
    void rotate(const Point& centre, double angle);
    // Reflects the part about the vertical line x = axis; its labels keep their angle.
    void mirror(double axis);

    // Overlap and containment tests (src/placement); `touch` is the job's touch depth
    // (placement/tolerances.hpp).
    bool insideBox(double bxMin, double bxMax, double byMin, double byMax, double touch) const;
    bool outerLoopsApart(const Part& other, double touch) const;
    bool outerEdgesMeet(const Part& other) const;
    bool doesNotOverlap(const Part& other, double touch) const;
    bool contains(const Point& p) const;

    // Part drawings (src/input).
    // Reads a drawing that holds exactly one part, with the default drawing options.
    void readDxf(const std::string& path);
    void collectEdges(const EdgeList& lines, const CircleList& circles, const ArcList& arcs,
                      EdgeList& edges) const;
    void assembleLoops(EdgeList& edges, HoleList& loops) const;
    void chainLoop(EdgeList& edges, PointList& chain) const;
    void chooseOuterLoop(HoleList& loops);

    void setName(std::string_view n) { name = cutTo(n, kNameLimit); }
};

}  // namespace sheetnest
