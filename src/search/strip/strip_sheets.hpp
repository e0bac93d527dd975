// The strip search over several sheets: the sheets are filled as the sheet sequence lays out a
// placement order (the order search's best, say), and the search shortens the last of them, on
// that sheet's size, with the parts the sequence put there.
#pragma once

#include <cstdint>

#include "job/job.hpp"
#include "job/stock.hpp"
#include "placement/layout_evaluator.hpp"
#include "placement/placement_record.hpp"
#include "search/strip/strip_job.hpp"

namespace sheetnest {

struct LastSheet {
    PlacementRecord sequence;  // the sheet sequence's layout of the order
    std::int32_t sheet = -1;   // the last sheet that holds a part; -1 when none does
    StripJob strip;            // that sheet's parts on its size; no items when none to shorten
    StripLayout start;         // where the sequence put them
    double fullArea = 0.0;     // the area of the sheets before it
    double placedArea = 0.0;   // the net area of all placed parts

    // The efficiency of the whole layout with the last sheet used to `usedLength`.
    double efficiencyAt(double usedLength) const {
        const double used = fullArea + usedLength * strip.sheetWidth;
        return used > 0 ? placedArea / used : 0.0;
    }
};

// No items to shorten when no sheet holds a part, or when a part of the last sheet cannot be an
// item (it fits across the sheet less the margin in none of its orientations).
LastSheet lastSheetOf(const Job& job, const Stock& stock, const PartOrder& order);

// The sequence's layout with the last sheet's parts where `layout` (of last.strip) puts them, and
// the measures of that sheet and of the whole layout with it; the sequence's own layout when
// `layout` leaves a part off the sheet or is no shorter.
PlacementRecord withLastSheet(const Job& job, const LastSheet& last, const StripLayout& layout);

}  // namespace sheetnest
