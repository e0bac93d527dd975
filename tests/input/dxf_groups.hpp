// DXF text for drawing tests, written the way DXF writers put it: group codes right-aligned in
// three characters, each value on the line after its code, numbers with every digit they need.
#pragma once

#include <cstdio>
#include <string>

namespace sheetnest::dxf_test {

inline std::string num(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

inline std::string group(const char* code, const std::string& value) {
    return std::string(code) + "\n" + value + "\n";
}

inline std::string group(const char* code, double value) {
    return group(code, num(value));
}

}  // namespace sheetnest::dxf_test
