// Laying out one placement order: each part goes to the candidate and orientation that put its
// centroid furthest to the left, slides left and down, and thins the candidates.
#include <algorithm>
#include <cmath>

#include "placement/layout_evaluator.hpp"
#include "placement/sheet_fit.hpp"
#include "placement/tolerances.hpp"

namespace sheetnest {

namespace {

// The job's size for the touch depth: the larger of the sheet's sides and the largest side of a
// part's box as loaded.
double touchOf(const Job& job) {
    double scale = std::max(job.sheetLength, job.sheetWidth);
    for (const Part& part : job.parts) {
        const Box b = part.outLoop.box();
        scale = std::max({scale, b.xMax - b.xMin, b.yMax - b.yMin});
    }
    return touchDepth(scale);
}

Box placementBoxOf(const Job& job) {
    if (!(job.margin > 0)) return job.sheetBox;
    return marginBox(job.sheetBox, job.margin);
}

}  // namespace

LayoutEvaluator::LayoutEvaluator(const Job& job)
    : job_(job),
      touch_(touchOf(job)),
      sheetBox(job.sheetBox),
      placementBox(placementBoxOf(job)),
      spaced_(!job.clearances.empty()),
      sheetLength(job.sheetLength),
      sheetWidth(job.sheetWidth),
      rotationCount(job.rotationCount),
      placementStep(job.placementStep) {
    // Each copy of a part list reverses it and each part's holes: twice gives the job's order.
    savedParts_.copyReversed(job.parts);
    parts_.copyReversed(savedParts_);
    for (const PartType& type : job.partTypes)
        cursors_.push_back({type.name, Point(0.0, 0.0)});
    rotation_.assign(static_cast<std::size_t>(job.partCount), 0.0);
    mirrored_.assign(static_cast<std::size_t>(job.partCount), 0);
    evenTurns_ = evenTurns(rotationCount);
    // A part's box must lie in the placement box: the sheet, or the sheet less the margin.
    tooLarge_.assign(static_cast<std::size_t>(job.partCount), 0);
    for (const Part& part : job.parts) {
        const auto number = static_cast<std::size_t>(part.partNo);
        if (number < tooLarge_.size() &&
            !fitsSheetSomehow(part, placementBox.xMax - placementBox.xMin,
                              placementBox.yMax - placementBox.yMin, turnsOf(part), touch_)) {
            tooLarge_[number] = 1;
        }
    }
    if (spaced_) {
        clearances_ = job.clearances;
        placed_.assign(clearances_.size(), 0);
    }
}

EvaluationResult LayoutEvaluator::evaluate(const PartOrder& order, PlacementRecord* record) {
    layOut(order);
    const EvaluationResult result = measure();
    if (record != nullptr) {
        *record = this->record();
        record->result = result;
    }
    restore();
    return result;
}

void LayoutEvaluator::layOut(const PartOrder& order) {
    resetCandidates();
    for (TypeCursor& cursor : cursors_) {
        cursor.lastPosition.x = 0;
        cursor.lastPosition.y = 0;
    }
    abandoned_ = false;
    for (const std::int32_t number : order) {
        if (abandon && abandon()) {
            abandoned_ = true;
            return;
        }
        // A part that cannot lie on the sheet in any orientation would fail every trial.
        const auto n = static_cast<std::size_t>(number);
        if (n < tooLarge_.size() && tooLarge_[n]) continue;
        if (Part* part = parts_.numbered(number)) placePart(*part);
    }
}

void LayoutEvaluator::restore() {
    parts_.copyReversed(savedParts_);
    std::fill(rotation_.begin(), rotation_.end(), 0.0);
    std::fill(mirrored_.begin(), mirrored_.end(), 0);
    if (spaced_) {
        for (std::size_t i = 0; i < clearances_.size(); ++i)
            clearances_[i] = job_.clearances[i];
        std::fill(placed_.begin(), placed_.end(), 0);
    }
}

EvaluationResult LayoutEvaluator::measure() {
    EvaluationResult result;
    result.efficiency = computeEfficiency();
    for (const Part& part : parts_) {
        if (part.insideBox(sheetBox.xMin, sheetBox.xMax, sheetBox.yMin, sheetBox.yMax, touch_)) {
            result.placedArea += part.netArea;
        } else {
            ++result.unplaced;
        }
    }
    if (result.placedArea > 0) result.sheets = 1;
    return result;
}

PlacementRecord LayoutEvaluator::record() const {
    PlacementRecord record;
    record.sheetLength = sheetLength;
    record.sheetWidth = sheetWidth;
    const double toDegrees = 180 / std::acos(-1.0);
    for (const Part& part : parts_) {
        PlacedPart placed;
        placed.partNo = part.partNo;
        placed.type = job_.typeOf(part.name);
        placed.name = part.name;
        placed.placed =
            part.insideBox(sheetBox.xMin, sheetBox.xMax, sheetBox.yMin, sheetBox.yMax, touch_);
        placed.outline = part.outLoop;
        placed.holes.assign(part.innerLoops.begin(), part.innerLoops.end());
        placed.label = part.nameLabel;
        placed.drawn = part.drawn;
        const auto number = static_cast<std::size_t>(part.partNo);
        const Part* loaded = job_.parts.numbered(part.partNo);
        if (number < rotation_.size() && loaded != nullptr && !part.outLoop.points.empty()) {
            // The transform from the part as read, by its first vertex.
            const double angle = rotation_[number];
            const Point& shift = job_.waitingShift[number];
            const Point& from = loaded->outLoop.points[0];
            const bool mirrored = mirrored_[number] != 0;
            const double px = mirrored ? shift.x - from.x : from.x - shift.x;
            const double py = from.y - shift.y;
            const Point& to = part.outLoop.points[0];
            placed.mirrored = mirrored;
            placed.rotation = angle * toDegrees;
            placed.dx = to.x - (std::cos(angle) * px - std::sin(angle) * py);
            placed.dy = to.y - (std::sin(angle) * px + std::cos(angle) * py);
        }
        if (placed.placed) {
            placed.sheet = 0;
            if (part.xMax > record.usedLength) record.usedLength = part.xMax;
        }
        record.parts.push_back(std::move(placed));
    }
    SheetRecord sheet;
    sheet.length = sheetLength;
    sheet.width = sheetWidth;
    sheet.usedLength = record.usedLength;
    for (const PlacedPart& part : record.parts) {
        if (!part.placed) continue;
        ++sheet.partCount;
        const Part* loaded = job_.parts.numbered(part.partNo);
        if (loaded != nullptr) sheet.placedArea += loaded->netArea;
    }
    if (sheet.usedLength > 0) sheet.efficiency = sheet.placedArea / (sheet.usedLength * sheetWidth);
    record.sheets.push_back(sheet);
    return record;
}

void LayoutEvaluator::placePart(Part& part) {
    const std::vector<Turn>& turns = turnsOf(part);
    const auto n = static_cast<std::int32_t>(turns.size());
    if (n <= 0) return;  // no orientation to try: the part stays where it starts
    const Point c = part.computeCentroid();
    const Point s = part.findRefVertex();
    const double d = s.distance(c);

    std::vector<Part>& turned = scratch_.turned;
    std::vector<Part>& turnedClearances = scratch_.turnedClearances;
    std::vector<Point>& turnedCentroids = scratch_.turnedCentroids;
    if (turned.size() < static_cast<std::size_t>(n)) turned.resize(static_cast<std::size_t>(n));
    if (spaced_ && turnedClearances.size() < static_cast<std::size_t>(n)) {
        turnedClearances.resize(static_cast<std::size_t>(n));
    }
    turnedCentroids.resize(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k) {
        const Turn& turn = turns[static_cast<std::size_t>(k)];
        Part& copy = turned[static_cast<std::size_t>(k)];
        copy = part;
        Point centroid = c;
        // Mirrored about the vertical through the reference vertex, which stays where it is.
        if (turn.mirrored) {
            copy.mirror(s.x);
            centroid.x = 2 * s.x - centroid.x;
        }
        if (turn.angle != 0) {
            copy.rotate(s, turn.angle);
            centroid.rotate(s, turn.angle);
        }
        turnedCentroids[static_cast<std::size_t>(k)] = centroid;
        if (spaced_) {
            // The clearance turns about the same point as its part.
            Part& grown = turnedClearances[static_cast<std::size_t>(k)];
            grown = clearance(part);
            if (turn.mirrored) grown.mirror(s.x);
            if (turn.angle != 0) grown.rotate(s, turn.angle);
        }
    }
    TypeCursor* cursor = nullptr;
    for (TypeCursor& entry : cursors_) {
        if (entry.typeName == part.name) {
            cursor = &entry;
            break;
        }
    }

    collectObstacles(part);
    ScanChoice choice;
    const bool found = plainCandidateScan ? scanCandidatesPlain(s, d, n, cursor, choice)
                                          : scanCandidates(s, d, n, cursor, choice);
    if (!found) return;
    const Point& bestPosition = choice.position;
    const Turn& best = turns[static_cast<std::size_t>(choice.turn)];
    const double bestAngle = best.angle;

    part.translate(bestPosition.x - s.x, bestPosition.y - s.y);
    if (best.mirrored) part.mirror(bestPosition.x);
    part.rotate(bestPosition, bestAngle);
    if (static_cast<std::size_t>(part.partNo) < rotation_.size()) {
        rotation_[static_cast<std::size_t>(part.partNo)] = bestAngle;
        mirrored_[static_cast<std::size_t>(part.partNo)] = best.mirrored ? 1 : 0;
    }
    if (spaced_) {
        Part& grown = clearances_[static_cast<std::size_t>(part.partNo)];
        grown.translate(bestPosition.x - s.x, bestPosition.y - s.y);
        if (best.mirrored) grown.mirror(bestPosition.x);
        grown.rotate(bestPosition, bestAngle);
        placed_[static_cast<std::size_t>(part.partNo)] = 1;
    }
    // The obstacles collected for the scan are the slides' too: no other part moves meanwhile.
    placing_ = &part;
    slideLeft(part);
    slideDown(part);
    placing_ = nullptr;
    removeCovered(spaced_ ? clearance(part) : part);
}

bool LayoutEvaluator::scanCandidatesPlain(const Point& s, double d, std::int32_t n,
                                          TypeCursor* cursor, ScanChoice& choice) {
    const std::vector<Part>& turned = scratch_.turned;
    const std::vector<Point>& turnedCentroids = scratch_.turnedCentroids;
    // The loops each orientation's trials test for overlap.
    const std::vector<Part>& shapes = spaced_ ? scratch_.turnedClearances : turned;
    // First scan: the first candidate, not before the type's bound, at which any orientation fits.
    const std::int64_t rows = candidates.rows();
    std::int64_t index = CandidateList::npos;
    if (rows > 0) {
        std::int64_t from = 0;
        if (cursor != nullptr) from = candidates.firstColumnFrom(cursor->lastPosition.x) * rows;
        index = candidates.next(from);
    }
    double bestKey = 0.0;
    Point bestPosition;
    std::int32_t bestTurn = 0;
    bool found = false;
    for (; index != CandidateList::npos; index = candidates.next(index + 1)) {
        const Point r = candidates.at(index);
        if (cursor != nullptr) {
            const Point& t = cursor->lastPosition;
            if (r.x < t.x || (r.x == t.x && r.y < t.y)) continue;
        }
        const double dx = r.x - s.x;
        const double dy = r.y - s.y;
        for (std::int32_t k = 0; k < n; ++k) {
            if (trialFitsAt(turned[static_cast<std::size_t>(k)],
                            shapes[static_cast<std::size_t>(k)], dx, dy)) {
                bestKey = dx + turnedCentroids[static_cast<std::size_t>(k)].x;
                bestPosition = r;
                bestTurn = k;
                if (cursor != nullptr) cursor->lastPosition = r;
                found = true;
                break;
            }
        }
        if (found) break;
    }
    if (!found) return false;

    // Second scan: from that candidate on, only pairs whose key beats the best get a trial. The
    // key depends on the column alone, so a column in which no orientation beats the best is
    // passed over whole.
    std::int64_t column = index / rows;
    while (index != CandidateList::npos) {
        const double x = candidates.columnX(column);
        if (x - d > bestKey) break;
        const double dx = x - s.x;
        bool anyBetter = false;
        for (std::int32_t k = 0; k < n && !anyBetter; ++k) {
            anyBetter = dx + turnedCentroids[static_cast<std::size_t>(k)].x < bestKey;
        }
        const std::int64_t columnEnd = (column + 1) * rows;
        if (anyBetter) {
            for (; index != CandidateList::npos && index < columnEnd;
                 index = candidates.next(index + 1)) {
                if (x - d > bestKey) {
                    index = CandidateList::npos;
                    break;
                }
                const double dy = candidates.rowY(index - column * rows) - s.y;
                for (std::int32_t k = 0; k < n; ++k) {
                    const double key = dx + turnedCentroids[static_cast<std::size_t>(k)].x;
                    if (!(key < bestKey)) continue;
                    if (trialFitsAt(turned[static_cast<std::size_t>(k)],
                                    shapes[static_cast<std::size_t>(k)], dx, dy)) {
                        bestKey = key;
                        bestPosition = candidates.at(index);
                        bestTurn = k;
                    }
                }
            }
        } else {
            index = candidates.next(columnEnd);
        }
        if (index != CandidateList::npos) column = index / rows;
    }

    choice.position = bestPosition;
    choice.turn = bestTurn;
    return true;
}

void LayoutEvaluator::movePart(Part& part, double dx, double dy) {
    part.translate(dx, dy);
    if (spaced_) clearances_[static_cast<std::size_t>(part.partNo)].translate(dx, dy);
}

namespace {

// The moves of one length a slide makes before each further move doubles in length. A part's
// step is at least a quarter of its smaller side (or the placement step), so a part at least a
// quarter of the placement step across crosses the sheet in fewer moves and slides as ever; a
// part far thinner (a sliver of a drawing) would take billions of moves of its own measure.
std::int64_t slideMovesOfOneLength(double sheetLength, double sheetWidth, double placementStep) {
    const double across = std::max(sheetLength, sheetWidth) / placementStep;
    return 16 * static_cast<std::int64_t>(std::min(across, 1e12)) + 10000;
}

void slide(LayoutEvaluator& job, Part& part, double dx, double dy, std::int64_t most) {
    for (;;) {
        job.movePart(part, dx, dy);
        std::int64_t moves = 0;
        while (job.fitsInLayout(part)) {
            if (++moves >= most) dx = 2 * dx, dy = 2 * dy;
            job.movePart(part, dx, dy);
        }
        job.movePart(part, -dx, -dy);
        if (std::fabs(dx) < 0.01 && std::fabs(dy) < 0.01) return;
        dx = 0.5 * dx;
        dy = 0.5 * dy;
    }
}

double slideStep(const Part& part, double placementStep) {
    const double w = part.xMax - part.xMin;
    const double h = part.yMax - part.yMin;
    const double m = w < h ? w : h;
    double step = 0.25 * m;
    if (0.25 * m > placementStep) step = placementStep;
    return step;
}

}  // namespace

void LayoutEvaluator::slideLeft(Part& part) {
    const double step = slideStep(part, placementStep);
    // A part without width or height cannot move by its own measure.
    if (!(step > 0)) return;
    slide(*this, part, -step, 0, slideMovesOfOneLength(sheetLength, sheetWidth, placementStep));
}

void LayoutEvaluator::slideDown(Part& part) {
    const double step = slideStep(part, placementStep);
    if (!(step > 0)) return;
    slide(*this, part, 0, -step, slideMovesOfOneLength(sheetLength, sheetWidth, placementStep));
}

double LayoutEvaluator::computeEfficiency() {
    double sum = 0;
    double xEnd = 0;
    for (Part& part : parts_) {
        if (!part.insideBox(sheetBox.xMin, sheetBox.xMax, sheetBox.yMin, sheetBox.yMax, touch_))
            continue;
        sum += part.netArea;
        part.refreshBox();
        if (part.xMax > xEnd) xEnd = part.xMax;
    }
    const double e = sum / (xEnd * sheetWidth);
    // No part on the sheet (or none with any length): nothing to measure, and nothing to beat.
    if (!std::isfinite(e)) return 0;
    return e;
}

}  // namespace sheetnest
