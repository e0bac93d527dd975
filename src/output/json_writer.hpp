// The result as data for programs: the sheets, every part's transform and loops exactly as
// nested, and the parts left off.
#pragma once

#include <cstdint>
#include <string>

#include "placement/placement_record.hpp"

namespace sheetnest {

// How the result was found; only `seconds` and `processes` may differ between runs of one job.
// The "search" object holds the fields of the strategy that ran: "orders" its iterations,
// neighbours and grid step; "strip" its seed and budget ("time" in seconds and "moves" per
// process, null when not set).
struct RunInfo {
    std::string version;
    std::string strategy = "orders";
    std::int32_t iterations = 0;  // orders
    std::int32_t neighbours = 0;  // orders
    double step = 0.0;            // orders
    std::uint64_t seed = 1;       // strip
    double timeBudget = 0.0;      // strip; 0 = none
    std::int64_t moveBudget = 0;  // strip; 0 = none
    std::int32_t team = 1;        // strip: processes per chain
    std::int32_t teamGroups = 0;  // strip: groups of a team splitting each pass's parts; 0 = none
    std::int32_t rotations = 1;
    std::int32_t processes = 1;
    double seconds = 0.0;
};

// Numbers are written so that they read back to the same double.
std::string resultJson(const PlacementRecord& record, const RunInfo& run);
void writeJson(const PlacementRecord& record, const RunInfo& run, const std::string& path);

}  // namespace sheetnest
