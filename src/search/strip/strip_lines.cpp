/*
 * Builds the search's improvement lines, for one sheet or several, by filling message templates
 * with preformatted numbers.
 */
#include "search/strip/strip_lines.hpp"

#include <cstdio>

#include "geometry/diagnostics.hpp"
#include "geometry/number_format.hpp"

namespace sheetnest {

std::string stripImprovementLine(double seconds, double length, double efficiency) {
    char time[64];
    std::snprintf(time, sizeof time, "%.2f", seconds);
    // The efficiency comes in as a fraction and is shown in percent: 0.873 becomes 87.3.
    return say(Msg::ReportStripImprovement, {time, formatG(length), formatG(efficiency * 100)});
}

std::string stripSheetsImprovementLine(double seconds, std::int32_t sheets, double lastLength,
                                       double efficiency) {
    char time[64];
    std::snprintf(time, sizeof time, "%.2f", seconds);
    return say(Msg::ReportStripSheetsImprovement,
               {time, sheets, formatG(lastLength), formatG(efficiency * 100)});
}

}  // namespace sheetnest
