/*
 * Builds one JSON text in a single growing string, from a part list if one is set and else from a
 * part file. The helpers each append a complete object to that string, so their callers add only
 * the separators. A drawing of a list that cannot be read becomes an entry with its own error, and
 * the loop goes on. An Error from the list or part file itself leaves an empty array of drawings,
 * a null sheet and the message at the end.
 */
#include "driver/part_listing.hpp"

#include <vector>

#include "geometry/diagnostics.hpp"
#include "input/drawing_parts.hpp"
#include "input/shapes_file.hpp"
#include "output/json_text.hpp"

namespace sheetnest {

namespace {

void part(std::string& out, const Part& p) {
    out += "{\"name\": ";
    appendJsonText(out, p.name);
    out += ", \"area\": ";
    appendJsonNumber(out, p.netArea);
    out += ", \"outline\": ";
    appendJsonLoop(out, p.outLoop);
    out += ", \"holes\": [";
    for (std::int32_t h = 0; h < p.innerLoops.count(); ++h) {
        if (h > 0) out += ", ";
        appendJsonLoop(out, p.innerLoops[static_cast<std::size_t>(h)]);
    }
    out += "]}";
}

// A null error is written as JSON null. The count does not repeat the parts: 3 copies of a drawing
// with 2 parts give count 3 and 2 parts.
void drawing(std::string& out, const std::string& file, std::int64_t line, std::int64_t count,
             const std::vector<Part>& parts, const std::string* error) {
    out += "{\"file\": ";
    appendJsonText(out, file);
    out += ", \"line\": " + std::to_string(line);
    out += ", \"count\": " + std::to_string(count) + ", \"error\": ";
    if (error) {
        appendJsonText(out, *error);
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
                // Written before the try, so an entry that fails is separated from the last one
                // too.
                if (!first) out += ", ";
                first = false;
                try {
                    // The drawing is read as an argument, before anything of its entry is
                    // appended, so a failed read leaves no half-written object ahead of the one
                    // the handler writes.
                    drawing(out, entry.path, entry.line, entry.copies,
                            readDrawingParts(entry.path, settings.drawing), nullptr);
                } catch (const Error& error) {
                    const std::string message = error.message();
                    drawing(out, entry.path, entry.line, entry.copies, {}, &message);
                }
            }
        } else {
            const ShapesFile file = readShapesFile(settings.inputPath());
            sheet = file.header;
            bool first = true;
            for (const PartBlock& block : file.blocks) {
                if (!first) out += ", ";
                first = false;
                drawing(out, settings.inputPath(), block.line, block.copies, {block.part}, nullptr);
            }
        }
    } catch (const Error& error) {
        whole = error.message();
        wholeFailed = true;
        // Starts again from the opening, so that the closing bracket below fits whatever had been
        // appended.
        out = "{\"drawings\": [";
    }
    out += "], \"sheet\": ";
    if (wholeFailed) {
        out += "null";
    } else {
        out += "{\"length\": ";
        appendJsonNumber(out, sheet.length);
        out += ", \"width\": ";
        appendJsonNumber(out, sheet.width);
        out += '}';
    }
    out += ", \"error\": ";
    if (wholeFailed) {
        appendJsonText(out, whole);
    } else {
        out += "null";
    }
    out += "}\n";
    return out;
}

}  // namespace sheetnest
