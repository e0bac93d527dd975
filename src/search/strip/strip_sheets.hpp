// The strip search over several sheets: the sheets of a stock, each less its margin, laid end to
// end along one strip, so that the search moves parts between sheets as freely as it moves them
// about one sheet, and shortening the strip empties the last sheet (one sheet fewer) and then
// shortens it. Sheets of one width lie without gaps, a wall between two (walled); sheets of
// several widths lie apart as bins of their own. The strip past the last sheet takes what the
// sheets cannot: its parts are left off.
#pragma once

#include <cstdint>
#include <vector>

#include "job/job.hpp"
#include "job/stock.hpp"
#include "placement/placement_record.hpp"
#include "search/strip/strip_problem.hpp"

namespace sheetnest {

struct SheetStrip {
    struct Sheet {
        double length = 0.0;  // the sheet's own size, margins included
        double width = 0.0;
    };
    // The items; walled, a wall at the end of each sheet, else a bin per sheet and the endless
    // one last.
    StripProblem problem;
    std::vector<std::size_t> part;  // part[k]: the list position of item k's part
    std::vector<Sheet> sheets;      // of each bin but the endless one
    double margin = 0.0;
    double itemArea = 0.0;  // the net area of the items' parts
    bool walled = false;

    // What a strip layout `length` long uses: the sheets up to the one `length` ends in, that
    // sheet's used length, and the efficiency with every item on the sheets.
    struct Use {
        std::int32_t sheets = 0;
        double lastLength = 0.0;
        double efficiency = 0.0;
    };
    Use useAt(double length) const;
    // The sheet that holds strip position x (the endless rest is sheets.size()).
    std::int32_t binOfX(double x) const;
    // Where sheet k (or the endless rest) begins along the strip.
    double sheetStart(std::int32_t k) const;
};

// Whether the sheets of `stock` that are larger than twice the margin have one width, so that
// they may lie along one strip with walls between them.
bool stockOfOneWidth(const Stock& stock, double margin);

// The job's parts on the sheets of `stock` in its order (those of an entry of no count repeated
// as often as there are parts): one item per part that fits on one of the sheets less the margin
// in one of the job's orientations. The sheets lie walled when `walled` (all of one width, see
// stockOfOneWidth), else as bins.
SheetStrip sheetStripOf(const Job& job, const Stock& stock, bool walled);

// The record of a layout of `strip`: each item's part on the sheet that holds its extent's centre,
// the parts of the endless bin and those that are no item left off. Only sheets that hold a part
// are listed, in the stock's order; among sheets of one size the fullest come first, and of the
// last size used the sheet of the shortest used length is the last, the one the efficiency takes by
// its used length.
PlacementRecord sheetStripRecord(const Job& job, const SheetStrip& strip,
                                 const StripLayout& layout);

// A record over the sheets (the grid layout of an order, say) as a layout of `strip`, for the
// search to start from: its k-th sheet taken as the strip's k-th. No items unless every item's
// part is placed and the record's sheets are the strip's first ones, size for size.
StripLayout sheetLayoutOfRecord(const Job& job, const SheetStrip& strip,
                                const PlacementRecord& record);

}  // namespace sheetnest
