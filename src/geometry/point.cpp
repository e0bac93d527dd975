/*
 * Measures distances between points and turns a point about a centre. The two nearness tests
 * compare squares, which avoids the root, and are strict, so with a tol of 0 a point does not even
 * coincide with itself.
 */
#include "geometry/point.hpp"

#include <cmath>

namespace sheetnest {

double Point::distance(const Point& other) const {
    const double dx = x - other.x;
    const double dy = y - other.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool Point::isWithin(const Point& other, double r) const {
    const double dx = x - other.x;
    const double dy = y - other.y;
    return dx * dx + dy * dy < r * r;
}

bool Point::coincides(const Point& other) const {
    const double dx = x - other.x;
    const double dy = y - other.y;
    return dx * dx + dy * dy < tol * tol;
}

void Point::rotate(const Point& centre, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Both offsets are taken before x is overwritten, since the new y needs the old x.
    const double px = x - centre.x;
    const double py = y - centre.y;
    x = centre.x + c * px - s * py;
    y = centre.y + s * px + c * py;
}

}  // namespace sheetnest
