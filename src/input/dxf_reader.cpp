// Reading one part drawing: LINE, ARC and CIRCLE entities make the contours, TEXT entities carry
// the part's name and thickness. The section structure of the drawing is not followed: an entity
// begins wherever its name stands alone on a line, so entities inside block definitions count
// too, and every other line is skipped.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "geometry/diagnostics.hpp"
#include "geometry/part.hpp"
#include "input/decimal.hpp"
#include "input/dxf_records.hpp"
#include "input/line_reader.hpp"

namespace sheetnest {

namespace {

constexpr std::size_t kDrawingLineLimit = 99;  // characters per read, line end included
constexpr std::size_t kTextValueLimit = 49;    // characters kept of a TEXT's text

std::string drawingName(const std::string& path) {
    return localText("零件") + "\"" + path + "\"";
}

// A drawing that cannot be used: one console line naming it and the line of the entity, then the
// end of the run.
[[noreturn]] void entityError(const LineReader& in, std::int64_t lineNumber, const char* utf8) {
    fatalOnConsole(drawingName(in.path()) + localText("第") + std::to_string(lineNumber) +
                   localText(utf8));
}

// The number of a value read from line `lineNumber`.
double numberOf(const LineReader& in, std::string_view text, std::int64_t lineNumber) {
    const DecimalResult r = parseDecimal(text);
    if (r.overflow || !std::isfinite(r.value)) entityError(in, lineNumber, "行的数值超出范围!");
    return r.value;
}

// The number of the value line just read.
double numberOf(const LineReader& in, const std::string& value) {
    return numberOf(in, value, in.lineNumber());
}

// Reads the lines of one entity after its name, up to and including the line "  0" or to the end
// of the drawing. For a line that is codes[k], the line after it is handed to take(k, value).
template <std::size_t N, typename Take>
void readEntity(LineReader& in, const std::array<std::string_view, N>& codes, Take take) {
    std::string line;
    std::string value;
    while (in.read(line)) {
        if (line == "  0\n") return;
        for (std::size_t k = 0; k < N; ++k) {
            if (line != codes[k]) continue;
            if (!in.read(value)) return;  // the drawing ends before the value
            take(k, value);
            break;
        }
    }
}

// The numeric values of one entity, each set only when its group code occurs.
template <std::size_t N>
std::array<std::optional<double>, N> readNumbers(LineReader& in,
                                                 const std::array<std::string_view, N>& codes) {
    std::array<std::optional<double>, N> values;
    readEntity(in, codes,
               [&](std::size_t k, const std::string& v) { values[k] = numberOf(in, v); });
    return values;
}

template <std::size_t N>
bool allGiven(const std::array<std::optional<double>, N>& values) {
    for (const auto& v : values)
        if (!v) return false;
    return true;
}

constexpr std::array<std::string_view, 4> kLineCodes = {" 10\n", " 20\n", " 11\n", " 21\n"};
constexpr std::array<std::string_view, 5> kArcCodes = {" 10\n", " 20\n", " 40\n", " 50\n", " 51\n"};
constexpr std::array<std::string_view, 3> kCircleCodes = {" 10\n", " 20\n", " 40\n"};
constexpr std::array<std::string_view, 5> kTextCodes = {" 10\n", " 20\n", " 40\n", " 50\n",
                                                        "  1\n"};

// One TEXT entity. Values it does not give are 0.
struct TextEntity {
    std::string text;
    std::int64_t textLine = 0;  // where the text stands in the drawing
    double x = 0.0;
    double y = 0.0;
    double height = 0.0;
    double angle = 0.0;
};

TextEntity readText(LineReader& in) {
    TextEntity t;
    double* const numbers[] = {&t.x, &t.y, &t.height, &t.angle};  // in the order of kTextCodes
    readEntity(in, kTextCodes, [&](std::size_t k, const std::string& v) {
        if (k < 4) {
            *numbers[k] = numberOf(in, v);
        } else {
            t.text = cutTo(withoutLineEnd(v), kTextValueLimit);
            t.textLine = in.lineNumber();
        }
    });
    return t;
}

void placeLabel(TextLabel& label, std::string_view text, const TextEntity& t) {
    label.setText(text);
    label.x = t.x;
    label.y = t.y;
    label.angle = t.angle;
    label.height = t.height;
}

enum class TextKind { kName, kThickness, kOther };

// What a text does to the part: "name:" names it, "thick=" gives its thickness.
TextKind applyText(Part& part, const TextEntity& t, const LineReader& in) {
    const std::string_view text = t.text;
    if (text.starts_with("name:")) {
        placeLabel(part.nameLabel, text.substr(5), t);
        part.setName(part.nameLabel.text);
        return TextKind::kName;
    }
    if (text.starts_with("thick=")) {
        placeLabel(part.thickLabel, text.substr(6), t);
        part.thickness = numberOf(in, part.thickLabel.text, t.textLine);
        return TextKind::kThickness;
    }
    return TextKind::kOther;
}

// The chords the arcs and circles of a drawing will be cut into, summed as doubles so that any
// oversized count stays visible.
double chordTotal(const ArcList& arcs, const CircleList& circles, double chordLength) {
    double total = 0.0;
    for (const Arc& a : arcs) {
        const double n = a.chordCount(chordLength);
        if (!(n <= 0)) total += n;
    }
    for (const Circle& c : circles) {
        const double n = c.chordCount(chordLength);
        if (!(n <= 0)) total += n;
    }
    return total;
}

}  // namespace

void readLineEntity(LineReader& in, EdgeList& lines) {
    const std::int64_t at = in.lineNumber();
    const auto v = readNumbers(in, kLineCodes);
    if (!allGiven(v)) entityError(in, at, "行的LINE实体缺少坐标!");
    lines.pushFront({Point(*v[0], *v[1]), Point(*v[2], *v[3])});
}

void readArcEntity(LineReader& in, ArcList& arcs) {
    const std::int64_t at = in.lineNumber();
    const auto v = readNumbers(in, kArcCodes);
    if (!allGiven(v)) entityError(in, at, "行的ARC实体缺少圆心、半径或角度!");
    if (!(std::fabs(*v[3]) <= kMaxArcAngle && std::fabs(*v[4]) <= kMaxArcAngle)) {
        entityError(in, at, "行的ARC实体角度超出范围!");
    }
    arcs.pushFront(Arc(Point(*v[0], *v[1]), *v[2], *v[3], *v[4]));
}

void readCircleEntity(LineReader& in, CircleList& circles) {
    const std::int64_t at = in.lineNumber();
    const auto v = readNumbers(in, kCircleCodes);
    if (!allGiven(v)) entityError(in, at, "行的CIRCLE实体缺少圆心或半径!");
    circles.pushFront(Circle(Point(*v[0], *v[1]), *v[2]));
}

void Part::readTextEntity(LineReader& in) {
    applyText(*this, readText(in), in);
}

void Part::readDxf(const std::string& path) {
    EdgeList lines;
    CircleList circles;
    ArcList arcs;
    EdgeList edges;
    HoleList loops;
    bool named = false;
    {
        LineReader in(path, kDrawingLineLimit);
        if (!in.isOpen()) {
            fatalOnConsole(drawingName(path) + localText("读取失败!"));
        }
        std::string line;
        while (in.read(line)) {
            if (line == "LINE\n") {
                readLineEntity(in, lines);
            } else if (line == "CIRCLE\n") {
                readCircleEntity(in, circles);
            } else if (line == "ARC\n") {
                readArcEntity(in, arcs);
            } else if (line == "TEXT\n") {
                if (applyText(*this, readText(in), in) == TextKind::kName) named = true;
            }
        }
    }
    if (!(chordTotal(arcs, circles, chordLength) <= kMaxChords)) {
        fatalOnConsole(drawingName(path) + localText("的圆弧和圆需要的弦超过2000000条!"));
    }

    collectEdges(lines, circles, arcs, edges);
    assembleLoops(edges, loops);
    outLoop = Polygon();
    innerLoops.clear();
    chooseOuterLoop(loops);
    if (outLoop.count() == 0) fatal(drawingName(path) + localText("没有面积大于零的轮廓!"));
    computeNetArea();
    xMin = outLoop.xMin;
    xMax = outLoop.xMax;
    yMin = outLoop.yMin;
    yMax = outLoop.yMax;
    computeCentroid();
    // Each coordinate is finite, but the area and the centroid multiply them: a part whose
    // measures overflow would be placed and drawn at "nan".
    if (!(std::isfinite(netArea) && std::isfinite(centroid.x) && std::isfinite(centroid.y) &&
          std::isfinite(xMax - xMin) && std::isfinite(yMax - yMin))) {
        fatalOnConsole(drawingName(path) + localText("的坐标过大, 面积或形心超出范围!"));
    }
    // Every loop but the largest is a hole, inside the outline or not: holes that together
    // outweigh it would give the part a negative area and the layout a negative efficiency.
    if (netArea < 0) {
        fatalOnConsole(drawingName(path) + localText("的内孔面积之和大于外轮廓面积!"));
    }

    if (!named) {
        // Without a "name:" text the label is made as for a part from the part file: the name,
        // at the centroid, a tenth of the smaller box side high.
        setName("NoName");
        nameLabel.setText(name);
        nameLabel.x = centroid.x;
        nameLabel.y = centroid.y;
        nameLabel.angle = 0.0;
        const double w = xMax - xMin;
        const double h = yMax - yMin;
        nameLabel.height = 0.1 * (h < w ? h : w);
    }
}

}  // namespace sheetnest
