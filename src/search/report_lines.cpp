#include "search/report_lines.hpp"

#include <cstdio>

#include "geometry/diagnostics.hpp"
#include "geometry/number_format.hpp"

namespace sheetnest {

std::string iterationHeader(std::int32_t iteration) {
    return say(Msg::ReportIteration, {iteration});
}

std::string currentLine(double length, double efficiency) {
    return say(Msg::ReportCurrent, {formatG(length), formatG(efficiency)});
}

std::string neighbourLine(std::int32_t k, double length, double efficiency) {
    return say(Msg::ReportNeighbour, {k, formatG(length), formatG(efficiency)});
}

std::string allOrdersTriedLine() {
    return say(Msg::ReportAllOrdersTried);
}

std::string conclusionLine() {
    return say(Msg::ReportConclusion);
}

std::string drawingHintLine() {
    return say(Msg::ReportDrawingHint);
}

std::string timeLine(double elapsedSeconds) {
    char buffer[64];
    if (elapsedSeconds > 1.0) {
        std::snprintf(buffer, sizeof buffer, "%.2f", elapsedSeconds);
        return say(Msg::ReportTimeSeconds, {buffer});
    }
    std::snprintf(buffer, sizeof buffer, "%.2f", elapsedSeconds * 1000);
    return say(Msg::ReportTimeMilliseconds, {buffer});
}

std::string bestLine(double length, double efficiency) {
    return say(Msg::ReportBest, {formatG(length), formatG(efficiency * 100)});
}

std::string sheetLine(std::int32_t number, double length, double width, std::int32_t parts,
                      double usedLength, double efficiency) {
    return say(Msg::ReportSheet, {number, formatG(length), formatG(width), parts,
                                  formatG(usedLength), formatG(efficiency * 100)});
}

std::string unplacedLine(std::int32_t count, const std::string& tally) {
    return say(Msg::ReportUnplaced, {count, tally});
}

double layoutLength(double totalArea, double efficiency, double sheetWidth) {
    if (!(efficiency > 0)) return 0;
    return totalArea / efficiency / sheetWidth;
}

}  // namespace sheetnest
