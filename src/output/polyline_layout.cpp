// The layout drawing of closed polylines. Every loop is one LWPOLYLINE: the loops as drawn (with
// the bulges of their arcs) for parts read from drawings, moved as the part was moved; the loops
// as nested for parts from a part file. Numbers are written so that they read back to the same
// double.
#include "output/polyline_layout.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "output/layout_drawing.hpp"

namespace sheetnest {

namespace {

struct Layer {
    const char* name;
    int colour;  // AutoCAD colour number
};

constexpr Layer kLayers[] = {{"0", 7}, {"SHEET", 8}, {"OUTER", 7}, {"INNER", 1}, {"LABEL", 3}};

std::string number(double v) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

// Writes group after group, each entity with its own handle.
class DrawingText {
  public:
    void group(int code, const std::string& value) {
        std::string c = std::to_string(code);
        if (c.size() < 3) out_.append(3 - c.size(), ' ');
        out_ += c;
        out_ += '\n';
        out_ += value;
        out_ += '\n';
    }
    void group(int code, double value) { group(code, number(value)); }
    void group(int code, int value) { group(code, std::to_string(value)); }
    void handle() { group(5, hex(next_++)); }
    std::uint64_t nextHandle() const { return next_; }
    std::string& text() { return out_; }

    static std::string hex(std::uint64_t h) {
        char buffer[20];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, h, 16);
        (void)ec;
        std::string s(buffer, end);
        for (char& c : s)
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        return s;
    }

  private:
    std::string out_;
    std::uint64_t next_ = 0x20;
};

// A loop as vertices with the bulge of the segment that starts at each.
void writePolyline(DrawingText& d, const char* layer, const std::vector<Point>& vertices,
                   const std::vector<double>* bulges, double shift) {
    if (vertices.empty()) return;
    d.group(0, "LWPOLYLINE");
    d.handle();
    d.group(100, "AcDbEntity");
    d.group(8, layer);
    d.group(100, "AcDbPolyline");
    d.group(90, static_cast<int>(vertices.size()));
    d.group(70, 1);  // closed
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        d.group(10, vertices[i].x + shift);
        d.group(20, vertices[i].y);
        if (bulges != nullptr && (*bulges)[i] != 0) d.group(42, (*bulges)[i]);
    }
}

// A loop as drawn, put where the part lies: nested point = R(rotation) * M * point + (dx, dy),
// M the reflection x -> -x of a mirrored part, which also turns every arc the other way.
void writeDrawnLoop(DrawingText& d, const char* layer, const BulgeLoop& loop,
                    const PlacedPart& part, double shift) {
    const double angle = part.rotation * std::acos(-1.0) / 180;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    std::vector<Point> moved;
    moved.reserve(loop.vertices.size());
    for (const Point& p : loop.vertices) {
        const double x = part.mirrored ? -p.x : p.x;
        moved.emplace_back(c * x - s * p.y + part.dx, s * x + c * p.y + part.dy);
    }
    if (!part.mirrored) {
        writePolyline(d, layer, moved, &loop.bulges, shift);
        return;
    }
    std::vector<double> bulges(loop.bulges);
    for (double& b : bulges)
        b = -b;
    writePolyline(d, layer, moved, &bulges, shift);
}

void writeLabelText(DrawingText& d, const TextLabel& label) {
    if (label.text.empty()) return;
    d.group(0, "TEXT");
    d.handle();
    d.group(100, "AcDbEntity");
    d.group(8, "LABEL");
    d.group(100, "AcDbText");
    d.group(10, label.x);
    d.group(20, label.y);
    d.group(30, 0.0);
    d.group(40, label.height > 0 ? label.height : 1.0);
    d.group(1, label.text);
    d.group(50, label.angle);
    d.group(100, "AcDbText");
}

