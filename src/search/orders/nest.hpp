// The library entry: nest parts held in memory on one sheet, in this process, and get the best
// layout found by the order search.
#pragma once

#include <string>
#include <vector>

#include "job/job.hpp"
#include "job/stock.hpp"
#include "placement/placement_record.hpp"
#include "search/orders/search_loop.hpp"

namespace sheetnest {

struct NestOptions {
    JobOptions job;
    SearchSettings search;
    Stock stock;  // the sheets to use; the job's own one sheet when empty
};

struct NestResult {
    PlacementRecord record;           // the best layout
    std::vector<std::string> report;  // the report lines of the search
};

// `parts` in the order a reader would give them (the first read at the back); no `partTypes`
// means one type per distinct name.
NestResult nest(LoadedParts parts, const NestOptions& options);
// The same for a job already made.
NestResult nest(const Job& job, const SearchSettings& search, const Stock& stock = {});

}  // namespace sheetnest
