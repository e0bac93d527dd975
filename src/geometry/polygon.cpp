/*
 * Keeps a loop's vertices in step with its stored absolute area and box. Loading points measures
 * both; moving, mirroring and turning leave the area alone, since none of them changes it, and
 * either shift the box or measure it again. Code that writes the vertices directly has to call
 * computeBox and computeArea itself. The centroid sums its own signed area, because the stored one
 * has lost its sign.
 */
#include "geometry/polygon.hpp"

#include <cmath>

#include "geometry/diagnostics.hpp"

namespace sheetnest {

Polygon& Polygon::operator=(const Polygon& other) {
    // Tested before the self-assignment check, so assigning an empty loop to itself ends the run
    // as well.
    if (other.count() <= 0) fatalSilently();
    if (this != &other) {
        points.assign(other.points.begin(), other.points.end());
        area = other.area;
        xMin = other.xMin;
        xMax = other.xMax;
        yMin = other.yMin;
        yMax = other.yMax;
    }
    return *this;
}

void Polygon::setPoints(std::int32_t n, const Point* src) {
    // The source must hold n points and must not lie inside this loop's own vector, which is being
    // overwritten.
    points.assign(src, src + n);
    if (points.empty()) return;  // nothing to measure; the readers never ask for this
    computeBox();
    computeArea();
}

Box Polygon::computeBox() {
    if (points.empty()) return box();
    xMin = xMax = points[0].x;
    yMin = yMax = points[0].y;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point& p = points[i];
        if (xMax < p.x) xMax = p.x;
        if (xMin > p.x) xMin = p.x;
        if (yMax < p.y) yMax = p.y;
        if (yMin > p.y) yMin = p.y;
    }
    return box();
}

double Polygon::computeArea() {
    const std::size_t n = points.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = points[i];
        const Point& b = points[i + 1 == n ? 0 : i + 1];
        // Signed area between the edge and the x axis. For the unit square (0,0), (1,0), (1,1),
        // (0,1) only the top edge counts, giving -1; the sign depends on the direction of the loop
        // and is dropped below.
        sum += 0.5 * (b.x - a.x) * (b.y + a.y);
    }
    area = std::fabs(sum);
    return area;
}

void Polygon::translate(double dx, double dy) {
    for (Point& p : points) {
        p.x += dx;
        p.y += dy;
    }
    xMin += dx;
    xMax += dx;
    yMin += dy;
    yMax += dy;
}

void Polygon::mirror(double axis) {
    for (Point& p : points)
        p.x = 2 * axis - p.x;
    // Reflection swaps the sides: a box from 1 to 3 mirrored about 0 runs from -3 to -1. The new
    // low side is worked out before xMax is overwritten.
    const double low = 2 * axis - xMax;
    xMax = 2 * axis - xMin;
    xMin = low;
}

void Polygon::rotate(const Point& centre, double angle) {
    for (Point& p : points) {
        p.x -= centre.x;
        p.y -= centre.y;
    }
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (Point& p : points) {
        const double x = p.x;
        const double y = p.y;
        p.x = c * x - s * y;
        p.y = s * x + c * y;
    }
    for (Point& p : points) {
        p.x += centre.x;
        p.y += centre.y;
    }
    // Measured from the vertices, because turning the old box's corners would generally give a box
    // that is too large.
    computeBox();
}

Point Polygon::nearestVertex(const Point& p) const {
    // An empty loop gives back p itself, at distance 0; among equally near vertices the first one
    // wins.
    if (points.empty()) return p;
    std::size_t best = 0;
    double bestDistance = points[0].distance(p);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double d = points[i].distance(p);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return points[best];
}

Point Polygon::centroid() const {
    const std::size_t n = points.size();
    double a = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double xi = points[i].x;
        const double yi = points[i].y;
        const double xn = points[i + 1 == n ? 0 : i + 1].x;
        const double yn = points[i + 1 == n ? 0 : i + 1].y;
        // Positive for a counter-clockwise loop, the opposite of the sum in computeArea. Both
        // moments change sign with it, so the quotients do not depend on direction: the unit
        // square gives a = 1 and sx = sy = 0.5, reversed all three are negated.
        a += -0.5 * (xn - xi) * (yn + yi);
        sx += (xn * xn + xn * xi + xi * xi) * (yn - yi) / 6;
        sy += -(yn * yn + yn * yi + yi * yi) * (xn - xi) / 6;
    }
    if (a == 0.0) {
        // A loop without area has no area centroid: its vertex mean keeps the part finite.
        Point mean(0.0, 0.0);
        if (n == 0) return mean;
        for (const Point& p : points) {
            mean.x += p.x;
            mean.y += p.y;
        }
        mean.x /= static_cast<double>(n);
        mean.y /= static_cast<double>(n);
        return mean;
    }
    return Point(sx / a, sy / a);
}

}  // namespace sheetnest
