#include "output/svg_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "geometry/number_format.hpp"
#include "output/layout_drawing.hpp"

namespace sheetnest {

namespace {

std::string escapeXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Names are bytes from the input; only printable ASCII is safe in any encoding.
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
                    out += '?';
                } else {
                    out += c;
                }
        }
    }
    return out;
}

void appendLoop(const Polygon& loop, std::string& d) {
    for (std::size_t i = 0; i < loop.points.size(); ++i) {
        d += i == 0 ? "M" : "L";
        d += formatG(loop.points[i].x);
        d += ",";
        d += formatG(loop.points[i].y);
    }
    if (!loop.points.empty()) d += "Z";
}

std::string colourOf(std::int32_t type) {
    // Evenly spread hues, so neighbouring types differ clearly.
    const int hue = static_cast<int>((static_cast<unsigned>(type) * 137u) % 360u);
    return "hsl(" + std::to_string(hue) + ",65%,60%)";
}

std::string attribute(const char* name, double value) {
    return std::string(" ") + name + "=\"" + formatG(value) + "\"";
}

// One sheet of the layout and the parts on it, drawn as one panel.
struct SheetPanel {
    std::int32_t index = 1;
    double length = 0.0;
    double width = 0.0;
    double usedLength = 0.0;
    double efficiency = 0.0;
    std::string partsText;  // "18 of 18 parts" on the only sheet, "12 parts" on one of several
    std::vector<const PlacedPart*> parts;
};

std::string partsWord(std::size_t count) {
    return count == 1 ? " part" : " parts";
}

// A panel per sheet of the record. Of one sheet, its figures are the layout's, those the closing
// report gives.
std::vector<SheetPanel> panelsOf(const PlacementRecord& record) {
    std::vector<SheetPanel> panels;
    if (record.sheets.size() <= 1) {
        SheetPanel panel;
        panel.length = record.sheets.empty() ? record.sheetLength : record.sheets[0].length;
        panel.width = record.sheets.empty() ? record.sheetWidth : record.sheets[0].width;
        panel.usedLength = record.usedLength;
        panel.efficiency = record.result.efficiency;
        for (const PlacedPart& part : record.parts) {
            if (part.placed) panel.parts.push_back(&part);
        }
        panel.partsText = std::to_string(panel.parts.size()) + " of " +
                          std::to_string(record.parts.size()) + partsWord(record.parts.size());
        panels.push_back(panel);
        return panels;
    }
    for (std::size_t s = 0; s < record.sheets.size(); ++s) {
        const SheetRecord& sheet = record.sheets[s];
        SheetPanel panel;
        panel.index = static_cast<std::int32_t>(s + 1);
        panel.length = sheet.length;
        panel.width = sheet.width;
        panel.usedLength = sheet.usedLength;
        panel.efficiency = sheet.efficiency;
        for (const PlacedPart& part : record.parts) {
            if (part.placed && part.sheet == static_cast<std::int32_t>(s))
                panel.parts.push_back(&part);
        }
        panel.partsText = std::to_string(panel.parts.size()) + partsWord(panel.parts.size());
        panels.push_back(panel);
    }
    return panels;
}

// Sizes that follow the width of the picture, so texts and lines look alike on any sheet.
struct PictureScale {
    double margin = 0.0;
    double font = 0.0;
    double stroke = 0.0;
};

// The stretch of material through (x, y) along one axis: where the line through the point
// crosses the part's loops, paired even-odd like the fill.
struct Stretch {
    double from = 0.0;
    double to = 0.0;
    double length() const { return to - from; }
};

