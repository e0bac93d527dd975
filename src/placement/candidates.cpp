// Rebuilding and thinning the candidate positions, and the two feasibility tests.
#include <algorithm>
#include <cmath>
#include <string>

#include "geometry/diagnostics.hpp"
#include "placement/clearance.hpp"
#include "placement/layout_evaluator.hpp"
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

void LayoutEvaluator::resetCandidates() {
    candidates.clear();
    const std::int64_t ny = intervals(sheetWidth, placementStep);
    const std::int64_t nx = intervals(sheetLength, placementStep);
    if (nx == -2 || ny == -2 ||
        (nx >= 0 && ny >= 0 &&
         static_cast<double>(nx + 1) * static_cast<double>(ny + 1) > kMaxGridPoints)) {
        fatal(localText("排样网格点数过多, 请增大步长!"));
    }
    candidates.reset(nx, ny, sheetLength, sheetWidth);
    if (job_.margin > 0) removeMarginBand();
    for (const Part& part : parts_)
        removeCovered(spaced_ && isPlaced(part) ? clearance(part) : part);
}

void LayoutEvaluator::removeMarginBand() {
    // The reference vertex of a part lies in the part's box, which must lie in the placement
    // box up to the box tolerance: a grid point beyond that can never take one.
    const Box reach{placementBox.xMin - kBoxTolerance, placementBox.xMax + kBoxTolerance,
                    placementBox.yMin - kBoxTolerance, placementBox.yMax + kBoxTolerance};
    const std::int64_t rows = candidates.rows();
    const std::int64_t columns = candidates.columns();
    const std::int64_t rowFirst = candidates.firstRowFrom(reach.yMin);
    std::int64_t rowEnd = candidates.firstRowFrom(reach.yMax);
    if (rowEnd < rows && candidates.rowY(rowEnd) == reach.yMax) ++rowEnd;
    // Only the band is visited: whole columns at the ends, the rows below and above in between.
    for (std::int64_t i = 0; i < columns; ++i) {
        const double x = candidates.columnX(i);
        const bool outside = x < reach.xMin || x > reach.xMax;
        for (std::int64_t j = 0; j < rows; ++j) {
            if (!outside && j == rowFirst) j = std::max(rowEnd, rowFirst);
            if (j < rows) candidates.erase(i * rows + j);
        }
    }
}

namespace {

// One loop edge as the ray cast sees it, for the grid rows it spans: [from, to) are the rows
// with exactly one end of the edge strictly above them.
struct EdgeSpan {
    std::int64_t from;
    std::int64_t to;
    bool vertical;
    double xi;   // the edge's start x, for a vertical edge
    double k;    // (xj - xi) * yi - (yj - yi) * xi
    double a;    // xi - xj
    double den;  // yj - yi
};

// The spans of the edges of `loop` that meet rows [first, last).
void spansOf(const Polygon& loop, const CandidateList& grid, std::int64_t first, std::int64_t last,
             std::vector<EdgeSpan>& spans) {
    spans.clear();
    const std::size_t n = loop.points.size();
    for (std::size_t e = 0; e < n; ++e) {
        const Point& pi = loop.points[e];
        const Point& pj = loop.points[e + 1 == n ? 0 : e + 1];
        const double low = pi.y < pj.y ? pi.y : pj.y;
        const double high = pi.y < pj.y ? pj.y : pi.y;
        std::int64_t from = grid.firstRowFrom(low);
        std::int64_t to = grid.firstRowFrom(high);
        if (from < first) from = first;
        if (to > last) to = last;
        if (from >= to) continue;
        EdgeSpan span{from, to, std::fabs(pi.x - pj.x) < kVerticalEdgeTolerance, pi.x, 0, 0, 0};
        if (!span.vertical) {
            span.k = (pj.x - pi.x) * pi.y - (pj.y - pi.y) * pi.x;
            span.a = pi.x - pj.x;
            span.den = pj.y - pi.y;
        }
        spans.push_back(span);
    }
}

// Flips, for every row in [first, last) of the grid column at x, whether the point (x, row y) is
// inside the loop by the even-odd ray cast. Each edge visits only the rows it spans and makes
// there exactly the comparison the point test makes, so the answers are the same.
void castColumn(const EdgeSpan* begin, const EdgeSpan* end, const CandidateList& grid, double x,
                std::int64_t first, std::vector<char>& inside) {
    for (const EdgeSpan* it = begin; it != end; ++it) {
        const EdgeSpan& span = *it;
        if (span.vertical) {
            if (x < span.xi) {
                for (std::int64_t j = span.from; j < span.to; ++j) {
                    inside[static_cast<std::size_t>(j - first)] ^= 1;
                }
            }
            continue;
        }
        for (std::int64_t j = span.from; j < span.to; ++j) {
            const double crossX = -(span.a * grid.rowY(j) + span.k) / span.den;
            if (crossX > x) inside[static_cast<std::size_t>(j - first)] ^= 1;
        }
    }
}

// The rows whose y lies in [yMin, yMax].
void rowsWithin(const CandidateList& grid, double yMin, double yMax, std::int64_t& first,
                std::int64_t& end) {
    first = grid.firstRowFrom(yMin);
    end = grid.firstRowFrom(yMax);
    if (end < grid.rows() && grid.rowY(end) == yMax) ++end;
}

}  // namespace

