// The stock sheet record, and the per-type records of the job.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/point.hpp"

namespace sheetnest {

struct Sheet {
    double length = 0.0;
    double width = 0.0;
    double thickness = 0.0;
    double area = 0.0;  // always length * width

    // Stores the sizes and checks them; a negative size is reported and the run goes on.
    bool set(double l, double w, double t);
    bool validate() const;
};

// One part block of the part file (or, for part drawings, one distinct part name).
struct PartType {
    std::string name;
    std::int32_t typeNumber = 0;
};

// The lower bound of placement for the next part of one type: the candidate position at which
// the previous part of that type first fitted.
struct TypeCursor {
    std::string typeName;
    Point lastPosition;
};

}  // namespace sheetnest
