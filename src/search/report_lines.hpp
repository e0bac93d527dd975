// The report lines of a run, in the report encoding, without their line ends.
#pragma once

#include <cstdint>
#include <string>

namespace sheetnest {

std::string iterationHeader(std::int32_t iteration);
std::string currentLine(double length, double efficiency);
std::string neighbourLine(std::int32_t k, double length, double efficiency);
std::string allOrdersTriedLine();
std::string conclusionLine();
std::string drawingHintLine();
// "  排样计算时间为:" with seconds above one second, else milliseconds.
std::string timeLine(double elapsedSeconds);
std::string bestLine(double length, double efficiency);
// One sheet of several: its number from 1, its size, its parts, used length and efficiency.
std::string sheetLine(std::int32_t number, double length, double width, std::int32_t parts,
                      double usedLength, double efficiency);
// The parts left off: how many, and "name count, ..." (names as read).
std::string unplacedLine(std::int32_t count, const std::string& tally);

// The layout length an efficiency stands for with every part of the job on the sheet; 0 when
// nothing was placed. The iteration lines give this length; the closing lines the real one.
double layoutLength(double totalArea, double efficiency, double sheetWidth);

}  // namespace sheetnest