void LayoutEvaluator::removeCovered(const Part& part) {
    if (candidates.count() == 0) return;
    // A point outside the outer loop's box is never inside the part, so only the grid points in
    // that box are looked at, a column at a time.
    const Polygon& loop = part.outLoop;
    if (loop.points.empty()) return;
    const double xLast = loop.xMax < part.xMax ? loop.xMax : part.xMax;
    const std::int64_t rows = candidates.rows();
    std::int64_t rowFirst = 0;
    std::int64_t rowEnd = 0;
    rowsWithin(candidates, loop.yMin, loop.yMax, rowFirst, rowEnd);
    if (rowFirst >= rowEnd) return;
    std::vector<EdgeSpan> outerSpans;
    spansOf(loop, candidates, rowFirst, rowEnd, outerSpans);
    // Each hole: its own box, its rows and its edge spans.
    struct HoleRows {
        const Polygon* hole;
        std::int64_t first, end;
        std::size_t spansFrom, spansTo;
    };
    std::vector<EdgeSpan> holeSpans;
    std::vector<EdgeSpan> one;
    std::vector<HoleRows> holes;
    for (const Polygon& hole : part.innerLoops) {
        if (hole.points.empty()) continue;
        HoleRows h{&hole, 0, 0, 0, 0};
        rowsWithin(candidates, hole.yMin, hole.yMax, h.first, h.end);
        if (h.first < rowFirst) h.first = rowFirst;
        if (h.end > rowEnd) h.end = rowEnd;
        if (h.first >= h.end) continue;
        spansOf(hole, candidates, h.first, h.end, one);
        h.spansFrom = holeSpans.size();
        holeSpans.insert(holeSpans.end(), one.begin(), one.end());
        h.spansTo = holeSpans.size();
        holes.push_back(h);
    }
    std::vector<char>& inside = scratch_.inside;
    std::vector<char>& inHole = scratch_.inHole;
    for (std::int64_t i = candidates.firstColumnFrom(loop.xMin); i < candidates.columns(); ++i) {
        const double x = candidates.columnX(i);
        if (x > xLast) break;
        const std::int64_t base = i * rows;
        const std::int64_t next = candidates.next(base + rowFirst);
        if (next == CandidateList::npos || next >= base + rowEnd) continue;
        inside.assign(static_cast<std::size_t>(rowEnd - rowFirst), 0);
        castColumn(outerSpans.data(), outerSpans.data() + outerSpans.size(), candidates, x,
                   rowFirst, inside);
        for (const HoleRows& h : holes) {
            // The hole's own box test comes first, as in the point test.
            if (x < h.hole->xMin || x > h.hole->xMax) continue;
            inHole.assign(static_cast<std::size_t>(h.end - h.first), 0);
            castColumn(holeSpans.data() + h.spansFrom, holeSpans.data() + h.spansTo, candidates, x,
                       h.first, inHole);
            for (std::int64_t j = h.first; j < h.end; ++j) {
                if (inHole[static_cast<std::size_t>(j - h.first)]) {
                    inside[static_cast<std::size_t>(j - rowFirst)] = 0;
                }
            }
        }
        for (std::int64_t index = next; index != CandidateList::npos && index < base + rowEnd;
             index = candidates.next(index + 1)) {
            if (inside[static_cast<std::size_t>(index - base - rowFirst)]) candidates.erase(index);
        }
    }
}

bool LayoutEvaluator::fitsInLayout(const Part& part) const {
    if (!part.insideBox(placementBox.xMin, placementBox.xMax, placementBox.yMin, placementBox.yMax))
        return false;
    if (spaced_) {
        const Part& mine = clearance(part);
        for (const Part& other : parts_) {
            if (&other == &part || !isPlaced(other)) continue;
            if (!clearancesApart(mine, clearance(other))) return false;
        }
        return true;
    }
    for (const Part& other : parts_) {
        if (&other == &part) continue;
        if (!part.doesNotOverlap(other)) return false;
    }
    return true;
}

bool LayoutEvaluator::trialFits(const Part& trial) const {
    if (!trial.insideBox(placementBox.xMin, placementBox.xMax, placementBox.yMin,
                         placementBox.yMax))
        return false;
    for (const Part& other : parts_) {
        if (other.partNo == trial.partNo) continue;
        if (!trial.doesNotOverlap(other)) return false;
    }
    return true;
}

