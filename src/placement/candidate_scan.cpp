// The candidate scans of placement that pass over runs of candidates where a trial must fail.
//
// They visit the same (candidate, orientation) pairs in the same order as the plain scans and
// take the same answer at each: the only pairs left out are those the blocked-run rules show to
// fail (outside the rows or columns whose sheet test passes, or in a run where the trial stays
// deep in the part that blocked it), and a failing trial never changes the choice.
#include <cstdint>
#include <vector>

#include "placement/blocked_runs.hpp"
#include "placement/layout_evaluator.hpp"

namespace sheetnest {

bool LayoutEvaluator::scanCandidates(const Point& s, double d, std::int32_t n, TypeCursor* cursor,
                                     ScanChoice& choice) {
    const std::int64_t rows = candidates.rows();
    if (rows <= 0) return false;
    const auto count = static_cast<std::size_t>(n);
    const std::vector<Part>& turned = scratch_.turned;
    // The loops the trials test for overlap: with a spacing the clearances, whose runs of failing
    // rows are worked out alike (a clearance held in a hole only by the stricter rule of spaced
    // trials is held by the vertex rule too, so a run that no hole can take fails either way).
    const std::vector<Part>& shapes = spaced_ ? scratch_.turnedClearances : turned;
    std::vector<double>& keyOffset = scratch_.turnedKeys;
    std::vector<std::int64_t>& rowFrom = scratch_.sheetRowFrom;
    std::vector<std::int64_t>& rowEnd = scratch_.sheetRowEnd;
    std::vector<char>& inColumn = scratch_.columnInSheet;
    std::vector<std::int64_t>& blockedColumn = scratch_.blockedColumn;
    std::vector<std::int64_t>& blockedTo = scratch_.blockedTo;
    keyOffset.resize(count);
    rowFrom.resize(count);
    rowEnd.resize(count);
    inColumn.resize(count);
    blockedColumn.assign(count, -1);
    std::vector<std::int64_t>& windowColumn = scratch_.windowColumn;
    std::vector<std::size_t>& columnFrom = scratch_.columnFrom;
    std::vector<std::size_t>& columnTo = scratch_.columnTo;
    windowColumn.assign(count, -1);
    columnFrom.resize(count);
    columnTo.resize(count);
    blockedTo.assign(count, 0);
    for (std::size_t k = 0; k < count; ++k) {
        keyOffset[k] = scratch_.turnedCentroids[k].x;
        rowsWithinSheet(turned[k].outLoop, s.y, candidates, sheetBox, touch_, rowFrom[k],
                        rowEnd[k]);
    }

    std::int64_t shownColumn = -1;  // the column inColumn describes
    const auto showColumn = [&](std::int64_t column, double dx) {
        if (column == shownColumn) return;
        shownColumn = column;
        for (std::size_t k = 0; k < count; ++k) {
            const Polygon& loop = turned[k].outLoop;
            inColumn[k] =
                sideWithin(loop.xMin + dx, loop.xMax + dx, sheetBox.xMin, sheetBox.xMax, touch_);
        }
    };
    // The first row from `row` on in the column at which orientation k is not known to fail
    // (rows when there is none).
    const auto openFrom = [&](std::size_t k, std::int64_t column, std::int64_t row) {
        if (!inColumn[k]) return rows;
        std::int64_t from = row;
        if (rowFrom[k] > from) from = rowFrom[k];
        if (blockedColumn[k] == column && blockedTo[k] > from) from = blockedTo[k];
        return from < rowEnd[k] ? from : rows;
    };
    // One trial of orientation k at a row not known to fail; a failure notes the run it starts.
    const auto trial = [&](std::size_t k, std::int64_t column, std::int64_t row, double dx,
                           double dy) {
        if (windowColumn[k] != column) {
            windowColumn[k] = column;
            obstaclesAcross(shapes[k].outLoop.xMin + dx, shapes[k].outLoop.xMax + dx);
            columnFrom[k] = scratch_.windowFrom;
            columnTo[k] = scratch_.windowTo;
        }
        scratch_.windowFrom = columnFrom[k];
        scratch_.windowTo = columnTo[k];
        if (trialFitsAt(turned[k], shapes[k], dx, dy)) return true;
        std::int64_t end = row + 1;
        if (scratch_.lastBlocker < scratch_.obstacles.size()) {
            const Part& blocker = *scratch_.obstacles[scratch_.lastBlocker];
            end = blockedRunEnd(shapes[k], blocker, dx, s.y, candidates, row, scratch_.witness);
        }
        blockedColumn[k] = column;
        blockedTo[k] = end;
        return false;
    };

    // First scan: the first candidate, not before the type's bound, at which any orientation fits.
    std::int64_t from = 0;
    if (cursor != nullptr) from = candidates.firstColumnFrom(cursor->lastPosition.x) * rows;
    std::int64_t index = candidates.next(from);
    double bestKey = 0.0;
    Point bestPosition;
    std::int32_t bestTurn = 0;
    bool found = false;
    while (index != CandidateList::npos) {
        const std::int64_t column = index / rows;
        const std::int64_t row = index - column * rows;
        const double x = candidates.columnX(column);
        const double dx = x - s.x;
        showColumn(column, dx);
        std::int64_t open = rows;
        for (std::size_t k = 0; k < count; ++k) {
            const std::int64_t o = openFrom(k, column, row);
            if (o < open) open = o;
        }
        if (open > row) {
            index = candidates.next(column * rows + open);
            continue;
        }
        const Point r = candidates.at(index);
        if (cursor != nullptr) {
            const Point& t = cursor->lastPosition;
            if (r.x < t.x || (r.x == t.x && r.y < t.y)) {
                index = candidates.next(index + 1);
                continue;
            }
        }
        const double dy = r.y - s.y;
        for (std::size_t k = 0; k < count; ++k) {
            if (openFrom(k, column, row) != row) continue;
            if (trial(k, column, row, dx, dy)) {
                bestKey = dx + keyOffset[k];
                bestPosition = r;
                bestTurn = static_cast<std::int32_t>(k);
                if (cursor != nullptr) cursor->lastPosition = r;
                found = true;
                break;
            }
        }
        if (found) break;
        index = candidates.next(index + 1);
    }
    if (!found) return false;

    // Second scan: from that candidate on, only pairs whose key beats the best get a trial. The
    // key depends on the column alone, so a column in which no orientation beats the best is
    // passed over whole, and so are the rows where every orientation that beats it must fail.
    std::int64_t column = index / rows;
    while (index != CandidateList::npos) {
        const double x = candidates.columnX(column);
        if (x - d > bestKey) break;
        const double dx = x - s.x;
        bool anyBetter = false;
        for (std::size_t k = 0; k < count && !anyBetter; ++k) {
            anyBetter = dx + keyOffset[k] < bestKey;
        }
        const std::int64_t columnStart = column * rows;
        const std::int64_t columnEnd = columnStart + rows;
        if (anyBetter) {
            showColumn(column, dx);
            while (index != CandidateList::npos && index < columnEnd) {
                if (x - d > bestKey) {
                    index = CandidateList::npos;
                    break;
                }
                const std::int64_t row = index - columnStart;
                std::int64_t open = rows;
                for (std::size_t k = 0; k < count; ++k) {
                    if (!(dx + keyOffset[k] < bestKey)) continue;
                    const std::int64_t o = openFrom(k, column, row);
                    if (o < open) open = o;
                }
                if (open > row) {
                    index = candidates.next(columnStart + open);
                    continue;
                }
                const double dy = candidates.rowY(row) - s.y;
                for (std::size_t k = 0; k < count; ++k) {
                    const double key = dx + keyOffset[k];
                    if (!(key < bestKey)) continue;
                    if (openFrom(k, column, row) != row) continue;
                    if (trial(k, column, row, dx, dy)) {
                        bestKey = key;
                        bestPosition = candidates.at(index);
                        bestTurn = static_cast<std::int32_t>(k);
                    }
                }
                index = candidates.next(index + 1);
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

}  // namespace sheetnest
