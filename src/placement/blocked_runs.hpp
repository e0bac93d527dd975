// Runs of grid rows in one column where a trial position is sure to fail, so that the candidate
// scans can pass over them without a trial at each point.
//
// A run is only claimed where the trial test itself must answer "does not fit": outside the rows
// whose sheet test passes, or while a vertex of one outline stays deep inside the other (further
// from every edge than the rounding of any test could reach). Skipping a run changes the work,
// never the answer.
#pragma once

#include <cstdint>

#include "geometry/part.hpp"
#include "geometry/polygon.hpp"
#include "placement/candidate_list.hpp"

namespace sheetnest {

// True when the side of a box at `low`..`high` along one axis lies within [rLow, rHigh] by the
// sheet test's own comparisons (each side may stick out by less than the touch depth).
bool sideWithin(double low, double high, double rLow, double rHigh, double touch);

// The rows [first, end) of `grid` at which the outline, moved up by rowY(j) - refY, keeps its
// bottom and top within the sheet's by the sheet test. The passing rows are one block: the
// moved sides only grow with the row.
void rowsWithinSheet(const Polygon& outline, double refY, const CandidateList& grid,
                     const Box& sheet, double touch, std::int64_t& first, std::int64_t& end);

// The trial is the part `turned` moved by (dx, rowY(row) - refY), and it overlaps `blocker`.
// Returns the end of a run of rows from `row` on in which the trial, moved further up the same
// column, is sure to fail against `blocker` still: at least row + 1. The trial vertex `witness`
// (or -1) was seen inside the blocker's outer loop; the blocker's vertices inside the trial are
// looked at too where that is needed.
std::int64_t blockedRunEnd(const Part& turned, const Part& blocker, double dx, double refY,
                           const CandidateList& grid, std::int64_t row, std::int32_t witness);

}  // namespace sheetnest
