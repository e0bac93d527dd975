// A closed loop of vertices that keeps its absolute area and its bounding box with it.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/point.hpp"

namespace sheetnest {

struct Box {
    double xMin = 0.0;
    double xMax = 0.0;
    double yMin = 0.0;
    double yMax = 0.0;
};

class Polygon {
  public:
    std::vector<Point> points;  // edge i runs from vertex i to vertex i+1, the last back to 0
    double area = 0.0;          // absolute
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;

    Polygon() = default;
    Polygon(const Polygon&) = default;
    Polygon(Polygon&&) noexcept = default;
    Polygon& operator=(Polygon&&) noexcept = default;
    // Copies vertices, area and box. The source must have a vertex: assigning from an empty loop
    // ends the run.
    Polygon& operator=(const Polygon& other);

    std::int32_t count() const { return static_cast<std::int32_t>(points.size()); }
    Box box() const { return {xMin, xMax, yMin, yMax}; }

    void setPoints(std::int32_t n, const Point* src);
    Box computeBox();
    double computeArea();
    void translate(double dx, double dy);
    void rotate(const Point& centre, double angle);
    // Reflects the loop about the vertical line x = axis (the vertices keep their order).
    void mirror(double axis);
    Point nearestVertex(const Point& p) const;
    Point centroid() const;

    // Overlap and containment tests (defined with the placement engine).
    bool containsPoint(const Point& p) const;
    bool containsAllVertices(const Polygon& other) const;
};

}  // namespace sheetnest
