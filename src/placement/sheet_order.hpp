// The order a multi-sheet layout is cut in: sheets of one size together, as they come; within a
// run of one size the fullest first; and in the last run the sheet of the shortest used length
// last (of equally short ones the emptiest), so that the remnant is left whole at its end.
#pragma once

#include "placement/placement_record.hpp"

namespace sheetnest {

// Reorders record.sheets as above and points every placed part at its sheet's new place; the
// record's used length and efficiency are then the new last sheet's: part area / (the sheets
// before it + its used length x its width).
void orderSheetsForCutting(PlacementRecord& record);

}  // namespace sheetnest
