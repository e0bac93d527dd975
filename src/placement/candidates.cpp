// Rebuilding and thinning the candidate positions, and the two feasibility tests.
#include <algorithm>
#include <cmath>
#include <string>

#include "geometry/diagnostics.hpp"
#include "placement/clearance.hpp"
#include "placement/column_cast.hpp"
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

void checkGridSize(double sheetLength, double sheetWidth, double step) {
    const std::int64_t ny = intervals(sheetWidth, step);
    const std::int64_t nx = intervals(sheetLength, step);
    if (nx == -2 || ny == -2 ||
        (nx >= 0 && ny >= 0 &&
         static_cast<double>(nx + 1) * static_cast<double>(ny + 1) > kMaxGridPoints)) {
        fatal(Msg::GridTooLarge);
    }
}

void LayoutEvaluator::resetCandidates() {
    candidates.clear();
    checkGridSize(sheetLength, sheetWidth, placementStep);
    const std::int64_t ny = intervals(sheetWidth, placementStep);
    const std::int64_t nx = intervals(sheetLength, placementStep);
    candidates.reset(nx, ny, sheetLength, sheetWidth);
    if (job_.margin > 0) removeMarginBand();
    for (const Part& part : parts_)
        removeCovered(spaced_ && isPlaced(part) ? clearance(part) : part);
}

void LayoutEvaluator::removeMarginBand() {
    // The reference vertex of a part lies in the part's box, which must lie in the placement
    // box up to the box tolerance: a grid point beyond that can never take one.
    const Box reach{placementBox.xMin - touch_, placementBox.xMax + touch_,
                    placementBox.yMin - touch_, placementBox.yMax + touch_};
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
    CoverScratch& w = scratch_.cover;
    spansOf(loop, candidates, rowFirst, rowEnd, w.outerSpans);
    // Each hole: its own box, its rows and its edge spans.
    w.holeSpans.clear();
    w.holes.clear();
    for (const Polygon& hole : part.innerLoops) {
        if (hole.points.empty()) continue;
        CoverScratch::HoleRows h{&hole, 0, 0, 0, 0};
        rowsWithin(candidates, hole.yMin, hole.yMax, h.first, h.end);
        if (h.first < rowFirst) h.first = rowFirst;
        if (h.end > rowEnd) h.end = rowEnd;
        if (h.first >= h.end) continue;
        spansOf(hole, candidates, h.first, h.end, w.one);
        h.spansFrom = w.holeSpans.size();
        w.holeSpans.insert(w.holeSpans.end(), w.one.begin(), w.one.end());
        h.spansTo = w.holeSpans.size();
        w.holes.push_back(h);
    }
    for (std::int64_t i = candidates.firstColumnFrom(loop.xMin); i < candidates.columns(); ++i) {
        const double x = candidates.columnX(i);
        if (x > xLast) break;
        const std::int64_t base = i * rows;
        const std::int64_t next = candidates.next(base + rowFirst);
        if (next == CandidateList::npos || next >= base + rowEnd) continue;
        insideRuns(w.outerSpans.data(), w.outerSpans.data() + w.outerSpans.size(), candidates, x,
                   w.ends, w.inside);
        for (const CoverScratch::HoleRows& h : w.holes) {
            // The hole's own box test comes first, as in the point test.
            if (x < h.hole->xMin || x > h.hole->xMax) continue;
            insideRuns(w.holeSpans.data() + h.spansFrom, w.holeSpans.data() + h.spansTo, candidates,
                       x, w.ends, w.inHole);
            subtractRuns(w.inside, w.inHole, w.spare);
        }
        for (std::size_t r = 0; r + 1 < w.inside.size(); r += 2)
            candidates.eraseRange(base + w.inside[r], base + w.inside[r + 1]);
    }
}

bool LayoutEvaluator::fitsInLayout(const Part& part) const {
    if (!part.insideBox(placementBox.xMin, placementBox.xMax, placementBox.yMin, placementBox.yMax,
                        touch_))
        return false;
    if (placing_ == &part) return fitsAmongObstacles(part);
    if (spaced_) {
        const Part& mine = clearance(part);
        for (const Part& other : parts_) {
            if (&other == &part || !isPlaced(other)) continue;
            if (!clearancesApart(mine, clearance(other), touch_)) return false;
        }
        return true;
    }
    const Box box = part.outLoop.box();
    for (const Part& other : parts_) {
        if (&other == &part) continue;
        // The overlap test's own first answer, without the call.
        if (boxesApart(box, other.outLoop.box(), touch_)) continue;
        if (!part.doesNotOverlap(other, touch_)) return false;
    }
    return true;
}

bool LayoutEvaluator::trialFits(const Part& trial) const {
    if (!trial.insideBox(placementBox.xMin, placementBox.xMax, placementBox.yMin, placementBox.yMax,
                         touch_))
        return false;
    for (const Part& other : parts_) {
        if (other.partNo == trial.partNo) continue;
        if (!trial.doesNotOverlap(other, touch_)) return false;
    }
    return true;
}

