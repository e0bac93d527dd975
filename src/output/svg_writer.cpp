#include "output/svg_writer.hpp"

#include <cstdio>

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

}  // namespace

std::string layoutPicture(const PlacementRecord& record) {
    const double l = record.sheetLength;
    const double w = record.sheetWidth;
    // The view takes in everything, parts left beyond the sheet included.
    double xMin = 0, xMax = l, yMin = 0, yMax = w;
    const double xEnd = record.usedLength;
    for (const PlacedPart& part : record.parts) {
        const Box b = part.outline.box();
        if (b.xMin < xMin) xMin = b.xMin;
        if (b.xMax > xMax) xMax = b.xMax;
        if (b.yMin < yMin) yMin = b.yMin;
        if (b.yMax > yMax) yMax = b.yMax;
    }
    const double margin = 0.02 * (xMax - xMin > yMax - yMin ? xMax - xMin : yMax - yMin);
    const double viewW = xMax - xMin + 2 * margin;
    const double viewH = yMax - yMin + 2 * margin;
    const double stroke = viewW / 1000;

    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"" +
         formatG(1000 * viewH / viewW) + "\" viewBox=\"" + formatG(xMin - margin) + " " +
         formatG(-(yMax + margin)) + " " + formatG(viewW) + " " + formatG(viewH) + "\">\n";
    // y points up, as in the drawing.
    s += "<g transform=\"scale(1,-1)\" stroke-width=\"" + formatG(stroke) + "\">\n";
    s += "<rect x=\"0\" y=\"0\" width=\"" + formatG(l) + "\" height=\"" + formatG(w) +
         "\" fill=\"#f4f4f0\" stroke=\"#333\"/>\n";
    for (const PlacedPart& part : record.parts) {
        const std::int32_t type = part.type < 0 ? 0 : part.type;
        std::string d;
        appendLoop(part.outline, d);
        for (const Polygon& hole : part.holes)
            appendLoop(hole, d);
        s += "<path fill-rule=\"evenodd\" fill=\"" + colourOf(type) + "\" stroke=\"#222\" d=\"" +
             d + "\"><title>" + escapeXml(part.name) + "</title></path>\n";
    }
    s += "<line x1=\"" + formatG(xEnd) + "\" y1=\"" + formatG(-margin / 2) + "\" x2=\"" +
         formatG(xEnd) + "\" y2=\"" + formatG(w + margin / 2) +
         "\" stroke=\"#c00\" stroke-dasharray=\"" + formatG(4 * stroke) + "\"/>\n";
    s += "</g>\n";
    s += "<text x=\"" + formatG(xEnd + 4 * stroke) + "\" y=\"" + formatG(-(yMax + margin / 4)) +
         "\" font-size=\"" + formatG(margin * 0.6) + "\" fill=\"#c00\">length " + formatG(xEnd) +
         "</text>\n";
    s += "</svg>\n";
    return s;
}

void writeSvg(const PlacementRecord& record, const std::string& path) {
    writeFileReplacing(path, layoutPicture(record), "排样图片输出失败!");
}

}  // namespace sheetnest