// Along x at height `at` (alongX), or along y at abscissa `at`; the widest stretch when `near` is
// not given, else the one holding `near`.
Stretch stretchThrough(const PlacedPart& part, bool alongX, double at, const double* near) {
    std::vector<double> cuts;
    const auto cross = [&](const Polygon& loop) {
        const std::size_t n = loop.points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Point& a = loop.points[i];
            const Point& b = loop.points[i + 1 == n ? 0 : i + 1];
            const double ua = alongX ? a.y : a.x;
            const double ub = alongX ? b.y : b.x;
            if ((ua > at) == (ub > at)) continue;
            const double va = alongX ? a.x : a.y;
            const double vb = alongX ? b.x : b.y;
            cuts.push_back(va + (at - ua) * (vb - va) / (ub - ua));
        }
    };
    cross(part.outline);
    for (const Polygon& hole : part.holes)
        cross(hole);
    std::sort(cuts.begin(), cuts.end());
    Stretch best;
    for (std::size_t i = 0; i + 1 < cuts.size(); i += 2) {
        const Stretch s{cuts[i], cuts[i + 1]};
        if (near != nullptr) {
            if (s.from <= *near && *near <= s.to) return s;
        } else if (s.length() > best.length()) {
            best = s;
        }
    }
    return best;
}

// Where a part's name goes and how large: on the material, not on a hole or a part inside it, at
// the middle of the widest stretch of a few horizontal lines across the part, the one that takes
// the largest text.
struct LabelSpot {
    double x = 0.0;
    double y = 0.0;
    double size = 0.0;
};

LabelSpot labelSpot(const PlacedPart& part, std::size_t characters) {
    LabelSpot spot;
    if (part.outline.points.empty() || characters == 0) return spot;
    const Box b = part.outline.box();
    const double perCharacter = 0.6 * static_cast<double>(characters) / 0.9;
    for (const double f : {0.5, 0.35, 0.65, 0.2, 0.8}) {
        const double line = b.yMin + f * (b.yMax - b.yMin);
        const Stretch across = stretchThrough(part, true, line, nullptr);
        if (!(across.length() > 0)) continue;
        const double x = (across.from + across.to) / 2;
        const Stretch up = stretchThrough(part, false, x, &line);
        const double y = (up.from + up.to) / 2;
        // The text, centred on x, is as wide as the material at its middle, its top and its
        // bottom allow.
        const auto widthAt = [&](double height) {
            const Stretch s = stretchThrough(part, true, height, &x);
            return std::max(0.0, 2 * std::min(x - s.from, s.to - x));
        };
        double width = widthAt(y);
        double size = std::min(width / perCharacter, 0.6 * up.length());
        width = std::min({width, widthAt(y + size / 2), widthAt(y - size / 2)});
        size = std::min(width / perCharacter, size);
        if (size > spot.size) spot = {x, y, size};
    }
    return spot;
}

// The part, drawn where it lies, its loops in the record's coordinates (y up) moved by a flip
// about the line y = `flipAt` to the picture's (y down) and shifted by `dx`.
void appendPart(const PlacedPart& part, double dx, double flipAt, const PictureScale& scale,
                std::string& s) {
    const std::int32_t type = part.type < 0 ? 0 : part.type;
    std::string d;
    appendLoop(part.outline, d);
    for (const Polygon& hole : part.holes)
        appendLoop(hole, d);
    s += "<path transform=\"translate(" + formatG(dx) + "," + formatG(flipAt) +
         ") scale(1,-1)\" fill-rule=\"evenodd\" fill=\"" + colourOf(type) + "\" stroke=\"#222\"" +
         attribute("stroke-width", scale.stroke) + " d=\"" + d + "\"><title>" +
         escapeXml(part.name) + "</title></path>\n";
}

// The part's name on it, no larger than the captions; after every part, so none covers it.
void appendLabel(const PlacedPart& part, double dx, double flipAt, const PictureScale& scale,
                 std::string& s) {
    const std::string name = escapeXml(part.name);
    const LabelSpot spot = labelSpot(part, part.name.size());
    if (!(spot.size > 0)) return;
    const double size = spot.size < scale.font ? spot.size : scale.font;
    s += "<text" + attribute("x", spot.x + dx) + attribute("y", flipAt - spot.y) +
         attribute("font-size", size) +
         " text-anchor=\"middle\" dominant-baseline=\"central\" class=\"label\">" + name +
         "</text>\n";
}

