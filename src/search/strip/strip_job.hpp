// The strip compaction search on a job: the job's parts as strip shapes, and the record of a
// strip layout that every layout writer reads.
//
// With a spacing D each item is the part's clearance (the part grown by D/2 and a small allowance,
// Job::clearances), with the part's own outline as its extent: two items that do not overlap are
// D apart, and the part itself is what must stay on the sheet and what the used length measures.
// With a margin M the strip is the sheet less M on each side, M in from the sheet's lower left
// corner.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "job/job.hpp"
#include "placement/placement_record.hpp"
#include "search/strip/strip_problem.hpp"

namespace sheetnest {

// The orientations a part may take: `rotationCount` evenly spaced turns, in degrees.
std::vector<double> stripAngles(std::int32_t rotationCount);
// The orientations of one part: its own angles when it lists them; when it may take any angle,
// every 5 degrees and the `rotationCount` turns besides; else those turns. A part that may be
// mirrored has each of them mirrored too (kMirroredTurn), after the plain ones.
std::vector<double> stripAnglesOf(const Part& part, std::int32_t rotationCount);
// The degrees between two orientations of a free part.
inline constexpr double kFreeAngleStep = 5.0;

// Parts of a job as a strip problem on one sheet: one item per part that fits across the sheet
// less the margin in one of the job's orientations, each with those orientations. part[k] is the
// list position of item k's part; a point of the strip lies at that point + shift on the sheet.
struct StripJob {
    StripProblem problem;
    std::vector<std::size_t> part;
    Point shift;
    double sheetLength = 0.0;
    double sheetWidth = 0.0;

    // The used length on the sheet of a strip layout `length` long.
    double sheetUsedLength(double length) const { return length + shift.x; }
};

// All the job's parts, in its list order, on the job's sheet.
StripJob stripJobOf(const Job& job);
// The parts at `positions` (list positions, in that order) on a sheet `length` x `width`.
StripJob stripJobOf(const Job& job, const std::vector<std::size_t>& positions, double length,
                    double width);

// The placement of strip item `shape` (of `part`) that puts the part where `placed` lies, the
// strip's origin at `shift` on the sheet; false when the part is not placed or no orientation of
// the item matches.
bool stripPlacementOf(const StripShape& shape, const Part& part, const PlacedPart& placed,
                      Point shift, StripPlacement& out);

// The parts of `record` that lie on sheet `sheet` as a layout of `strip`, for the search to start
// from; no items when an item's part lies elsewhere or in an orientation it may not take (a
// mirrored part in one of its item's mirrored orientations).
StripLayout layoutOfRecord(const Job& job, const StripJob& strip, const PlacementRecord& record,
                           std::int32_t sheet);

// The grid bottom-left layout of the job's own part order (largest first), as a layout of
// stripJobOf(job) for the search to start from; no items when it leaves a part off the sheet.
// Its parts may touch: the search separates them. With `record` the evaluation's record goes
// there too. With `giveUp`, asked before each part is placed, the evaluation stops once it says
// so: then no items, and `finished` (when given) is false.
StripLayout orderLayout(const Job& job, const StripJob& strip, PlacementRecord* record = nullptr,
                        std::function<bool()> giveUp = {}, bool* finished = nullptr);

// The part at list position `position` where `placement` (of a strip item) puts it on the sheet:
// its loops as placed, its transform from the part as read (mirrored for a mirrored orientation),
// its label moved and turned with it (its text never mirrored), on sheet `sheet`; placed when it
// lies in the sheet less the margin (within 1e-9 of the sheet's larger side).
PlacedPart stripPlacedPart(const Job& job, const StripJob& strip, std::size_t position,
                           const StripPlacement& placement, std::int32_t sheet);

// The part at list position `position` left off: where the job has it waiting, not placed.
PlacedPart waitingPart(const Job& job, std::size_t position);

// The record of a layout of stripJobOf(job): each part placed as stripPlacedPart() places it. A
// part that is no item, or does not lie wholly on the sheet, is left at its waiting place and
// counted unplaced.
PlacementRecord stripRecord(const Job& job, const StripJob& strip, const StripLayout& layout);

// The exact test of a record before it is written: on each sheet, every placed part inside the
// sheet (within 1e-9 of the sheet's larger side) and no two placed parts' regions (outline minus
// holes) overlapping: they may touch, or overlap by a few times 2 touchShrink of their scale
// (1e-12 of the larger of the sheet width and the largest part), no more. Parts of no listed
// sheet count as on one sheet of the record's size. On failure `why` (when given) names the
// first fault.
bool recordFeasible(const PlacementRecord& record, std::string* why = nullptr);

}  // namespace sheetnest
