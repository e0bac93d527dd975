#include "input/shapes_file.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/diagnostics.hpp"
#include "geometry/loop_crossing.hpp"
#include "geometry/number_format.hpp"
#include "input/decimal.hpp"
#include "input/job_size.hpp"
#include "input/line_reader.hpp"
#include "input/orientation_field.hpp"
#include "job/job.hpp"

namespace sheetnest {

namespace {

constexpr std::size_t kLineLimit = 99;
constexpr std::int64_t kMaxCopies = 1000000;

[[noreturn]] void inputError(const LineReader& in, Msg key) {
    fatal(key, {in.path(), in.lineNumber()});
}

[[noreturn]] void unexpectedEnd(const LineReader& in, std::int64_t openedAt, const char* section,
                                const char* endKeyword) {
    fatal(Msg::PartFileUnexpectedEnd, {in.path(), openedAt, section, endKeyword});
}

// Coordinates that are each finite can still be too large to measure: the area and the centroid
// multiply them, and a part whose measures overflow would be drawn at "nan". (A part that passes
// has an area below about 1e205, so even a million copies of it sum to a finite total.)
bool measurable(const Part& part) {
    return std::isfinite(part.netArea) && std::isfinite(part.centroid.x) &&
           std::isfinite(part.centroid.y) && std::isfinite(part.xMax - part.xMin) &&
           std::isfinite(part.yMax - part.yMin);
}

// A message about the block that starts at line `openedAt`.
[[noreturn]] void blockError(const LineReader& in, std::int64_t openedAt, const std::string& name,
                             Msg key) {
    fatal(key, {in.path(), openedAt, name});
}

double checkedNumber(const LineReader& in, const DecimalResult& r) {
    if (r.overflow || !std::isfinite(r.value))
        fatal(Msg::HeaderNumberOutOfRange, {say(Msg::FilePartFile), in.path(), in.lineNumber()});
    return r.value;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool blankFrom(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i)
        if (!isBlank(text[i])) return false;
    return true;
}

// The keyword lines that open or close a section of a part block. Inside a loop one of them
// means the loop's end keyword is missing: read as vertices, they would change the part.
bool isSectionKeyword(const std::string& line) {
    for (const char* keyword : {"Part\n", "Name\n", "PartNumOfSameType\n", "OutLoop\n",
                                "EndOutLoop\n", "InnerLoop\n", "EndInnerLoop\n", "EndPart\n"})
        if (line == keyword) return true;
    return false;
}

[[noreturn]] void sectionCutShort(const LineReader& in, std::int64_t openedAt, const char* section,
                                  const char* endKeyword, const std::string& keywordLine) {
    fatal(Msg::PartFileSectionCutShort,
          {in.path(), in.lineNumber(), openedAt, section, endKeyword, withoutLineEnd(keywordLine)});
}

// An outline whose vertices all lie on one straight line (or at one point) has no area and is no
// part. Outlines that only run back along their own edges are left to the placement, which
// takes them as they are.
bool onOneLine(const std::vector<Point>& points) {
    const Point& first = points.front();
    const Point* farthest = &first;
    double most = 0.0;
    for (const Point& p : points) {
        const double d = (p.x - first.x) * (p.x - first.x) + (p.y - first.y) * (p.y - first.y);
        if (d > most) most = d, farthest = &p;
    }
    const double dx = farthest->x - first.x;
    const double dy = farthest->y - first.y;
    for (const Point& p : points)
        if (dx * (p.y - first.y) - dy * (p.x - first.x) != 0) return false;
    return true;
}

// The count line after "PartNumOfSameType": decimal digits, optionally after a plus sign, with
// blanks around them. Anything else (a sign of minus, a fraction, words, an empty line) is no
// count of copies and is refused rather than read as some other count.
std::int64_t copiesOf(const LineReader& in, const std::string& line) {
    const std::string text = withoutLineEnd(line);
    std::string_view digits = trimmed(text);
    while (!digits.empty() && digits.back() == '\r')
        digits.remove_suffix(1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    bool valid = !digits.empty();
    for (const char c : digits)
        valid = valid && c >= '0' && c <= '9';
    if (!valid) fatal(Msg::PartFileBadCount, {in.path(), in.lineNumber(), text});
    const IntegerResult count = parseInteger(digits);
    if (count.tooLarge || count.value > kMaxCopies) inputError(in, Msg::PartFileTooManyCopies);
    return count.value;
}

bool boxInside(const Polygon& inner, const Polygon& outer) {
    return inner.xMin >= outer.xMin && inner.xMax <= outer.xMax && inner.yMin >= outer.yMin &&
           inner.yMax <= outer.yMax;
}

// Whether p lies within `margin` of an edge of the loop.
bool nearLoop(const Point& p, const Polygon& loop, double margin) {
    const std::size_t n = loop.points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = loop.points[i];
        const Point& b = loop.points[(i + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double squared = dx * dx + dy * dy;
        double t = squared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / squared : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        if (std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y) <= margin) return true;
    }
    return false;
}

// Whether `inner`, which crosses no edge of `outer`, lies inside it: the first of its vertices
// and its edges' midpoints that lies off the edges of `outer` by more than `margin` tells (a loop
// that touches `outer` everywhere is taken as inside).
bool loopInside(const Polygon& inner, const Polygon& outer, double margin,
                Point* outside = nullptr) {
    const std::size_t n = inner.points.size();
    if (!boxInside(inner, outer)) {
        // A vertex beyond the box of `outer` is outside it.
        if (outside != nullptr) {
            *outside = inner.points[0];
            for (const Point& p : inner.points)
                if (p.x < outer.xMin || p.x > outer.xMax || p.y < outer.yMin || p.y > outer.yMax) {
                    *outside = p;
                    break;
                }
        }
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = inner.points[i];
        const Point& b = inner.points[(i + 1) % n];
        for (const Point& p : {a, Point(a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2)}) {
            if (nearLoop(p, outer, margin)) continue;
            if (insideLoop(p, outer)) return true;
            if (outside != nullptr) *outside = p;
            return false;
        }
    }
    return true;
}

// A part's loops must bound its material: an outline that crosses itself, or a hole that crosses
// itself, the outline or another hole, lies outside the outline or inside another hole, would
// count area the part has not and be cut where other parts may lie. `holeLines` are the lines of
// the holes' InnerLoop keywords in file order (`holes` holds them last first).
void checkLoops(const LineReader& in, std::int64_t openedAt, const std::string& name,
                const Polygon& outline, const HoleList& holes,
                const std::vector<std::int64_t>& holeLines) {
    Point where;
    if (selfCrossing(outline, where)) {
        fatal(Msg::PartFileBlockOutlineCrossesItself,
              {in.path(), openedAt, name, pointText(where)});
    }
    if (holes.count() == 0) return;
    std::vector<const Polygon*> loops{&outline};
    std::vector<std::int64_t> lineOf{0};
    std::size_t k = holeLines.size();
    for (const Polygon& hole : holes) {
        --k;
        if (selfCrossing(hole, where))
            fatal(Msg::PartFileBlockHoleCrossesItself, {in.path(), holeLines[k], pointText(where)});
        loops.push_back(&hole);
        lineOf.push_back(holeLines[k]);
    }
    double extent = 0.0;
    for (const Polygon* p : loops)
        extent = std::max({extent, p->xMax - p->xMin, p->yMax - p->yMin});
    const double margin = 1e-6 * extent;
    std::size_t a = 0, b = 0;
    if (loopsCross(loops, margin, a, b, where)) {
        if (a > b) std::swap(a, b);
        if (a == 0)
            fatal(Msg::PartFileBlockHoleCrossesOutline, {in.path(), lineOf[b], pointText(where)});
        fatal(Msg::PartFileBlockHolesOverlap, {in.path(), std::min(lineOf[a], lineOf[b]),
                                               std::max(lineOf[a], lineOf[b]), pointText(where)});
    }
    for (std::size_t i = 1; i < loops.size(); ++i)
        if (!loopInside(*loops[i], outline, margin, &where))
            fatal(Msg::PartFileBlockHoleOutside, {in.path(), lineOf[i], pointText(where)});
    // A hole inside another, by a sweep over x: a hole can only lie in one that starts before
    // it (or with it, and ends after it) and has not ended yet.
    std::vector<std::size_t> byLeft(loops.size() - 1);
    for (std::size_t i = 0; i < byLeft.size(); ++i)
        byLeft[i] = i + 1;
    std::sort(byLeft.begin(), byLeft.end(), [&](std::size_t l, std::size_t r) {
        if (loops[l]->xMin != loops[r]->xMin) return loops[l]->xMin < loops[r]->xMin;
        return loops[l]->xMax > loops[r]->xMax;
    });
    std::vector<std::size_t> open;
    for (const std::size_t i : byLeft) {
        const Polygon& inner = *loops[i];
        std::size_t kept = 0;
        for (const std::size_t j : open) {
            const Polygon& outer = *loops[j];
            if (outer.xMax < inner.xMin) continue;
            open[kept++] = j;
            // Of two holes of one box either may lie in the other.
            const bool nested =
                loopInside(inner, outer, margin) || loopInside(outer, inner, margin);
            if (!nested) continue;
            fatal(Msg::PartFileBlockHolesOverlap,
                  {in.path(), std::min(lineOf[i], lineOf[j]), std::max(lineOf[i], lineOf[j]),
                   pointText(inner.points[0])});
        }
        open.resize(kept);
        open.push_back(i);
    }
}

}  // namespace

double headerNumber(const LineReader& in, const std::string& line, std::size_t offset,
                    Msg fileKind) {
    if (line.size() < offset) return 0.0;
    const DecimalResult r = parseDecimal(line, offset);
    if (r.overflow || !std::isfinite(r.value)) {
        fatal(Msg::HeaderNumberOutOfRange, {say(fileKind), in.path(), in.lineNumber()});
    }
    return r.value;
}

bool parseVertexLine(const LineReader& in, const std::string& line, Point& vertex) {
    const DecimalResult x = parseDecimal(line, 0);
    if (x.end == 0) return false;                                   // no x
    if (x.end >= line.size() || line[x.end] == '\n') return false;  // x alone
    const DecimalResult y = parseDecimal(line, x.end + 1);
    if (y.end == x.end + 1) return false;       // no y after the separator
    if (!blankFrom(line, y.end)) return false;  // a third number, or words
    vertex = Point(checkedNumber(in, x), checkedNumber(in, y));
    return true;
}

void readLoop(LineReader& in, const char* endKeyword, Polygon& loop) {
    const std::string endLine = std::string(endKeyword) + "\n";
    const char* section = endKeyword + 3;  // "EndOutLoop" -> "OutLoop"
    const std::int64_t openedAt = in.lineNumber();
    std::vector<Point> vertices;
    std::string line;
    bool continued = false;  // the piece before ended inside its line
    while (true) {
        if (!in.read(line)) unexpectedEnd(in, openedAt, section, endKeyword);
        if (line == endLine) break;
        if (isSectionKeyword(line)) sectionCutShort(in, openedAt, section, endKeyword, line);
        const bool ended = line.empty() || line.back() == '\n';
        // A line longer than one read comes in pieces, each read as a vertex line of its own;
        // pieces of blanks only are the blanks of such a line and stand for nothing.
        const bool inPieces = continued || (!ended && line.size() == kLineLimit);
        continued = !ended;
        if (inPieces && blankFrom(line, 0)) continue;
        Point vertex;
        if (!parseVertexLine(in, line, vertex)) {
            fatal(inPieces ? Msg::PartFileBadLongVertex : Msg::PartFileBadVertex,
                  {in.path(), in.lineNumber(), withoutLineEnd(line)});
        }
        vertices.push_back(vertex);
    }
    if (vertices.empty()) {
        fatal(Msg::PartFileLoopWithoutVertices, {in.path(), in.lineNumber(), section});
    }
    if (vertices.size() < 3) {
        fatal(Msg::PartFileLoopFewerThanThree, {in.path(), in.lineNumber(), section});
    }
    loop.setPoints(static_cast<std::int32_t>(vertices.size()), vertices.data());
}

Sheet sheetOf(const SheetHeader& header) {
    return Sheet{header.length, header.width, 10.0, header.length * header.width};
}

SheetHeader readSheetHeader(LineReader& in, Msg fileKind, Msg emptyFile) {
    SheetHeader header;
    std::string line;
    if (!in.read(line)) fatal(emptyFile, {in.path()});
    header.length = headerNumber(in, line, 13, fileKind);
    in.read(line);
    header.width = headerNumber(in, line, 12, fileKind);
    in.read(line);
    headerNumber(in, line, 14, fileKind);  // the thickness line: read, not used
    if (header.length == 0 || header.width == 0) {
        fatal(Msg::HeaderZeroSize,
              {say(fileKind), in.path(), formatG(header.length), formatG(header.width)});
    }
    Sheet sheet;
    checkSheet(sheet, header.length, header.width);
    return header;
}

ShapesFile readShapesFile(const std::string& path) {
    LineReader in(path, kLineLimit);
    if (!in.isOpen()) fatal(Msg::PartFileUnreadable, {path});
    if (in.wideEncoding() != nullptr) fatal(Msg::PartFileWideText, {path, in.wideEncoding()});
    ShapesFile file;
    file.header = readSheetHeader(in, Msg::FilePartFile, Msg::PartFileEmpty);
    // The copies are made from the blocks later: the whole file's size is bounded first.
    JobSize size;
    std::int64_t copies = 1;  // a first block without a count stands for one copy
    std::string line;
    while (in.read(line)) {
        if (line != "Part\n") continue;
        PartBlock block = readPartBlock(in, copies);
        switch (size.add(block.copies, vertexCount(block.part))) {
            case JobSize::Passed::kParts:
                blockError(in, block.line, block.part.name, Msg::PartFileBlockTooManyParts);
            case JobSize::Passed::kVertices:
                blockError(in, block.line, block.part.name, Msg::PartFileBlockTooManyVertices);
            case JobSize::Passed::kNone:
                break;
        }
        copies = block.copies;
        file.blocks.push_back(std::move(block));  // moved: the holes keep their order
    }
    if (file.blocks.empty()) warn(Msg::PartFileNoParts, {path});
    return file;
}

LoadedParts partsOf(const ShapesFile& file) {
    LoadedParts loaded;
    loaded.sheet = sheetOf(file.header);
    std::int32_t blockIndex = 0;
    for (const PartBlock& block : file.blocks) {
        for (std::int64_t c = 0; c < block.copies; ++c)
            loaded.parts.pushFront(block.part);
        loaded.partTypes.push_back({block.part.name, blockIndex});
        ++blockIndex;
    }
    return loaded;
}

PartBlock readPartBlock(LineReader& in, std::int64_t copies) {
    PartBlock block;
    block.copies = copies;
    std::int64_t& copyCount = block.copies;
    Part& part = block.part;
    const std::int64_t openedAt = in.lineNumber();
    block.line = openedAt;
    Polygon outer;
    Polygon hole;
    HoleList holes;
    std::string name = "NoName";
    std::string line;
    bool counted = false;  // PartNumOfSameType and its number read: orientation lines may follow
    PartOrientations own;
    bool ownGiven = false;
    std::int64_t outerAt = 0;             // the line of the OutLoop keyword
    std::vector<std::int64_t> holeLines;  // those of the InnerLoop keywords
    while (true) {
        if (!in.read(line)) unexpectedEnd(in, openedAt, "Part", "EndPart");
        if (line == "Name\n") {
            if (!in.read(line)) unexpectedEnd(in, openedAt, "Part", "EndPart");
            name = line.substr(0, line.empty() ? 0 : line.size() - 1);
        } else if (line == "PartNumOfSameType\n") {
            if (!in.read(line)) unexpectedEnd(in, openedAt, "Part", "EndPart");
            copyCount = copiesOf(in, line);
            counted = true;
        } else if (counted && line.starts_with("Orientations ")) {
            std::string_view field = std::string_view(line).substr(13);  // after "Orientations "
            while (!field.empty() && (field.back() == '\n' || field.back() == '\r'))
                field.remove_suffix(1);
            field = trimmed(field);
            if (!parseOrientationField(field, own)) inputError(in, Msg::PartFileBadOrientations);
            ownGiven = true;
        } else if (counted && (line == "Mirror\n" || line == "Mirror\r\n")) {
            own.mirror = true;
            ownGiven = true;
        } else if (line == "OutLoop\n") {
            if (outerAt != 0) {
                fatal(Msg::PartFileSecondOutLoop, {in.path(), in.lineNumber(), openedAt, outerAt});
            }
            outerAt = in.lineNumber();
            readLoop(in, "EndOutLoop", outer);
        } else if (line == "InnerLoop\n") {
            holeLines.push_back(in.lineNumber());
            readLoop(in, "EndInnerLoop", hole);
            holes.pushFront(hole);
        } else if (line == "EndPart\n") {
            break;
        } else if (line == "Part\n") {
            sectionCutShort(in, openedAt, "Part", "EndPart", line);
        }
    }
    if (outer.count() == 0) {
        blockError(in, openedAt, name, Msg::PartFileBlockNoOutLoop);
    }
    if (onOneLine(outer.points)) blockError(in, openedAt, name, Msg::PartFileBlockNoArea);
    part.build(name, outer, holes);
    if (ownGiven) {
        part.orientations = std::make_shared<const PartOrientations>(own);
    }
    if (!measurable(part)) {
        blockError(in, openedAt, name, Msg::PartFileBlockOverflow);
    }
    checkLoops(in, openedAt, name, outer, holes, holeLines);
    // Holes that lie apart inside the outline may still take all of it (a hole on the outline,
    // holes that tile it) or, should the outline run back along its own edges, more: a part of
    // no material. (An outline that only runs back along its own edges, without holes, is left
    // to the placement, which takes it as it is.)
    if (part.netArea < 0 || (holes.count() > 0 && !(part.netArea > 1e-9 * outer.area)))
        blockError(in, openedAt, name, Msg::PartFileBlockHolesTooLarge);
    return block;
}

}  // namespace sheetnest