void appendText(double x, double y, double size, const std::string& text, const char* cssClass,
                std::string& s) {
    s += "<text" + attribute("x", x) + attribute("y", y) + attribute("font-size", size) +
         " class=\"" + cssClass + "\">" + text + "</text>\n";
}

// A panel from `top` down; returns the y below it.
double appendPanel(const SheetPanel& panel, double top, const PictureScale& scale, std::string& s) {
    const double l = panel.length;
    const double w = panel.width;
    s += "<g class=\"sheet\" id=\"sheet-" + std::to_string(panel.index) + "\">\n";
    appendText(0, top + scale.font, scale.font,
               "sheet " + std::to_string(panel.index) + " (" + formatG(l) + " x " + formatG(w) +
                   "): length " + formatG(panel.usedLength) + ", efficiency " +
                   formatG(panel.efficiency * 100) + "%, " + panel.partsText,
               "caption", s);
    const double sheetTop = top + 2 * scale.font;
    s += "<rect class=\"frame\" x=\"0\"" + attribute("y", sheetTop) + attribute("width", l) +
         attribute("height", w) + " fill=\"#f4f4f0\" stroke=\"#333\"" +
         attribute("stroke-width", 2 * scale.stroke) + "/>\n";
    for (const PlacedPart* part : panel.parts)
        appendPart(*part, 0, sheetTop + w, scale, s);
    for (const PlacedPart* part : panel.parts)
        appendLabel(*part, 0, sheetTop + w, scale, s);
    const double x = panel.usedLength;
    s += "<line class=\"used-length\"" + attribute("x1", x) +
         attribute("y1", sheetTop - 0.3 * scale.font) + attribute("x2", x) +
         attribute("y2", sheetTop + w + 0.3 * scale.font) + " stroke=\"#c00\"" +
         attribute("stroke-width", scale.stroke) + attribute("stroke-dasharray", 4 * scale.stroke) +
         "/>\n";
    s += "</g>\n";
    return sheetTop + w + scale.margin;
}

// The parts on no sheet, in rows no longer than `rowLength`, from `top` down; returns the y below
// them.
double appendUnplaced(const std::vector<const PlacedPart*>& parts, double rowLength, double top,
                      const PictureScale& scale, std::string& s) {
    if (parts.empty()) return top;
    s += "<g class=\"unplaced\">\n";
    appendText(0, top + scale.font, scale.font,
               "not placed: " + std::to_string(parts.size()) + partsWord(parts.size()), "caption",
               s);
    const double gap = scale.margin / 2;
    double x = 0;
    double y = top + 2 * scale.font;
    double rowHeight = 0;
    std::string labels;
    for (const PlacedPart* part : parts) {
        const Box b = part->outline.points.empty() ? Box{} : part->outline.box();
        const double bw = b.xMax - b.xMin;
        const double bh = b.yMax - b.yMin;
        if (x > 0 && x + bw > rowLength) {
            y += rowHeight + gap;
            x = 0;
            rowHeight = 0;
        }
        appendPart(*part, x - b.xMin, y + b.yMax, scale, s);
        appendLabel(*part, x - b.xMin, y + b.yMax, scale, labels);
        x += bw + gap;
        if (bh > rowHeight) rowHeight = bh;
    }
    s += labels;
    s += "</g>\n";
    return y + rowHeight + scale.margin;
}

// A bar of scaleBarLength(span) with its two ends numbered, from `top` down; returns the y below.
double appendScaleBar(double span, double top, const PictureScale& scale, std::string& s) {
    const double length = scaleBarLength(span);
    if (!(length > 0)) return top;
    const double h = 0.4 * scale.font;
    s += "<g class=\"scale\">\n";
    s += "<rect x=\"0\"" + attribute("y", top) + attribute("width", length) +
         attribute("height", h) + " fill=\"#333\"/>\n";
    s += "<rect" + attribute("x", length / 2) + attribute("y", top) +
         attribute("width", length / 2) + attribute("height", h) +
         " fill=\"#fff\" stroke=\"#333\"" + attribute("stroke-width", scale.stroke) + "/>\n";
    const double textY = top + h + 1.1 * scale.font;
    appendText(0, textY, scale.font, "0", "scale-label", s);
    appendText(length, textY, scale.font, formatG(length), "scale-label", s);
    s += "</g>\n";
    return textY + scale.margin;
}

