#include "search/strip/strip_lines.hpp"

#include <cstdio>

#include "geometry/diagnostics.hpp"
#include "geometry/number_format.hpp"

namespace sheetnest {

std::string stripImprovementLine(double seconds, double length, double efficiency) {
    char time[64];
    std::snprintf(time, sizeof time, "%.2f", seconds);
    return localText("  压缩改进: 时间=") + time + localText(" 秒,排样长度=") + formatG(length) +
           localText(",排样效率=") + formatG(efficiency * 100) + "%";
}

std::string stripSheetsImprovementLine(double seconds, std::int32_t sheets, double lastLength,
                                       double efficiency) {
    char time[64];
    std::snprintf(time, sizeof time, "%.2f", seconds);
    return localText("  压缩改进: 时间=") + time + localText(" 秒,板材数=") +
           std::to_string(sheets) + localText(",末张排样长度=") + formatG(lastLength) +
           localText(",排样效率=") + formatG(efficiency * 100) + "%";
}

}  // namespace sheetnest
