// The one number format of the report and the drawings: printf's %.6g, in the C locale.
#pragma once

#include <cstdio>
#include <string>

namespace sheetnest {

inline std::string formatG(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

}  // namespace sheetnest