// `size` to two significant digits.
double roundSize(double size) {
    if (!(size > 0) || !std::isfinite(size)) return size;
    const double unit = std::pow(10.0, std::floor(std::log10(size)) - 1);
    return std::round(size / unit) * unit;
}

}  // namespace

double scaleBarLength(double span) {
    if (!(span > 0) || !std::isfinite(span)) return 0;
    const double target = span / 4;
    double power = std::pow(10.0, std::floor(std::log10(target)));
    // log10 may land a hair off at exact powers of ten.
    if (power > target) power /= 10;
    if (power * 10 <= target) power *= 10;
    for (const double step : {5.0, 2.0, 1.0}) {
        if (step * power <= target) return step * power;
    }
    return power;
}

std::string layoutPicture(const PlacementRecord& record) {
    const std::vector<SheetPanel> panels = panelsOf(record);
    double longestSheet = 0;
    for (const SheetPanel& panel : panels) {
        if (panel.length > longestSheet) longestSheet = panel.length;
    }
    std::vector<const PlacedPart*> unplaced;
    double contentWidth = longestSheet;
    for (const PlacedPart& part : record.parts) {
        if (part.placed) continue;
        unplaced.push_back(&part);
        if (part.outline.points.empty()) continue;
        const Box b = part.outline.box();
        if (b.xMax - b.xMin > contentWidth) contentWidth = b.xMax - b.xMin;
    }
    if (!(contentWidth > 0)) contentWidth = 1;
    // Round sizes, so that the places built from them print exactly and the parts, drawn with
    // the record's numbers, sit exactly in the frame.
    PictureScale scale;
    scale.margin = roundSize(0.03 * contentWidth);
    scale.font = roundSize(contentWidth / 45);
    scale.stroke = roundSize(contentWidth / 1000);

    std::string body;
    double y = scale.margin;
    if (panels.size() > 1) {
        // The layout's figures, those of the closing report, above the sheets'.
        std::size_t placed = 0;
        for (const SheetPanel& panel : panels)
            placed += panel.parts.size();
        appendText(0, y + scale.font, scale.font,
                   std::to_string(panels.size()) + " sheets: length " + formatG(record.usedLength) +
                       " on the last, efficiency " + formatG(record.result.efficiency * 100) +
                       "%, " + std::to_string(placed) + " of " +
                       std::to_string(record.parts.size()) + partsWord(record.parts.size()),
                   "caption", body);
        y += 2 * scale.font;
    }
    for (const SheetPanel& panel : panels)
        y = appendPanel(panel, y, scale, body);
    y = appendUnplaced(unplaced, contentWidth, y, scale, body);
    y = appendScaleBar(longestSheet > 0 ? longestSheet : contentWidth, y, scale, body);

    const double viewW = contentWidth + 2 * scale.margin;
    const double viewH = y;
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\"" +
         attribute("height", 1000 * viewH / viewW) + " viewBox=\"" + formatG(-scale.margin) +
         " 0 " + formatG(viewW) + " " + formatG(viewH) + "\" font-family=\"sans-serif\">\n";
    s += "<style>.caption{fill:#222}.label{fill:#111}.scale-label{fill:#333;text-anchor:middle}"
         "</style>\n";
    s += "<rect" + attribute("x", -scale.margin) + " y=\"0\"" + attribute("width", viewW) +
         attribute("height", viewH) + " fill=\"#fff\"/>\n";
    s += body;
    s += "</svg>\n";
    return s;
}

void writeSvg(const PlacementRecord& record, const std::string& path) {
    writeFileReplacing(path, layoutPicture(record), Msg::PictureWriteFailed);
}

}  // namespace sheetnest
