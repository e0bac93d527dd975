// The one number format of the report and the drawings: printf's %.6g, in the C locale.
#pragma once

#include <cstdio>
#include <string>

#include "geometry/point.hpp"

namespace sheetnest {

inline std::string formatG(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

// A point as "(x, y)" in the same format, for messages.
inline std::string pointText(const Point& p) {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "(%.6g, %.6g)", p.x, p.y);
    return buffer;
}

}  // namespace sheetnest
