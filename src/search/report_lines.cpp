#include "search/report_lines.hpp"

#include <cstdio>

#include "geometry/diagnostics.hpp"
#include "geometry/number_format.hpp"

namespace sheetnest {

std::string iterationHeader(std::int32_t iteration) {
    return localText("第") + std::to_string(iteration) + localText("次迭代:");
}

std::string currentLine(double length, double efficiency) {
    return localText("  当前排样长度=") + formatG(length) + localText(",排样效率=") +
           formatG(efficiency);
}

std::string neighbourLine(std::int32_t k, double length, double efficiency) {
    return localText("  第") + std::to_string(k) + localText("个邻域序列:排样长度=") +
           formatG(length) + localText(",排样效率=") + formatG(efficiency);
}

std::string allOrdersTriedLine() {
    return localText("  所有不同的排样序列均已计算,搜索提前结束。");
}

std::string conclusionLine() {
    return localText("***计算结论***");
}

std::string drawingHintLine() {
    return localText("  排样图Layout.dxf请用AutoCAD打开。");
}

std::string timeLine(double elapsedSeconds) {
    char buffer[64];
    if (elapsedSeconds > 1.0) {
        std::snprintf(buffer, sizeof buffer, "%.2f", elapsedSeconds);
        return localText("  排样计算时间为:") + buffer + localText(" 秒");
    }
    std::snprintf(buffer, sizeof buffer, "%.2f", elapsedSeconds * 1000);
    return localText("  排样计算时间为:") + buffer + localText(" 毫秒");
}

std::string bestLine(double length, double efficiency) {
    return localText("  最优排样长度=") + formatG(length) + localText(",最优排样效率=") +
           formatG(efficiency * 100) + "%";
}

std::string sheetLine(std::int32_t number, double length, double width, std::int32_t parts,
                      double usedLength, double efficiency) {
    return localText("  第") + std::to_string(number) + localText("张板材(") + formatG(length) +
           " x " + formatG(width) + localText("):零件") + std::to_string(parts) +
           localText("个,排样长度=") + formatG(usedLength) + localText(",排样效率=") +
           formatG(efficiency * 100) + "%";
}

std::string unplacedLine(std::int32_t count, const std::string& tally) {
    return localText("  未能排入的零件") + std::to_string(count) + localText("个:") + tally;
}

double layoutLength(double totalArea, double efficiency, double sheetWidth) {
    if (!(efficiency > 0)) return 0;
    return totalArea / efficiency / sheetWidth;
}

}  // namespace sheetnest
