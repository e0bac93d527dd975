/*
 * Builds the whole result as one string, in a single pass from the run's settings through the
 * sheets to the parts left off, and then hands it to the shared file replacement. Names and other
 * free text go through the JSON text helper for quoting and escaping, and floating-point values
 * through the number helper, which turns non-finite ones into null. Integers are appended
 * directly. Commas and brackets are written by hand, so each new field must bring its own
 * separator.
 */
#include "output/json_writer.hpp"

#include <cmath>

#include "output/json_text.hpp"
#include "output/layout_drawing.hpp"

namespace sheetnest {

namespace {

// Leaves the object open: a placed part goes on with its transform and loops, while an unplaced
// one is closed at once by the caller.
void partHead(std::string& out, const PlacedPart& part) {
    out += "{\"name\": ";
    appendJsonText(out, part.name);
    out += ", \"type\": " + std::to_string(part.type);
    out += ", \"number\": " + std::to_string(part.partNo);
}

}  // namespace

std::string resultJson(const PlacementRecord& record, const RunInfo& run) {
    std::string out = "{\n  \"program\": \"sheetnest\", \"version\": ";
    appendJsonText(out, run.version);
    out += ",\n  \"sheet\": {\"length\": ";
    appendJsonNumber(out, record.sheetLength);
    out += ", \"width\": ";
    appendJsonNumber(out, record.sheetWidth);
    out += "},\n  \"search\": {\"strategy\": ";
    appendJsonText(out, run.strategy);
    // The strategy name decides which fields follow; any name other than "strip" gets the grid
    // search fields.
    if (run.strategy == "strip") {
        out += ", \"seed\": " + std::to_string(run.seed);
        out += ", \"time\": ";
        if (run.timeBudget > 0) {
            appendJsonNumber(out, run.timeBudget);
        } else {
            out += "null";
        }
        out += ", \"moves\": ";
        out += run.moveBudget > 0 ? std::to_string(run.moveBudget) : "null";
        out += ", \"team\": " + std::to_string(run.team);
        out += ", \"team_groups\": " + std::to_string(run.teamGroups);
        out += ", \"rotations\": " + std::to_string(run.rotations);
    } else {
        out += ", \"iterations\": " + std::to_string(run.iterations);
        out += ", \"neighbours\": " + std::to_string(run.neighbours);
        out += ", \"rotations\": " + std::to_string(run.rotations);
        out += ", \"step\": ";
        appendJsonNumber(out, run.step);
    }
    out += ", \"processes\": " + std::to_string(run.processes);
    out += ", \"seconds\": ";
    // Rounded to whole milliseconds: 1.23456 becomes 1235 / 1000, written as 1.235.
    appendJsonNumber(out, std::round(run.seconds * 1000) / 1000);
    out += "},\n  \"length\": ";
    appendJsonNumber(out, record.usedLength);
    out += ",\n  \"efficiency\": ";
    appendJsonNumber(out, record.result.efficiency);
    out += ",\n  \"sheets\": [";
    for (std::size_t s = 0; s < record.sheets.size(); ++s) {
        const SheetRecord& sheet = record.sheets[s];
        out += s == 0 ? "\n" : ",\n";
        // The written index counts from 1, while `part.sheet` counts from 0, so a reader must
        // subtract one to match them.
        out += "    {\"index\": " + std::to_string(s + 1);
        out += ", \"sheet_length\": ";
        appendJsonNumber(out, sheet.length);
        out += ", \"width\": ";
        appendJsonNumber(out, sheet.width);
        out += ", \"length\": ";
        appendJsonNumber(out, sheet.usedLength);
        out += ", \"efficiency\": ";
        appendJsonNumber(out, sheet.efficiency);
        out += ",\n     \"parts\": [";
        bool first = true;
        for (const PlacedPart& part : record.parts) {
            // The full part list is scanned again for each sheet, which keeps the parts of a sheet
            // in record order without sorting them.
            if (!part.placed || part.sheet != static_cast<std::int32_t>(s)) continue;
            out += first ? "\n" : ",\n";
            first = false;
            out += "       ";
            partHead(out, part);
            out += ", \"rotation\": ";
            appendJsonNumber(out, part.rotation);
            out += part.mirrored ? ", \"mirrored\": true" : ", \"mirrored\": false";
            out += ", \"dx\": ";
            appendJsonNumber(out, part.dx);
            out += ", \"dy\": ";
            appendJsonNumber(out, part.dy);
            out += ",\n        \"outline\": ";
            appendJsonLoop(out, part.outline);
            out += ",\n        \"holes\": [";
            for (std::size_t h = 0; h < part.holes.size(); ++h) {
                if (h > 0) out += ", ";
                appendJsonLoop(out, part.holes[h]);
            }
            out += "]}";
        }
        // `first` is still true when the sheet took no parts; the array then closes on the same
        // line as [].
        out += first ? "]}" : "\n     ]}";
    }
    out += "\n  ],\n  \"unplaced\": [";
    // A part is listed here by its `placed` flag alone, whatever its sheet number says.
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

// The text is complete before the file is touched, so the replacement receives the whole content
// in one piece.
void writeJson(const PlacementRecord& record, const RunInfo& run, const std::string& path) {
    writeFileReplacing(path, resultJson(record, run), Msg::JsonWriteFailed);
}

}  // namespace sheetnest