void LayoutEvaluator::collectObstacles(const Part& part) {
    // A part whose outer loop ends exactly at the sheet's bottom edge (every part still waiting
    // beyond the sheet corner) is apart from any trial that passed the sheet test: the box test
    // that separates them is the sheet test's own bottom comparison. Only the others can block.
    std::vector<const Part*>& obstacles = scratch_.obstacles;
    std::vector<Box>& boxes = scratch_.obstacleBoxes;
    obstacles.clear();
    boxes.clear();
    for (const Part& other : parts_) {
        if (other.partNo == part.partNo) continue;
        if (spaced_) {
            // With a spacing only the placed parts' clearances can block: a waiting part's
            // clearance reaches over the sheet's corner.
            if (!isPlaced(other)) continue;
            obstacles.push_back(&clearance(other));
            boxes.push_back(clearance(other).outLoop.box());
            continue;
        }
        if (other.outLoop.yMax == sheetBox.yMin) continue;
        obstacles.push_back(&other);
        boxes.push_back(other.outLoop.box());
    }
    scratch_.lastBlocker = 0;
    scratch_.witness = -1;
}

bool LayoutEvaluator::trialFitsAt(const Part& turned, const Part& shape, double dx, double dy) {
    ++counters.trials;
    // The trial's outer box, exactly as translating the turned copy would shift it.
    const Box partBox{turned.outLoop.xMin + dx, turned.outLoop.xMax + dx, turned.outLoop.yMin + dy,
                      turned.outLoop.yMax + dy};
    if (!boxInside(partBox, placementBox)) return false;
    // The same for the loops tested for overlap (without a spacing, those of the part itself).
    Polygon& trial = scratch_.trialOut;
    trial.xMin = shape.outLoop.xMin + dx;
    trial.xMax = shape.outLoop.xMax + dx;
    trial.yMin = shape.outLoop.yMin + dy;
    trial.yMax = shape.outLoop.yMax + dy;
    const Box trialBox = trial.box();
    // The answer is the same whatever order the other parts are tested in, so the part that
    // blocked the last trial (most often a neighbour of this one too) goes first.
    const std::vector<const Part*>& obstacles = scratch_.obstacles;
    const std::size_t count = obstacles.size();
    bool moved = false;
    bool holesMoved = false;
    for (std::size_t step = 0; step < count; ++step) {
        std::size_t at = scratch_.lastBlocker + step;
        if (at >= count) at -= count;
        if (boxesApart(trialBox, scratch_.obstacleBoxes[at])) continue;
        const Part& other = *obstacles[at];
        // Only pairs whose boxes overlap need the vertices: move the trial's outline there now.
        if (!moved) {
            const std::size_t n = shape.outLoop.points.size();
            trial.points.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                trial.points[i].x = shape.outLoop.points[i].x + dx;
                trial.points[i].y = shape.outLoop.points[i].y + dy;
            }
            moved = true;
        }
        ++counters.vertexTests;
        // Once the boxes overlap, one vertex of the trial inside the other outline shows that the
        // outlines overlap: the vertex that showed it last time is tried first.
        const std::int32_t witness = scratch_.witness;
        const bool knownOverlap =
            step == 0 && witness >= 0 && static_cast<std::size_t>(witness) < trial.points.size() &&
            other.outLoop.containsPoint(trial.points[static_cast<std::size_t>(witness)]);
        if (!knownOverlap) {
            std::int32_t found = -1;
            if (loopsApartNoting(trial, other.outLoop, found)) continue;
            scratch_.witness = found;
        }
        // The outlines overlap; the two still fit when one lies in a hole of the other.
        bool inHole = false;
        // With a spacing a loop lies in a hole only when no edges meet either.
        const auto holds = [this](const Polygon& hole, const Polygon& loop) {
            return spaced_ ? holeHoldsLoop(hole, loop) : hole.containsAllVertices(loop);
        };
        if (!shape.innerLoops.empty()) {
            std::vector<Polygon>& holes = scratch_.trialHoles;
            if (!holesMoved) {
                holes.resize(static_cast<std::size_t>(shape.innerLoops.count()));
                for (std::size_t h = 0; h < holes.size(); ++h) {
                    holes[h] = shape.innerLoops[h];
                    holes[h].translate(dx, dy);
                }
                holesMoved = true;
            }
            for (const Polygon& hole : holes) {
                if (holds(hole, other.outLoop)) {
                    inHole = true;
                    break;
                }
            }
        }
        if (!inHole) {
            for (const Polygon& hole : other.innerLoops) {
                if (holds(hole, trial)) {
                    inHole = true;
                    break;
                }
            }
        }
        if (inHole) continue;
        if (at != scratch_.lastBlocker) {
            scratch_.lastBlocker = at;
            if (knownOverlap) scratch_.witness = -1;
        }
        return false;
    }
    return true;
}

}  // namespace sheetnest
