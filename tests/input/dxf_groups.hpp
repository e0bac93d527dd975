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

// Entities on layer 0, at z 0.
inline std::string line(double x1, double y1, double x2, double y2) {
    return "  0\nLINE\n" + group("  8", "0") + group(" 10", x1) + group(" 20", y1) +
           group(" 30", 0.0) + group(" 11", x2) + group(" 21", y2) + group(" 31", 0.0);
}

inline std::string arc(double cx, double cy, double r, double start, double end) {
    return "  0\nARC\n" + group("  8", "0") + group(" 10", cx) + group(" 20", cy) +
           group(" 30", 0.0) + group(" 40", r) + group(" 50", start) + group(" 51", end);
}

inline std::string circle(double cx, double cy, double r) {
    return "  0\nCIRCLE\n" + group("  8", "0") + group(" 10", cx) + group(" 20", cy) +
           group(" 30", 0.0) + group(" 40", r);
}

}  // namespace sheetnest::dxf_test
