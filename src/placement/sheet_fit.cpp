#include "placement/sheet_fit.hpp"

#include <cmath>

#include "placement/tolerances.hpp"

namespace sheetnest {

bool fitsSheetSomehow(const Part& part, double sheetLength, double sheetWidth,
                      const std::vector<Turn>& turns, double touch) {
    if (turns.empty() || part.outLoop.points.empty()) return true;
    // Placement lets a box pass the sheet by less than the touch depth on either side; four
    // times it keeps this answer on the safe side of every rounding of the turned copies.
    const double slack = 4 * touch;
    for (const Turn& turn : turns) {
        const double c = std::cos(turn.angle);
        const double s = std::sin(turn.angle);
        double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY;
        for (const Point& q : part.outLoop.points) {
            const double px = turn.mirrored ? -q.x : q.x;
            const double x = c * px - s * q.y;
            const double y = s * px + c * q.y;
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
