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

void NestJob::collectObstacles(const Part& part) {
    // A part whose outer loop ends exactly at the sheet's bottom edge (every part still waiting
    // beyond the sheet corner) is apart from any trial that passed the sheet test: the box test
    // that separates them is the sheet test's own bottom comparison. Only the others can block.
    std::vector<const Part*>& obstacles = scratch_.obstacles;
    obstacles.clear();
    for (const Part& other : parts) {
        if (other.partNo == part.partNo) continue;
        if (other.outLoop.yMax == sheetBox.yMin) continue;
        obstacles.push_back(&other);
    }
    scratch_.lastBlocker = 0;
}

bool NestJob::trialFitsAt(const Part& turned, double dx, double dy) {
    ++counters.trials;
    // The trial's outer box, exactly as translating the turned copy would shift it.
    Polygon& trial = scratch_.trialOut;
    trial.xMin = turned.outLoop.xMin + dx;
    trial.xMax = turned.outLoop.xMax + dx;
    trial.yMin = turned.outLoop.yMin + dy;
    trial.yMax = turned.outLoop.yMax + dy;
    if (!(trial.xMax < sheetBox.xMax || std::fabs(trial.xMax - sheetBox.xMax) < kBoxTolerance) ||
        !(trial.xMin > sheetBox.xMin || std::fabs(trial.xMin - sheetBox.xMin) < kBoxTolerance) ||
        !(trial.yMax < sheetBox.yMax || std::fabs(trial.yMax - sheetBox.yMax) < kBoxTolerance) ||
        !(trial.yMin > sheetBox.yMin || std::fabs(trial.yMin - sheetBox.yMin) < kBoxTolerance)) {
        return false;
    }
    // The answer is the same whatever order the other parts are tested in, so the part that
    // blocked the last trial (most often a neighbour of this one too) goes first.
    const std::vector<const Part*>& obstacles = scratch_.obstacles;
    const std::size_t count = obstacles.size();
    bool moved = false;
    bool holesMoved = false;
    for (std::size_t step = 0; step < count; ++step) {
        std::size_t at = scratch_.lastBlocker + step;
        if (at >= count) at -= count;
        const Part& other = *obstacles[at];
        if (outerBoxesApart(trial, other.outLoop)) continue;
        // Only pairs whose boxes overlap need the vertices: move the trial's outline there now.
        if (!moved) {
            const std::size_t n = turned.outLoop.points.size();
            trial.points.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                trial.points[i].x = turned.outLoop.points[i].x + dx;
                trial.points[i].y = turned.outLoop.points[i].y + dy;
            }
            moved = true;
        }
        ++counters.vertexTests;
        if (loopsApart(trial, other.outLoop)) continue;
        // The outlines overlap; the two still fit when one lies in a hole of the other.
        bool inHole = false;
        if (!turned.innerLoops.empty()) {
            std::vector<Polygon>& holes = scratch_.trialHoles;
            if (!holesMoved) {
                holes.resize(static_cast<std::size_t>(turned.innerLoops.count()));
                for (std::size_t h = 0; h < holes.size(); ++h) {
                    holes[h] = turned.innerLoops[h];
                    holes[h].translate(dx, dy);
                }
                holesMoved = true;
            }
            for (const Polygon& hole : holes) {
                if (hole.containsAllVertices(other.outLoop)) {
                    inHole = true;
                    break;
                }
            }
        }
        if (!inHole) {
            for (const Polygon& hole : other.innerLoops) {
                if (hole.containsAllVertices(trial)) {
                    inHole = true;
                    break;
                }
            }
        }
        if (inHole) continue;
        scratch_.lastBlocker = at;
        return false;
    }
    return true;
}

}  // namespace sheetnest
