// The stock sheet record, and the part type record of the job.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace sheetnest
