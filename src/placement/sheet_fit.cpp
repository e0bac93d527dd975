#include "placement/sheet_fit.hpp"

#include <cmath>

#include "placement/tolerances.hpp"

namespace sheetnest {

bool fitsSheetSomehow(const Part& part, double sheetLength, double sheetWidth,
                      std::int32_t rotations, double touch) {
    if (rotations <= 0 || part.outLoop.points.empty()) return true;
    // Placement lets a box pass the sheet by less than the touch depth on either side; four
    // times it keeps this answer on the safe side of every rounding of the turned copies.
    const double slack = 4 * touch;
    const double alpha = 2 * std::acos(-1.0) / rotations;
    for (std::int32_t k = 0; k < rotations; ++k) {
        const double c = std::cos(k * alpha);
        const double s = std::sin(k * alpha);
        double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY;
        for (const Point& p : part.outLoop.points) {
            const double x = c * p.x - s * p.y;
            const double y = s * p.x + c * p.y;
            xMin = std::fmin(xMin, x);
            xMax = std::fmax(xMax, x);
            yMin = std::fmin(yMin, y);
            yMax = std::fmax(yMax, y);
        }
        if (xMax - xMin <= sheetLength + slack && yMax - yMin <= sheetWidth + slack) return true;
    }
    return false;
}

}  // namespace sheetnest
