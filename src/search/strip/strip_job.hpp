// The strip compaction search on a job: the job's parts as strip shapes, and the record of a
// strip layout that every layout writer reads.
//
// Spacing and margin, when they come, belong in stripProblemOf (outlines grown, holes shrunk,
// the strip narrowed) and stripRecord (the layout shifted back by the margin); several sheets
// would shorten only the last sheet's strip.
#pragma once

#include <string>
#include <vector>

#include "job/job.hpp"
#include "placement/placement_record.hpp"
#include "search/strip/strip_problem.hpp"

namespace sheetnest {

// The orientations a part may take: `rotationCount` evenly spaced turns, in degrees.
std::vector<double> stripAngles(std::int32_t rotationCount);

// The job as a strip problem: one item per part that fits across the sheet in one of the job's
// orientations, in the job's list order, each with those orientations; the strip is the sheet's
// width. part[k] is the list position of item k's part.
struct StripJob {
    StripProblem problem;
    std::vector<std::size_t> part;
};

StripJob stripJobOf(const Job& job);

// The grid bottom-left layout of the job's own part order (largest first), as a layout of
// stripJobOf(job) for the search to start from; no items when it leaves a part off the sheet.
// Its parts may touch: the search separates them.
StripLayout orderLayout(const Job& job, const StripJob& strip);

// The record of a layout of stripJobOf(job): each part's loops as placed, its transform from
// the part as read, its label turned with it. A part that is no item, or does not lie wholly on
// the sheet, is left at its waiting place and counted unplaced.
PlacementRecord stripRecord(const Job& job, const StripJob& strip, const StripLayout& layout);

// The exact test of a record before it is written: every placed part inside the sheet (within
// 1e-9 of the sheet's larger side) and no two placed parts' regions (outline minus holes)
// overlapping: they may touch, or overlap by a few times 2 touchShrink of their scale (1e-12 of
// the larger of the sheet width and the largest part), no more. On failure `why` (when given) names
// the first fault.
bool recordFeasible(const PlacementRecord& record, std::string* why = nullptr);

}  // namespace sheetnest
