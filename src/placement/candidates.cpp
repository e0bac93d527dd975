// Rebuilding and thinning the candidate positions, and the two feasibility tests.
#include <cmath>
#include <string>

#include "geometry/fatal.hpp"
#include "job/nest_job.hpp"
#include "placement/tolerances.hpp"

namespace sheetnest {

namespace {

// More grid points than this would take more than half a gigabyte of bits per process.
constexpr double kMaxGridPoints = 4294967296.0;

// The number of grid intervals along one sheet side. A side shorter than the step still gets one
// interval, so the grid holds both of its edges; a negative side gets no grid at all.
std::int64_t intervals(double side, double step) {
    if (side < 0) return -1;
    const double n = side / step;
    if (!(n < kMaxGridPoints)) return -2;
    const auto count = static_cast<std::int64_t>(n);
    return count == 0 ? 1 : count;
}

}  // namespace

void NestJob::resetCandidates() {
    candidates.clear();
    const std::int64_t ny = intervals(sheetWidth, placementStep);
    const std::int64_t nx = intervals(sheetLength, placementStep);
    if (nx == -2 || ny == -2 ||
        (nx >= 0 && ny >= 0 &&
         static_cast<double>(nx + 1) * static_cast<double>(ny + 1) > kMaxGridPoints)) {
        fatal(localText("排样网格点数过多, 请增大步长!"));
    }
    candidates.reset(nx, ny, sheetLength, sheetWidth);
    for (const Part& part : parts)
        removeCovered(part);
}

void NestJob::removeCovered(const Part& part) {
    if (candidates.count() == 0) return;
    // A point outside the outer loop's box is never inside the part, so only the grid points in
    // that box are looked at.
    const Polygon& loop = part.outLoop;
    const double xLast = loop.xMax < part.xMax ? loop.xMax : part.xMax;
    const std::int64_t rows = candidates.rows();
    const std::int64_t rowFirst = candidates.firstRowFrom(loop.yMin);
    for (std::int64_t i = candidates.firstColumnFrom(loop.xMin); i < candidates.columns(); ++i) {
        const double x = candidates.columnX(i);
        if (x > xLast) break;
        const std::int64_t columnEnd = (i + 1) * rows;
        for (std::int64_t index = candidates.next(i * rows + rowFirst);
             index != CandidateList::npos && index < columnEnd;
             index = candidates.next(index + 1)) {
            const double y = candidates.rowY(index - i * rows);
            if (y > loop.yMax) break;
            if (part.contains(Point(x, y))) candidates.erase(index);
        }
    }
}

bool NestJob::fitsInLayout(const Part& part) const {
    if (!part.insideBox(sheetBox.xMin, sheetBox.xMax, sheetBox.yMin, sheetBox.yMax)) return false;
    for (const Part& other : parts) {
        if (&other == &part) continue;
        if (!part.doesNotOverlap(other)) return false;
    }
    return true;
}

bool NestJob::trialFits(const Part& trial) const {
    if (!trial.insideBox(sheetBox.xMin, sheetBox.xMax, sheetBox.yMin, sheetBox.yMax)) return false;
    for (const Part& other : parts) {
        if (other.partNo == trial.partNo) continue;
        if (!trial.doesNotOverlap(other)) return false;
    }
    return true;
}

bool NestJob::trialFitsAt(const Part& turned, double dx, double dy, Part& trial) {
    ++counters.trials;
    // The trial's outer box, exactly as translating the turned copy would shift it.
    Polygon& box = scratch_.trialBox;
    box.xMin = turned.outLoop.xMin + dx;
    box.xMax = turned.outLoop.xMax + dx;
    box.yMin = turned.outLoop.yMin + dy;
    box.yMax = turned.outLoop.yMax + dy;
    if (!(box.xMax < sheetBox.xMax || std::fabs(box.xMax - sheetBox.xMax) < kBoxTolerance) ||
        !(box.xMin > sheetBox.xMin || std::fabs(box.xMin - sheetBox.xMin) < kBoxTolerance) ||
        !(box.yMax < sheetBox.yMax || std::fabs(box.yMax - sheetBox.yMax) < kBoxTolerance) ||
        !(box.yMin > sheetBox.yMin || std::fabs(box.yMin - sheetBox.yMin) < kBoxTolerance)) {
        return false;
    }
    bool placed = false;
    for (const Part& other : parts) {
        if (other.partNo == turned.partNo) continue;
        if (outerBoxesApart(box, other.outLoop)) continue;
        // Only pairs whose boxes overlap need the vertices: move the trial there now.
        if (!placed) {
            trial = turned;
            trial.translate(dx, dy);
            placed = true;
        }
        ++counters.vertexTests;
        if (!trial.doesNotOverlap(other)) return false;
    }
    return true;
}

}  // namespace sheetnest
