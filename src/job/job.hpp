// What a job is: the sheet, the part types, the parts as loaded and prepared, and the options of
// their placement. A job is built once (by the readers, or from parts in memory) and read, never
// changed, by placement, search and output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/part.hpp"
#include "geometry/polygon.hpp"
#include "job/part_list.hpp"
#include "job/sheet.hpp"

namespace sheetnest {

// One orientation of a part: reflected about its vertical axis first when `mirrored`, then turned
// counter-clockwise by `angle` radians.
struct Turn {
    double angle = 0.0;
    bool mirrored = false;
};

// The even turns k * 2 pi / n, k = 0 .. n - 1, as the order search has always computed them.
std::vector<Turn> evenTurns(std::int32_t n);

// The turns of a part with its own orientations (the angles listed; free or none listed: the even
// turns of `rotations`), the mirrored ones after the others when it may be mirrored.
std::vector<Turn> turnsOf(const PartOrientations& own, std::int32_t rotations);

struct JobOptions {
    std::int32_t rotations = 1;  // evenly spaced orientations tried per part
    double step = 0.5;           // grid spacing of the candidate positions
    double spacing = 0.0;        // least distance between any two parts, 0 or more
    double margin = 0.0;         // least distance from any part to any sheet edge, 0 or more
};

// How much more than half the spacing a part's clearance is grown by: placement lets two boxes
// that overlap by less than the touch depth (2e-12 of the job's size) count as apart, and
// clearances grown by half of this allowance each keep such parts the full spacing apart all the
// same, on any sheet up to 5e6 units.
inline constexpr double kClearanceAllowance = 1e-5;

class Job {
  public:
    Sheet sheet;
    double sheetLength = 0.0;
    double sheetWidth = 0.0;
    Box sheetBox;                     // [0, length] x [0, width]
    std::vector<PartType> partTypes;  // in the order of their type numbers
    // Sorted by area, largest first, numbered 0, 1, ... in that order, each waiting beyond the
    // sheet's lower right corner (its box's left side on x = length, its top on y = 0).
    PartList parts;
    // Where each part stood as loaded: the offset by which it was moved to its waiting place,
    // indexed by part number.
    std::vector<Point> waitingShift;
    std::int32_t partCount = 0;
    std::int32_t rotationCount = 1;
    double placementStep = 0.5;
    // The orientations the order search tries for each part, by part number: turns in radians,
    // unmirrored first. A part without its own takes the rotationCount even turns k * 2 pi / n;
    // a free one those too. Empty when no part has orientations of its own.
    std::vector<std::vector<Turn>> turns;

    // Spacing and margin (both 0 unless asked for). Every part must lie in the sheet box less
    // the margin on every side (marginBox). With a spacing, `clearances` holds, by part number,
    // each part grown by half the spacing (and half the clearance allowance), lying where the
    // part lies in `parts`: it moves with its part, and two parts are the spacing apart when
    // their clearances do not overlap. Without a spacing it is empty.
    double spacing = 0.0;
    double margin = 0.0;
    std::vector<Part> clearances;

    double totalPartArea() const;
    // The type number of a part's name, -1 when no type has that name.
    std::int32_t typeOf(const std::string& name) const;
};

// What a reader gives: the sheet, the parts in the order the file lists them (the first read at
// the back) and the part types; no types means one type per distinct name.
struct LoadedParts {
    Sheet sheet;
    PartList parts;
    std::vector<PartType> partTypes;
};

// Checks the sheet's sizes: a zero size ends the run with a message, a negative one is warned of.
void checkSheet(Sheet& sheet, double length, double width);

// The part of a sheet box at least `margin` from its every side (inverted when the margin takes
// up the whole sheet, so that no box lies in it).
Box marginBox(const Box& sheet, double margin);

// A part grown to its clearance for the given spacing (above 0): see Job::clearances.
Part clearanceOf(const Part& part, double spacing);

// Prepares a job from loaded parts: sorts them by area, gives part drawings their types,
// numbers the parts and moves each to its waiting place. A negative or not finite spacing or
// margin ends the run with a message.
Job makeJob(LoadedParts loaded, const JobOptions& options);

// The same job on a sheet of another size: the parts wait beyond that sheet's corner instead.
Job jobOnSheet(const Job& job, double length, double width);

// The selection sort by area that the job's part order follows (exposed for its tests).
void sortPartsByArea(PartList& parts);

}  // namespace sheetnest
