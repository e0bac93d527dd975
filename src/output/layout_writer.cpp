// The layout drawing: the sheet outline, every part's loops as LINE entities and its name as a
// TEXT entity, in one ENTITIES section.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {

// Where a drawn entity goes: its layer and the shift from its sheet's own coordinates.
struct Placement {
    const char* layer = "0";       // of the lines
    const char* labelLayer = "1";  // of the texts
    double dx = 0.0;
    double dy = 0.0;
    bool moved() const { return dx != 0.0 || dy != 0.0; }
};

void lineOn(const Point& a, const Point& b, const Placement& at, std::string& out) {
    out += "LINE\n";
    pair(out, "  8", at.layer);
    pair(out, " 10", formatG(at.moved() ? a.x + at.dx : a.x));
    pair(out, " 20", formatG(at.moved() ? a.y + at.dy : a.y));
    pair(out, " 30", "0.0");
    pair(out, " 11", formatG(at.moved() ? b.x + at.dx : b.x));
    pair(out, " 21", formatG(at.moved() ? b.y + at.dy : b.y));
    pair(out, " 31", "0.0");
    out += "  0\n";
}

void loopOn(const Polygon& loop, const Placement& at, std::string& out) {
    const std::size_t n = loop.points.size();
    for (std::size_t i = 0; i < n; ++i) {
        lineOn(loop.points[i], loop.points[i + 1 == n ? 0 : i + 1], at, out);
    }
}

void labelOn(const TextLabel& label, const char* layer, const Placement& at, std::string& out) {
    out += "TEXT\n";
    pair(out, "  8", layer);
    pair(out, " 10", formatG(at.moved() ? label.x + at.dx : label.x));
    pair(out, " 20", formatG(at.moved() ? label.y + at.dy : label.y));
    pair(out, " 30", "0");
    pair(out, " 40", formatG(label.height));
    pair(out, "  1", label.text);
    pair(out, " 50", formatG(label.angle));
    out += "  0\n";
}

void partOn(const PlacedPart& part, const Placement& at, std::string& out) {
    loopOn(part.outline, at, out);
    for (const Polygon& hole : part.holes)
        loopOn(hole, at, out);
    labelOn(part.label, at.labelLayer, at, out);
}

void sheetOn(double length, double width, const Placement& at, std::string& out) {
    const double l = length;
    const double w = width;
    lineOn(Point(0, 0), Point(l, 0), at, out);
    lineOn(Point(l, 0), Point(l, w), at, out);
    lineOn(Point(l, w), Point(0, w), at, out);
    lineOn(Point(0, w), Point(0, 0), at, out);
}

// The room left between sheets side by side, and between the sheets and the parts left off.
double gapOf(const PlacementRecord& record) {
    double widest = record.sheetWidth;
    for (const SheetRecord& sheet : record.sheets)
        widest = sheet.width > widest ? sheet.width : widest;
    return 0.1 * widest;
}

// The parts left off, in a row above the sheets, each by the lower left corner of its box.
void unplacedRow(const PlacementRecord& record, std::string& out) {
    const double gap = gapOf(record);
    double top = record.sheetWidth;
    for (const SheetRecord& sheet : record.sheets)
        top = sheet.width > top ? sheet.width : top;
    double x = 0.0;
    for (const PlacedPart& part : record.parts) {
        if (part.placed || part.outline.points.empty()) continue;
        const Box box = part.outline.box();
        Placement at;
        at.layer = "UNPLACED";
        at.labelLayer = "UNPLACED";
        at.dx = x - box.xMin;
        at.dy = top + gap - box.yMin;
        partOn(part, at, out);
        x += (box.xMax - box.xMin) + gap;
    }
}

bool allOnOneSheet(const PlacementRecord& record) {
    if (record.sheets.size() > 1) return false;
    for (const PlacedPart& part : record.parts) {
        if (!part.placed) return false;
    }
    return true;
}

}  // namespace

void writeLine(const Point& a, const Point& b, std::string& out) {
    lineOn(a, b, Placement(), out);
}

