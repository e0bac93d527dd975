// The layout drawing: the sheet outline, every part's loops as LINE entities and its name as a
// TEXT entity, in one ENTITIES section.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "geometry/diagnostics.hpp"
#include "geometry/number_format.hpp"
#include "output/layout_drawing.hpp"

namespace sheetnest {

namespace {

void pair(std::string& out, const char* code, const std::string& value) {
    out += code;
    out += '\n';
    out += value;
    out += '\n';
}

}  // namespace

void writeLine(const Point& a, const Point& b, std::string& out) {
    out += "LINE\n";
    pair(out, "  8", "0");
    pair(out, " 10", formatG(a.x));
    pair(out, " 20", formatG(a.y));
    pair(out, " 30", "0.0");
    pair(out, " 11", formatG(b.x));
    pair(out, " 21", formatG(b.y));
    pair(out, " 31", "0.0");
    out += "  0\n";
}

void writeLoop(const Polygon& loop, std::string& out) {
    const std::size_t n = loop.points.size();
    for (std::size_t i = 0; i < n; ++i) {
        writeLine(loop.points[i], loop.points[i + 1 == n ? 0 : i + 1], out);
    }
}

void writeLabel(const TextLabel& label, std::string& out) {
    out += "TEXT\n";
    pair(out, "  8", "1");
    pair(out, " 10", formatG(label.x));
    pair(out, " 20", formatG(label.y));
    pair(out, " 30", "0");
    pair(out, " 40", formatG(label.height));
    pair(out, "  1", label.text);
    pair(out, " 50", formatG(label.angle));
    out += "  0\n";
}

void writePart(const PlacedPart& part, std::string& out) {
    writeLoop(part.outline, out);
    for (const Polygon& hole : part.holes)
        writeLoop(hole, out);
    writeLabel(part.label, out);
}

void writeSheetOutline(double length, double width, std::string& out) {
    const double l = length;
    const double w = width;
    writeLine(Point(0, 0), Point(l, 0), out);
    writeLine(Point(l, 0), Point(l, w), out);
    writeLine(Point(l, w), Point(0, w), out);
    writeLine(Point(0, w), Point(0, 0), out);
}

std::string layoutDrawing(const PlacementRecord& record) {
    std::string out = "  0\nSECTION\n  2\nENTITIES\n  0\n";
    writeSheetOutline(record.sheetLength, record.sheetWidth, out);
    for (const PlacedPart& part : record.parts)
        writePart(part, out);
    out += "ENDSEC\n  0\nEOF\n";
    return out;
}

void writeLayout(const PlacementRecord& record, const std::string& path) {
    writeFileReplacing(path, layoutDrawing(record), "排样文件输出失败!");
}

void writeFileReplacing(const std::string& path, const std::string& content,
                        const char* failureText) {
    // Written beside the target and renamed into place: a failure half way never leaves a
    // half-written file where the previous one stood.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) fatal(localText(failureText));
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        fatal(localText(failureText));
    }
}

}  // namespace sheetnest
