#include "output/json_writer.hpp"

#include <charconv>
#include <cmath>

#include "output/layout_drawing.hpp"

namespace sheetnest {

namespace {

void number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    // The shortest text that reads back to the same double.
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
            out += c;  // names are passed on as the bytes they were read as
        }
    }
    out += '"';
}

void loop(std::string& out, const Polygon& polygon) {
    out += '[';
    bool first = true;
    for (const Point& p : polygon.points) {
        if (!first) out += ", ";
        first = false;
        out += '[';
        number(out, p.x);
        out += ", ";
        number(out, p.y);
        out += ']';
    }
    out += ']';
}

void partHead(std::string& out, const PlacedPart& part) {
    out += "{\"name\": ";
    text(out, part.name);
    out += ", \"type\": " + std::to_string(part.type);
    out += ", \"number\": " + std::to_string(part.partNo);
}

}  // namespace

std::string resultJson(const PlacementRecord& record, const RunInfo& run) {
    std::string out = "{\n  \"program\": \"sheetnest\", \"version\": ";
    text(out, run.version);
    out += ",\n  \"sheet\": {\"length\": ";
    number(out, record.sheetLength);
    out += ", \"width\": ";
    number(out, record.sheetWidth);
    out += "},\n  \"search\": {\"strategy\": ";
    text(out, run.strategy);
    if (run.strategy == "strip") {
        out += ", \"seed\": " + std::to_string(run.seed);
        out += ", \"time\": ";
        if (run.timeBudget > 0) {
            number(out, run.timeBudget);
        } else {
            out += "null";
        }
        out += ", \"moves\": ";
        out += run.moveBudget > 0 ? std::to_string(run.moveBudget) : "null";
        out += ", \"rotations\": " + std::to_string(run.rotations);
    } else {
        out += ", \"iterations\": " + std::to_string(run.iterations);
        out += ", \"neighbours\": " + std::to_string(run.neighbours);
        out += ", \"rotations\": " + std::to_string(run.rotations);
        out += ", \"step\": ";
        number(out, run.step);
    }
    out += ", \"processes\": " + std::to_string(run.processes);
    out += ", \"seconds\": ";
    number(out, std::round(run.seconds * 1000) / 1000);
    out += "},\n  \"length\": ";
    number(out, record.usedLength);
    out += ",\n  \"efficiency\": ";
    number(out, record.result.efficiency);
    out += ",\n  \"sheets\": [";
    for (std::size_t s = 0; s < record.sheets.size(); ++s) {
        const SheetRecord& sheet = record.sheets[s];
        out += s == 0 ? "\n" : ",\n";
        out += "    {\"index\": " + std::to_string(s + 1);
        out += ", \"sheet_length\": ";
        number(out, sheet.length);
        out += ", \"width\": ";
        number(out, sheet.width);
        out += ", \"length\": ";
        number(out, sheet.usedLength);
        out += ", \"efficiency\": ";
        number(out, sheet.efficiency);
        out += ",\n     \"parts\": [";
        bool first = true;
        for (const PlacedPart& part : record.parts) {
            if (!part.placed || part.sheet != static_cast<std::int32_t>(s)) continue;
            out += first ? "\n" : ",\n";
            first = false;
            out += "       ";
            partHead(out, part);
            out += ", \"rotation\": ";
            number(out, part.rotation);
            out += part.mirrored ? ", \"mirrored\": true" : ", \"mirrored\": false";
            out += ", \"dx\": ";
            number(out, part.dx);
            out += ", \"dy\": ";
            number(out, part.dy);
            out += ",\n        \"outline\": ";
            loop(out, part.outline);
            out += ",\n        \"holes\": [";
            for (std::size_t h = 0; h < part.holes.size(); ++h) {
                if (h > 0) out += ", ";
                loop(out, part.holes[h]);
            }
            out += "]}";
        }
        out += first ? "]}" : "\n     ]}";
    }
    out += "\n  ],\n  \"unplaced\": [";
    bool first = true;
    for (const PlacedPart& part : record.parts) {
        if (part.placed) continue;
        out += first ? "\n    " : ",\n    ";
        first = false;
        partHead(out, part);
        out += '}';
    }
    out += first ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

void writeJson(const PlacementRecord& record, const RunInfo& run, const std::string& path) {
    writeFileReplacing(path, resultJson(record, run), Msg::JsonWriteFailed);
}

}  // namespace sheetnest