void LayoutEvaluator::collectObstacles(const Part& part) {
    // A part whose outer loop ends exactly at the sheet's bottom edge (every part still waiting
    // beyond the sheet corner) is apart from any trial that passed the sheet test: the box test
    // that separates them is the sheet test's own bottom comparison. Only the others can block.
    // They go by buckets along the sheet, by the left side of their boxes, so that a scan can
    // narrow them to those across a column.
    std::vector<const Part*>& unsorted = scratch_.unsorted;
    std::vector<const Part*>& obstacles = scratch_.obstacles;
    std::vector<Box>& boxes = scratch_.obstacleBoxes;
    std::vector<std::size_t>& start = scratch_.bucketStart;
    std::vector<std::size_t>& bucketOf = scratch_.bucketOf;
    unsorted.clear();
    for (const Part& other : parts_) {
        if (other.partNo == part.partNo) continue;
        if (spaced_) {
            // With a spacing only the placed parts' clearances can block: a waiting part's
            // clearance reaches over the sheet's corner.
            if (isPlaced(other)) unsorted.push_back(&clearance(other));
            continue;
        }
        if (other.outLoop.yMax == sheetBox.yMin) continue;
        unsorted.push_back(&other);
    }
    const std::size_t count = unsorted.size();
    const std::size_t buckets = count < 1 ? 1 : count;
    scratch_.bucketWidth = sheetLength > 0 ? sheetLength / static_cast<double>(buckets) : 1;
    if (!(scratch_.bucketWidth > 0)) scratch_.bucketWidth = 1;
    start.assign(buckets + 1, 0);
    bucketOf.resize(count);
    scratch_.widest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Polygon& loop = unsorted[i]->outLoop;
        bucketOf[i] = bucketAt(loop.xMin);
        ++start[bucketOf[i] + 1];
        if (loop.xMax - loop.xMin > scratch_.widest) scratch_.widest = loop.xMax - loop.xMin;
    }
    for (std::size_t b = 0; b < buckets; ++b)
        start[b + 1] += start[b];
    obstacles.resize(count);
    boxes.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = start[bucketOf[i]]++;
        obstacles[at] = unsorted[i];
        boxes[at] = unsorted[i]->outLoop.box();
    }
    // The counts moved each bucket's start to the next one's: shift them back.
    for (std::size_t b = buckets; b > 0; --b)
        start[b] = start[b - 1];
    start[0] = 0;
    scratch_.windowFrom = 0;
    scratch_.windowTo = obstacles.size();
    scratch_.lastBlocker = 0;
    scratch_.witness = -1;
}

std::size_t LayoutEvaluator::bucketAt(double x) const {
    const std::size_t buckets = scratch_.bucketStart.size() - 1;
    const double b = std::floor(x / scratch_.bucketWidth);
    if (!(b > 0)) return 0;
    if (!(b < static_cast<double>(buckets))) return buckets - 1;
    return static_cast<std::size_t>(b);
}

void LayoutEvaluator::obstaclesAcross(double xMin, double xMax) {
    // An obstacle whose box starts right of xMax is apart by the box test's right comparison;
    // one that starts further left than the widest box (and a margin over its rounding) ends
    // left of xMin and is apart by the left comparison. The buckets are in the order of the
    // boxes' left sides, so the others all lie in the buckets from that reach to xMax.
    const double reach = xMin - scratch_.widest - 1e-9 * (std::fabs(xMin) + scratch_.widest + 1);
    scratch_.windowFrom = scratch_.bucketStart[bucketAt(reach)];
    scratch_.windowTo = scratch_.bucketStart[bucketAt(xMax) + 1];
}

bool LayoutEvaluator::fitsAmongObstacles(const Part& part) const {
    // Only the collected obstacles can meet a part that passed the sheet test (see
    // collectObstacles), and of those only the ones across its box. With a spacing they are the
    // placed parts' clearances, and so is the part's own loop tested.
    const Part& mine = spaced_ ? clearance(part) : part;
    const Box box = mine.outLoop.box();
    const double reach =
        box.xMin - scratch_.widest - 1e-9 * (std::fabs(box.xMin) + scratch_.widest + 1);
    const std::size_t to = scratch_.bucketStart[bucketAt(box.xMax) + 1];
    for (std::size_t i = scratch_.bucketStart[bucketAt(reach)]; i < to; ++i) {
        if (boxesApart(box, scratch_.obstacleBoxes[i], touch_)) continue;
        const Part& other = *scratch_.obstacles[i];
        if (spaced_ ? !clearancesApart(mine, other, touch_) : !part.doesNotOverlap(other, touch_))
            return false;
    }
    return true;
}

bool LayoutEvaluator::trialFitsAt(const Part& turned, const Part& shape, double dx, double dy) {
    ++counters.trials;
    // The trial's outer box, exactly as translating the turned copy would shift it.
    const Box partBox{turned.outLoop.xMin + dx, turned.outLoop.xMax + dx, turned.outLoop.yMin + dy,
                      turned.outLoop.yMax + dy};
    if (!boxInside(partBox, placementBox, touch_)) return false;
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
    const std::size_t from = scratch_.windowFrom;
    const std::size_t count = scratch_.windowTo - from;
    const std::size_t start = scratch_.lastBlocker >= from && scratch_.lastBlocker < from + count
                                  ? scratch_.lastBlocker - from
                                  : 0;
    bool moved = false;
    bool holesMoved = false;
    for (std::size_t step = 0; step < count; ++step) {
        std::size_t at = start + step;
        if (at >= count) at -= count;
        at += from;
        if (boxesApart(trialBox, scratch_.obstacleBoxes[at], touch_)) continue;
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
            if (loopsApartNoting(trial, other.outLoop, found, touch_)) continue;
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
