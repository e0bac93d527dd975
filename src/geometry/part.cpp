/*
 * Copies, builds, measures and moves a part whose loops are held in absolute coordinates. Building
 * stores the loops first, because net area, box, centroid and name label are then derived from
 * them. Loop areas carry no sign, so material is the outer area less the holes' areas whichever
 * way the loops turn. The part holds its own copy of the outer loop's box, which has to change
 * whenever that loop moves.
 */
#include "geometry/part.hpp"

#include <cmath>

namespace sheetnest {

Part::Part(const Part& other) {
    *this = other;
}

// Members are listed by hand and the copy constructor relies on this list too, so a field added to
// the class must be added here or copies keep its default or old value.
Part& Part::operator=(const Part& other) {
    if (this == &other) return *this;
    name = other.name;
    outLoop = other.outLoop;
    innerLoops = other.innerLoops;
    netArea = other.netArea;
    centroid = other.centroid;
    xMin = other.xMin;
    xMax = other.xMax;
    yMin = other.yMin;
    yMax = other.yMax;
    nameLabel = other.nameLabel;
    thickLabel = other.thickLabel;
    partNo = other.partNo;
    thickness = other.thickness;
    chordLength = other.chordLength;
    drawn = other.drawn;
    orientations = other.orientations;
    return *this;
}

void Part::build(std::string_view partName, const Polygon& outer, const HoleList& holes) {
    // Both copies are made before any member changes, so the arguments may be this part's own
    // loops.
    const Polygon outerCopy(outer);
    const HoleList holesCopy(holes);  // reversed once here ...
    setName(partName);
    outLoop = outerCopy;
    innerLoops = holesCopy;  // ... and back again here
    netArea = computeNetArea();
    // Taken from the box stored with the loop, not measured again: the outer loop passed in must
    // carry a current one.
    xMin = outLoop.xMin;
    xMax = outLoop.xMax;
    yMin = outLoop.yMin;
    yMax = outLoop.yMax;
    nameLabel.angle = 0.0;
    const double w = xMax - xMin;
    const double h = yMax - yMin;
    // A tenth of the box's shorter side: a 200 by 50 part gets a label 5 high.
    nameLabel.height = 0.1 * (h < w ? h : w);
    nameLabel.setText(name);
    computeCentroid();
    nameLabel.x = centroid.x;
    nameLabel.y = centroid.y;
}

double Part::computeNetArea() {
    double net = outLoop.computeArea();
    for (Polygon& hole : innerLoops)
        net -= hole.computeArea();
    netArea = net;
    return netArea;
}

Point Part::computeCentroid() {
    const double a0 = outLoop.computeArea();
    const Point c0 = outLoop.centroid();
    // Area-weighted: each hole takes its area and moment away. An outer loop of area 16 centred at
    // x = 2 with a hole of area 4 centred at x = 3 gives (32 - 12) / 12, about 1.67.
    double a = a0;
    double sx = c0.x * a0;
    double sy = c0.y * a0;
    for (Polygon& hole : innerLoops) {
        const double ah = hole.computeArea();
        const Point ch = hole.centroid();
        a -= ah;
        sx -= ch.x * ah;
        sy -= ch.y * ah;
    }
    if (a == 0.0) {
        // No material left: the outer contour's own centroid keeps the part finite.
        centroid.x = c0.x;
        centroid.y = c0.y;
    } else {
        centroid.x = sx / a;
        centroid.y = sy / a;
    }
    return centroid;
}

// Searches the outer loop and the holes for the vertex nearest the freshly computed centroid; on a
// tie the outer loop wins, then the earlier hole.
Point Part::findRefVertex() {
    computeCentroid();
    Point best = outLoop.nearestVertex(centroid);
    double d = best.distance(centroid);
    for (const Polygon& hole : innerLoops) {
        const Point v = hole.nearestVertex(centroid);
        const double dv = v.distance(centroid);
        if (dv < d) {
            best = v;
            d = dv;
        }
    }
    return best;
}

Box Part::refreshBox() {
    const Box b = outLoop.computeBox();
    xMin = b.xMin;
    xMax = b.xMax;
    yMin = b.yMin;
    yMax = b.yMax;
    return b;
}

void Part::translate(double dx, double dy) {
    outLoop.translate(dx, dy);
    for (Polygon& hole : innerLoops)
        hole.translate(dx, dy);
    xMin += dx;
    xMax += dx;
    yMin += dy;
    yMax += dy;
    centroid.x += dx;
    centroid.y += dy;
    nameLabel.x += dx;
    nameLabel.y += dy;
    thickLabel.x += dx;
    thickLabel.y += dy;
}

void Part::mirror(double axis) {
    outLoop.mirror(axis);
    for (Polygon& hole : innerLoops)
        hole.mirror(axis);
    refreshBox();
    centroid.x = 2 * axis - centroid.x;
    nameLabel.x = 2 * axis - nameLabel.x;
    thickLabel.x = 2 * axis - thickLabel.x;
}

void Part::rotate(const Point& centre, double angle) {
    outLoop.rotate(centre, angle);
    for (Polygon& hole : innerLoops)
        hole.rotate(centre, angle);
    refreshBox();
    Point label(nameLabel.x, nameLabel.y);
    label.rotate(centre, angle);
    nameLabel.x = label.x;
    nameLabel.y = label.y;
    // The loops turn by radians but labels keep degrees, so a turn of pi/2 adds 90.
    nameLabel.angle += angle * 180 / std::acos(-1.0);
}

}  // namespace sheetnest