void writeLoop(const Polygon& loop, std::string& out) {
    loopOn(loop, Placement(), out);
}

void writeLabel(const TextLabel& label, std::string& out) {
    labelOn(label, "1", Placement(), out);
}

void writePart(const PlacedPart& part, std::string& out) {
    partOn(part, Placement(), out);
}

void writeSheetOutline(double length, double width, std::string& out) {
    sheetOn(length, width, Placement(), out);
}

std::string layoutDrawing(const PlacementRecord& record, std::int32_t onlySheet) {
    std::string out = "  0\nSECTION\n  2\nENTITIES\n  0\n";
    if (allOnOneSheet(record)) {
        writeSheetOutline(record.sheetLength, record.sheetWidth, out);
        for (const PlacedPart& part : record.parts)
            writePart(part, out);
    } else {
        const double gap = gapOf(record);
        const bool several = record.sheets.size() > 1;
        double x = 0.0;
        for (std::size_t s = 0; s < record.sheets.size(); ++s) {
            const SheetRecord& sheet = record.sheets[s];
            const auto index = static_cast<std::int32_t>(s);
            if (onlySheet < 0 || onlySheet == index) {
                Placement at;
                at.dx = onlySheet < 0 ? x : 0.0;
                sheetOn(sheet.length, sheet.width, at, out);
                if (several) {
                    TextLabel label;
                    label.text = "Sheet " + std::to_string(s + 1);
                    label.height = 0.4 * gap;
                    label.y = -0.7 * gap;
                    labelOn(label, "1", at, out);
                }
                for (const PlacedPart& part : record.parts) {
                    if (part.placed && part.sheet == index) partOn(part, at, out);
                }
            }
            x += sheet.length + gap;
        }
        if (onlySheet <= 0) unplacedRow(record, out);
    }
    out += "ENDSEC\n  0\nEOF\n";
    return out;
}

std::string sheetPath(const std::string& pattern, std::int32_t sheet) {
    std::string path = pattern;
    const std::string mark = "{n}";
    const std::string number = std::to_string(sheet + 1);
    for (std::size_t at = path.find(mark); at != std::string::npos;
         at = path.find(mark, at + number.size())) {
        path.replace(at, mark.size(), number);
    }
    return path;
}

void writeLayout(const PlacementRecord& record, const std::string& path) {
    if (path.find("{n}") == std::string::npos) {
        writeFileReplacing(path, layoutDrawing(record), Msg::LayoutWriteFailed);
        return;
    }
    for (std::size_t s = 0; s < record.sheets.size(); ++s) {
        const auto index = static_cast<std::int32_t>(s);
        writeFileReplacing(sheetPath(path, index), layoutDrawing(record, index),
                           Msg::LayoutWriteFailed);
    }
}

void writeFileReplacing(const std::string& path, const std::string& content, Msg failure) {
    // The message names the file and the reason the system gave.
    const auto fail = [&](int error) { fatal(failure, {path, std::strerror(error)}); };
    const auto writeTo = [&](const std::string& where) {
        std::FILE* file = std::fopen(where.c_str(), "wb");
        if (file == nullptr) return errno;
        int error = 0;  // the first step's that fails
        if (std::fwrite(content.data(), 1, content.size(), file) != content.size()) error = errno;
        if (std::fclose(file) != 0 && error == 0) error = errno;
        return error;
    };
    // A link stays a link: the file it names is replaced. A link that names nothing yet is
    // written through, which makes that file.
    std::string target = path;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            if (const int error = writeTo(path)) fail(error);
            return;
        }
        target = real;
        std::free(real);
    }
    // A device, a pipe or a socket is written where it is: renaming a file over it would put a
    // plain file in the place of /dev/stdout, say.
    if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        if (const int error = writeTo(target)) fail(error);
        return;
    }
    // Written beside the target and renamed into place: a failure half way never leaves a
    // half-written file where the previous one stood.
    const std::string temporary = target + ".tmp" + std::to_string(::getpid());
    int error = writeTo(temporary);
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        std::remove(temporary.c_str());
        fail(error);
    }
}

}  // namespace sheetnest
