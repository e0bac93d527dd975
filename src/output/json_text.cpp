#include "output/json_text.hpp"

#include <charconv>
#include <cmath>

namespace sheetnest {

void appendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    // The shortest text that reads back to the same double.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void appendJsonText(std::string& out, const std::string& value) {
    out += '"';
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;  // names are passed on as the bytes they were read as
        }
    }
    out += '"';
}

void appendJsonLoop(std::string& out, const Polygon& polygon) {
    out += '[';
    bool first = true;
    for (const Point& p : polygon.points) {
        if (!first) out += ", ";
        first = false;
        out += '[';
        appendJsonNumber(out, p.x);
        out += ", ";
        appendJsonNumber(out, p.y);
        out += ']';
    }
    out += ']';
}

}  // namespace sheetnest
