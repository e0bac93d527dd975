#include "driver/part_listing.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include "geometry/diagnostics.hpp"
#include "input/drawing_parts.hpp"
#include "input/shapes_file.hpp"

namespace sheetnest {

namespace {

void number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void text(std::string& out, const std::string& value) {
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
            out += c;
        }
    }
    out += '"';
}

void loop(std::string& out, const Polygon& polygon) {
    out += '[';
    for (std::size_t i = 0; i < polygon.points.size(); ++i) {
        if (i > 0) out += ", ";
        out += '[';
        number(out, polygon.points[i].x);
        out += ", ";
        number(out, polygon.points[i].y);
        out += ']';
    }
    out += ']';
}

void part(std::string& out, const Part& p) {
    out += "{\"name\": ";
    text(out, p.name);
    out += ", \"area\": ";
    number(out, p.netArea);
    out += ", \"outline\": ";
    loop(out, p.outLoop);
    out += ", \"holes\": [";
    for (std::int32_t h = 0; h < p.innerLoops.count(); ++h) {
        if (h > 0) out += ", ";
        loop(out, p.innerLoops[static_cast<std::size_t>(h)]);
    }
    out += "]}";
}

void drawing(std::string& out, const std::string& file, std::int64_t count,
             const std::vector<Part>& parts, const std::string* error) {
    out += "{\"file\": ";
    text(out, file);
    out += ", \"count\": " + std::to_string(count) + ", \"error\": ";
    if (error) {
        text(out, *error);
    } else {
        out += "null";
    }
    out += ", \"parts\": [";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += ", ";
        part(out, parts[i]);
    }
    out += "]}";
}

}  // namespace

std::string partListing(const Settings& settings) {
    std::string out = "{\"drawings\": [";
    std::string whole;  // the message of the list or part file itself
    bool wholeFailed = false;
    SheetHeader sheet;
    try {
        if (!settings.list.empty()) {
            const PartListFile list = readPartListFile(settings.list);
            sheet = list.header;
            bool first = true;
            for (const ListEntry& entry : list.drawings) {
                if (!first) out += ", ";
                first = false;
                try {
                    drawing(out, entry.path, entry.copies,
                            readDrawingParts(entry.path, settings.drawing), nullptr);
                } catch (const Error& error) {
                    const std::string message = error.message();
                    drawing(out, entry.path, entry.copies, {}, &message);
                }
            }
        } else {
            const ShapesFile file = readShapesFile(settings.inputPath());
            sheet = file.header;
            bool first = true;
            for (const PartBlock& block : file.blocks) {
                if (!first) out += ", ";
                first = false;
                drawing(out, settings.inputPath(), block.copies, {block.part}, nullptr);
            }
        }
    } catch (const Error& error) {
        whole = error.message();
        wholeFailed = true;
        out = "{\"drawings\": [";
    }
    out += "], \"sheet\": ";
    if (wholeFailed) {
        out += "null";
    } else {
        out += "{\"length\": ";
        number(out, sheet.length);
        out += ", \"width\": ";
        number(out, sheet.width);
        out += '}';
    }
    out += ", \"error\": ";
    if (wholeFailed) {
        text(out, whole);
    } else {
        out += "null";
    }
    out += "}\n";
    return out;
}

}  // namespace sheetnest