void writeTables(DrawingText& d) {
    d.group(0, "SECTION");
    d.group(2, "TABLES");
    d.group(0, "TABLE");
    d.group(2, "LTYPE");
    d.handle();
    d.group(100, "AcDbSymbolTable");
    d.group(70, 1);
    d.group(0, "LTYPE");
    d.handle();
    d.group(100, "AcDbSymbolTableRecord");
    d.group(100, "AcDbLinetypeTableRecord");
    d.group(2, "CONTINUOUS");
    d.group(70, 0);
    d.group(3, "Solid line");
    d.group(72, 65);
    d.group(73, 0);
    d.group(40, 0.0);
    d.group(0, "ENDTAB");
    d.group(0, "TABLE");
    d.group(2, "LAYER");
    d.handle();
    d.group(100, "AcDbSymbolTable");
    d.group(70, static_cast<int>(std::size(kLayers)));
    for (const Layer& layer : kLayers) {
        d.group(0, "LAYER");
        d.handle();
        d.group(100, "AcDbSymbolTableRecord");
        d.group(100, "AcDbLayerTableRecord");
        d.group(2, layer.name);
        d.group(70, 0);
        d.group(62, layer.colour);
        d.group(6, "CONTINUOUS");
    }
    d.group(0, "ENDTAB");
    d.group(0, "ENDSEC");
}

}  // namespace

std::string polylineLayoutDrawing(const PlacementRecord& record, std::optional<LengthUnit> unit,
                                  std::int32_t onlySheet) {
    DrawingText body;
    writeTables(body);
    body.group(0, "SECTION");
    body.group(2, "ENTITIES");
    // The sheets side by side, as in the drawing of lines; a record without sheets is one sheet
    // of the record's size.
    std::vector<SheetRecord> sheets = record.sheets;
    if (sheets.empty()) {
        SheetRecord only;
        only.length = record.sheetLength;
        only.width = record.sheetWidth;
        sheets.push_back(only);
    }
    double widest = record.sheetWidth;
    for (const SheetRecord& sheet : sheets)
        widest = std::max(widest, sheet.width);
    double x = 0.0;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        const auto index = static_cast<std::int32_t>(s);
        const double shift = onlySheet < 0 ? x : 0.0;
        x += sheets[s].length + 0.1 * widest;
        if (onlySheet >= 0 && onlySheet != index) continue;
        const double l = sheets[s].length;
        const double w = sheets[s].width;
        writePolyline(body, "SHEET",
                      {Point(shift, 0), Point(shift + l, 0), Point(shift + l, w), Point(shift, w)},
                      nullptr, 0.0);
        for (const PlacedPart& part : record.parts) {
            if (!part.placed || (part.sheet != index && !(record.sheets.empty()))) continue;
            if (part.drawn != nullptr) {
                writeDrawnLoop(body, "OUTER", part.drawn->outline, part, shift);
                for (const BulgeLoop& hole : part.drawn->holes)
                    writeDrawnLoop(body, "INNER", hole, part, shift);
            } else {
                writePolyline(body, "OUTER", part.outline.points, nullptr, shift);
                for (const Polygon& hole : part.holes)
                    writePolyline(body, "INNER", hole.points, nullptr, shift);
            }
            TextLabel label = part.label;
            label.x += shift;
            writeLabelText(body, label);
        }
    }
    body.group(0, "ENDSEC");
    body.group(0, "EOF");

    // The header comes first but names the next free handle, known only now.
    DrawingText head;
    head.group(0, "SECTION");
    head.group(2, "HEADER");
    head.group(9, "$ACADVER");
    head.group(1, "AC1015");
    if (unit) {
        head.group(9, "$INSUNITS");
        head.group(70, insunitsOf(*unit));
    }
    head.group(9, "$HANDSEED");
    head.group(5, DrawingText::hex(body.nextHandle()));
    head.group(0, "ENDSEC");
    return head.text() + body.text();
}

void writePolylineLayout(const PlacementRecord& record, const std::string& path,
                         std::optional<LengthUnit> unit) {
    if (path.find("{n}") == std::string::npos) {
        writeFileReplacing(path, polylineLayoutDrawing(record, unit), Msg::LayoutWriteFailed);
        return;
    }
    for (std::size_t s = 0; s < std::max<std::size_t>(record.sheets.size(), 1); ++s) {
        const auto index = static_cast<std::int32_t>(s);
        writeFileReplacing(sheetPath(path, index), polylineLayoutDrawing(record, unit, index),
                           Msg::LayoutWriteFailed);
    }
}

}  // namespace sheetnest
