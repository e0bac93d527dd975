// Whether a part can lie on a sheet at all, in any of the orientations placement tries: a part
// whose box is larger than the sheet in every one of them is never tried.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/part.hpp"
#include "job/job.hpp"

namespace sheetnest {

// False only when, in each of the orientations `turns`, the part's box is longer or wider than
// the sheet by more than the touch depth `touch` of the placement.
bool fitsSheetSomehow(const Part& part, double sheetLength, double sheetWidth,
                      const std::vector<Turn>& turns, double touch);

}  // namespace sheetnest
