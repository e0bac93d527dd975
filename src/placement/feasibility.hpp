// The check every layout passes before it is written, by means of its own, apart from the tests
// placement and the searches lay parts out with: on each sheet, every placed part inside the
// sheet less the margin, no two parts' material overlapping, and every two parts at least the
// spacing apart.
#pragma once

#include <string>

#include "placement/placement_record.hpp"

namespace sheetnest {

struct FeasibilityLimits {
    double spacing = 0.0;
    double margin = 0.0;
};

// An empty string when the layout holds, else the first fault found, naming the parts.
std::string layoutFault(const PlacementRecord& record, const FeasibilityLimits& limits = {});

}  // namespace sheetnest
